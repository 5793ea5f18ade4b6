// Whether this process ignores SIGPIPE (IgnoreBrokenPipe was called): a
// write to a pipe whose reader has gone then needs no guard of its own.
#pragma once

namespace plat {
namespace posix {

bool BrokenPipeIgnored();

}  // namespace posix
}  // namespace plat
