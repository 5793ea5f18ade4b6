/*
 * User and file-access queries for Windows: only the current user's name is looked up, and the
 * other queries give fixed answers.
 */
#include "platform/useraccess.h"

#include <windows.h>

namespace plat {

bool RunningAsRoot() { return false; }

std::string CurrentUserName() {
  char name[256];
  DWORD size = sizeof name;
  // size counts the terminating NUL, hence size - 1.
  if (GetUserNameA(name, &size) && size > 0) return std::string(name, size - 1);
  return "";
}

std::string FileOwnerName(const std::string&) { return ""; }

bool CanReadPath(const std::string&) { return true; }

bool CanWritePath(const std::string&) { return true; }

}  // namespace plat
