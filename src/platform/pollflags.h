// The system's poll() event flags, for libraries that take them as numbers
// (libssh's ssh_event_add_fd): POLLIN is 0x001 on POSIX systems and
// POLLRDNORM | POLLRDBAND (0x300) in Winsock.
#pragma once

namespace plat {

short PollReadableFlag();

}  // namespace plat
