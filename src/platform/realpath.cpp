#include "platform/realpath.h"

#include "platform/fs.h"

namespace plat {

std::string RealPathOfExisting(const std::string& path);  // per system
bool SameNameChar(char a, char b);                        // per system

namespace {

bool IsSep(char c) { return c == '/' || c == '\\'; }

std::string StripSep(std::string s) {
  while (s.size() > 1 && IsSep(s.back()) && !(s.size() == 3 && s[1] == ':')) s.pop_back();
  return s;
}

}  // namespace

std::string RealPath(const std::string& path) {
  // Lexically absolute first; then walk up until a part exists, resolve that
  // part through the system and put the missing rest back on, one segment at
  // a time so a ".." in the rest climbs the resolved path, not the link.
  std::string full = StripSep(FullPath(path));
  std::vector<std::string> rest;
  std::string head = full;
  std::string real;
  for (;;) {
    real = RealPathOfExisting(head);
    if (!real.empty()) break;
    size_t cut = head.find_last_of("/\\");
    if (cut == std::string::npos) return std::string();
    rest.insert(rest.begin(), head.substr(cut + 1));
    std::string up = head.substr(0, cut);
    if (up.empty() || (up.size() == 2 && up[1] == ':')) up += kPathSep;
    if (up == head) return std::string();
    head = up;
  }
  real = StripSep(real);
  for (const std::string& seg : rest) {
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      size_t cut = real.find_last_of("/\\");
      if (cut != std::string::npos && cut + 1 < real.size()) {
        real = real.substr(0, cut);
        if (real.empty() || (real.size() == 2 && real[1] == ':')) real += kPathSep;
      }
      continue;
    }
    if (!IsSep(real.back())) real += kPathSep;
    real += seg;
  }
  return real;
}

bool PathInside(const std::string& path, const std::string& folder) {
  const std::string p = RealPath(path);
  const std::string f = RealPath(folder);
  if (p.empty() || f.empty() || p.size() < f.size()) return false;
  for (size_t i = 0; i < f.size(); ++i) {
    if (IsSep(f[i]) && IsSep(p[i])) continue;
    if (!SameNameChar(p[i], f[i])) return false;
  }
  // "/games/A" is not inside "/games/AB": the match must end at a separator.
  return p.size() == f.size() || IsSep(p[f.size()]) || IsSep(f.back());
}

}  // namespace plat
