#include "platform/realpath.h"

#include <climits>
#include <cstdlib>

#include "platform/fs.h"

namespace plat {

bool ResolvedPath(const std::string& path, std::string* out) {
  std::string full = FullPath(path);
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  // Walk up to the longest part that exists, resolve it, put the rest back.
  std::string head = full, tail;
  for (;;) {
    char buf[PATH_MAX];
    if (realpath(head.c_str(), buf) != nullptr) {
      std::string r = buf;
      if (!tail.empty()) r += (r == "/" ? "" : "/") + tail;
      *out = r;
      return true;
    }
    size_t sep = head.find_last_of('/');
    if (sep == std::string::npos || head.size() <= 1) return false;
    std::string name = head.substr(sep + 1);
    tail = tail.empty() ? name : name + "/" + tail;
    head = sep == 0 ? std::string("/") : head.substr(0, sep);
  }
}

bool PathIsInside(const std::string& path, const std::string& folder) {
  std::string p, f;
  if (!ResolvedPath(path, &p) || !ResolvedPath(folder, &f)) return false;
  if (p == f) return true;
  if (f != "/") f += "/";
  return p.compare(0, f.size(), f) == 0;
}

}  // namespace plat
