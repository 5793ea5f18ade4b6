/*
 * Searches PATH, or a default list when it is unset, for a bare program name and gives the first
 * executable file found as a full path; a name with a slash is refused.
 */
#include "platform/findprog.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/fs.h"

namespace plat {

const char kProgramSuffix[] = "";

bool FindOnPath(const std::string& name, std::string* found) {
  if (name.empty() || name.find('/') != std::string::npos) return false;
  const char* path = std::getenv("PATH");
  // The default of the system's own program start when PATH is unset.
  const std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    // An empty entry, from "::" or a colon at either end, means the current directory.
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + name;
    if (FileExists(candidate) && access(candidate.c_str(), X_OK) == 0) {
      if (found) *found = FullPath(candidate);
      return true;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace plat
