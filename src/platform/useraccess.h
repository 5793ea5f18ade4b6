// Who this process runs as and what it may do with a file: for the start's
// advice when the server folder belongs to someone else. On Windows the
// folder rules are the installer's business: nobody counts as root there,
// every path counts as usable and owners are not named.
#pragma once
#include <string>

namespace plat {

// The process runs with the superuser's rights (POSIX: effective uid 0).
bool RunningAsRoot();
// The name of the user the process runs as; its number when it has none.
std::string CurrentUserName();
// The user that owns `path`; empty when it cannot be told.
std::string FileOwnerName(const std::string& path);
// This process may read / write `path` (a file, or a folder's entries).
bool CanReadPath(const std::string& path);
bool CanWritePath(const std::string& path);

}  // namespace plat
