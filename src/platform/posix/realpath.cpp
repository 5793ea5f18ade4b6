// realpath(3) for the part of a path that exists.
#include <climits>
#include <cstdlib>
#include <string>

namespace plat {

std::string RealPathOfExisting(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return std::string();
  std::string out = real;
  std::free(real);
  return out;
}

bool SameNameChar(char a, char b) { return a == b; }

}  // namespace plat
