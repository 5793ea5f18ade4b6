// Dotted IPv4 text, the same on every system.
#include <cstdint>
#include <string>

#include "platform/net.h"

namespace plat {

bool ParseIPv4(const std::string& text, uint32_t* hostOrder) {
  uint32_t value = 0;
  int parts = 0;
  size_t i = 0;
  const size_t n = text.size();
  while (parts < 4) {
    int digits = 0;
    uint32_t part = 0;
    // Reading up to four digits lets "1234" fail as too long rather than being split. Leading
    // zeros pass, so "010" reads as 10.
    while (i < n && text[i] >= '0' && text[i] <= '9' && digits < 4) {
      part = part * 10 + static_cast<uint32_t>(text[i] - '0');
      ++digits;
      ++i;
    }
    if (digits == 0 || digits > 3 || part > 255) return false;
    value = (value << 8) | part;
    ++parts;
    if (parts < 4) {
      if (i >= n || text[i] != '.') return false;
      ++i;
    }
  }
  // Text after the fourth part, even a space, fails the whole parse.
  if (i != n) return false;
  if (hostOrder) *hostOrder = value;
  return true;
}

}  // namespace plat
