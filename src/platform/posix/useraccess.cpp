/*
 * Tells which account this process acts as, who owns a file and what may be read or written, all
 * by the effective user id. An id without an account entry is given as its number.
 */
#include "platform/useraccess.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

std::string UserNameOf(uid_t uid) {
  struct passwd entry;
  struct passwd* found = nullptr;
  char buf[4096];
  // The reentrant form fills our buffer, not a shared static one; an entry too large for it falls
  // back to the number.
  if (getpwuid_r(uid, &entry, buf, sizeof buf, &found) == 0 && found && found->pw_name)
    return found->pw_name;
  return std::to_string(static_cast<unsigned long>(uid));
}

}  // namespace

bool RunningAsRoot() { return geteuid() == 0; }

std::string CurrentUserName() { return UserNameOf(geteuid()); }

std::string FileOwnerName(const std::string& path) {
  struct stat st;
  // Empty when the path cannot be read; stat follows links, so a link's target owner is named.
  if (stat(path.c_str(), &st) != 0) return "";
  return UserNameOf(st.st_uid);
}

// Checked with the effective ids, as the opens that follow will be.
bool CanReadPath(const std::string& path) { return faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0; }

bool CanWritePath(const std::string& path) {
  return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

}  // namespace plat
