// Address texts, the same on every system.
#include "platform/netaddr.h"

#include <cstring>

namespace plat {

namespace {

// The twelve bytes that mark an IPv4 address held as ::ffff:a.b.c.d; IsV4 compares against them
// and FromV4 copies them.
const uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

// Sets the reason only when the caller gave somewhere to put it.
void Fail(std::string* why, const char* text) {
  if (why) *why = text;
}

// Returns 0..15 for a hex digit in either case, and -1 otherwise, which ParseV6 reports as a bad
// group.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The eight groups of an IPv6 text. RFC 4291 2.2: groups of one to four hex
// digits; at most one "::" standing for one or more zero groups; the last
// 32 bits may be written as dotted IPv4.
bool ParseV6(const std::string& s, TNetAddr* out, std::string* why) {
  // head takes the groups before "::" and tail the groups after it: "1:2::3" gives head {1,2} and
  // tail {3}.
  uint16_t head[8], tail[8];
  int nHead = 0, nTail = 0;
  bool gap = false;
  size_t i = 0;
  const size_t n = s.size();
  // A leading "::" opens the gap at once. A lone leading colon would leave an empty first group.
  if (n >= 2 && s[0] == ':' && s[1] == ':') {
    gap = true;
    i = 2;
  } else if (n >= 1 && s[0] == ':') {
    Fail(why, "starts with a single colon");
    return false;
  }
  bool v4Tail = false;
  uint32_t v4 = 0;
  while (i < n) {
    uint16_t* groups = gap ? tail : head;
    int& count = gap ? nTail : nHead;
    // A dotted tail: digits up to a '.' before any ':'.
    size_t end = s.find(':', i);
    // The piece runs from i to the next colon, or to the end of the text when no colon follows.
    const std::string piece = s.substr(i, end == std::string::npos ? std::string::npos : end - i);
    if (piece.find('.') != std::string::npos) {
      // A dotted piece must be the last piece and must be a full dotted IPv4 address.
      if (end != std::string::npos || !ParseIPv4(piece, &v4)) {
        Fail(why, "bad IPv4 part");
        return false;
      }
      if (nHead + nTail + 2 > (gap ? 7 : 8)) {
        Fail(why, "too many groups");
        return false;
      }
      groups[count++] = static_cast<uint16_t>(v4 >> 16);
      groups[count++] = static_cast<uint16_t>(v4 & 0xffff);
      v4Tail = true;
      i = n;
      break;
    }
    // One to four digits keep value within 0xffff. An empty piece comes from a third colon in a
    // row, as in "1:::2".
    if (piece.empty() || piece.size() > 4) {
      Fail(why, piece.empty() ? "empty group" : "group of more than four digits");
      return false;
    }
    unsigned value = 0;
    for (char c : piece) {
      const int d = HexDigit(c);
      if (d < 0) {
        Fail(why, "not a hex digit");
        return false;
      }
      value = value * 16 + static_cast<unsigned>(d);
    }
    // Checked before storing, so head and tail never receive a ninth group.
    if (nHead + nTail >= 8) {
      Fail(why, "too many groups");
      return false;
    }
    groups[count++] = static_cast<uint16_t>(value);
    if (end == std::string::npos) {
      i = n;
      break;
    }
    i = end + 1;
    // A second colon straight after the first is the "::" gap, which may appear only once. A
    // trailing "::" is accepted because the loop ends with the gap open.
    if (i < n && s[i] == ':') {
      if (gap) {
        Fail(why, "more than one \"::\"");
        return false;
      }
      gap = true;
      ++i;
    } else if (i == n) {
      Fail(why, "ends with a single colon");
      return false;
    }
  }
  (void)v4Tail;
  // A gap must stand for at least one zero group, so at most 7 groups may be written with one;
  // without a gap, exactly 8 are needed.
  const int total = nHead + nTail;
  if (gap ? total > 7 : total != 8) {
    Fail(why, gap ? "too many groups" : "too few groups");
    return false;
  }
  // Head groups fill from the left, tail groups are right-aligned, and zeros lie between them:
  // "1::3" becomes 1,0,0,0,0,0,0,3.
  uint16_t all[8] = {0};
  for (int k = 0; k < nHead; ++k) all[k] = head[k];
  for (int k = 0; k < nTail; ++k) all[8 - nTail + k] = tail[k];
  for (int k = 0; k < 8; ++k) {
    out->bytes[2 * k] = static_cast<uint8_t>(all[k] >> 8);
    out->bytes[2 * k + 1] = static_cast<uint8_t>(all[k] & 0xff);
  }
  return true;
}

// Clears every bit after the first `bits` of the 128.
void MaskTo(TNetAddr* a, int bits) {
  // keep is how many bits of byte k survive. At 8 or more the byte stays whole, at 0 or less it is
  // cleared, and otherwise its top keep bits stay: bits = 20 keeps bytes 0 and 1 and masks byte 2
  // with 0xf0.
  for (int k = 0; k < 16; ++k) {
    const int keep = bits - 8 * k;
    if (keep >= 8) continue;
    a->bytes[k] = keep <= 0 ? 0 : static_cast<uint8_t>(a->bytes[k] & (0xff << (8 - keep)));
  }
}

// Compares whole bytes first, then the top bits of the next byte. bits must be 0..128, because at
// 128 rest is 0 and byte 16 is never read.
bool SameBits(const TNetAddr& a, const TNetAddr& b, int bits) {
  const int whole = bits / 8;
  if (std::memcmp(a.bytes, b.bytes, static_cast<size_t>(whole)) != 0) return false;
  const int rest = bits % 8;
  if (rest == 0) return true;
  const uint8_t mask = static_cast<uint8_t>(0xff << (8 - rest));
  return (a.bytes[whole] & mask) == (b.bytes[whole] & mask);
}

}  // namespace

// An address counts as IPv4 whether it was parsed from dotted text or from "::ffff:" text.
bool TNetAddr::IsV4() const { return std::memcmp(bytes, kMappedPrefix, 12) == 0; }

uint32_t TNetAddr::V4() const {
  return (static_cast<uint32_t>(bytes[12]) << 24) | (static_cast<uint32_t>(bytes[13]) << 16) |
         (static_cast<uint32_t>(bytes[14]) << 8) | bytes[15];
}

bool TNetAddr::IsLoopback() const {
  if (IsV4()) return bytes[12] == 127;
  static const uint8_t one[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return std::memcmp(bytes, one, 16) == 0;
}

bool TNetAddr::IsUnspecified() const {
  if (IsV4()) return V4() == 0;
  static const uint8_t zero[16] = {0};
  return std::memcmp(bytes, zero, 16) == 0;
}

TNetAddr TNetAddr::FromV4(uint32_t hostOrder) {
  TNetAddr a;
  std::memcpy(a.bytes, kMappedPrefix, 12);
  a.bytes[12] = static_cast<uint8_t>(hostOrder >> 24);
  a.bytes[13] = static_cast<uint8_t>(hostOrder >> 16);
  a.bytes[14] = static_cast<uint8_t>(hostOrder >> 8);
  a.bytes[15] = static_cast<uint8_t>(hostOrder);
  return a;
}

bool TNetAddr::operator==(const TNetAddr& o) const {
  return std::memcmp(bytes, o.bytes, 16) == 0;
}
// Bytes are compared in order, which is the numeric order of the 128-bit value.
bool TNetAddr::operator<(const TNetAddr& o) const { return std::memcmp(bytes, o.bytes, 16) < 0; }

bool TNetPrefix::Contains(const TNetAddr& a) const {
  // IPv4 and IPv6 are separate worlds: ::/0 holds no IPv4 caller.
  if (addr.IsV4() != a.IsV4()) return false;
  return SameBits(addr, a, addr.IsV4() ? 96 + bits : bits);
}

bool TNetPrefix::IsHost() const { return bits == (addr.IsV4() ? 32 : 128); }

bool ParseAddress(const std::string& text, TNetAddr* out, std::string* why, bool allowBrackets) {
  std::string s = text;
  if (s.empty()) {
    Fail(why, "empty");
    return false;
  }
  // A bracket at either end must be matched at the other end, must be allowed, and must enclose
  // text containing a colon.
  if (s.front() == '[' || s.back() == ']') {
    if (!allowBrackets || s.size() < 2 || s.front() != '[' || s.back() != ']') {
      Fail(why, "unexpected bracket");
      return false;
    }
    s = s.substr(1, s.size() - 2);
    if (s.find(':') == std::string::npos) {
      Fail(why, "brackets around an IPv4 address");
      return false;
    }
  }
  if (s.find('%') != std::string::npos) {
    Fail(why, "zone ids are not accepted");
    return false;
  }
  TNetAddr a;
  // Text without a colon is dotted IPv4. Anything with a colon goes to ParseV6, which supplies its
  // own reason.
  if (s.find(':') == std::string::npos) {
    uint32_t v4 = 0;
    if (!ParseIPv4(s, &v4)) {
      Fail(why, "not an IPv4 address");
      return false;
    }
    a = TNetAddr::FromV4(v4);
  } else if (!ParseV6(s, &a, why)) {
    return false;
  }
  if (out) *out = a;
  return true;
}

bool ParsePrefix(const std::string& text, TNetPrefix* out, std::string* why) {
  // Without a slash, substr(0, npos) is the whole text and bits stays at full length, so the
  // result is a one-address prefix.
  const size_t slash = text.find('/');
  TNetAddr a;
  if (!ParseAddress(text.substr(0, slash), &a, why)) return false;
  const int most = a.IsV4() ? 32 : 128;
  int bits = most;
  if (slash != std::string::npos) {
    const std::string b = text.substr(slash + 1);
    // At most three plain digits keep stoi from overflowing or seeing a sign. The range itself is
    // checked below.
    if (b.empty() || b.size() > 3 || b.find_first_not_of("0123456789") != std::string::npos) {
      Fail(why, "bad prefix length");
      return false;
    }
    bits = std::stoi(b);
    // A mapped address written as IPv6 ("::ffff:10.0.0.0/104") counts its
    // bits the IPv6 way.
    const bool mappedText = a.IsV4() && text.find(':') != std::string::npos;
    if (mappedText) {
      if (bits < 96 || bits > 128) {
        Fail(why, "prefix length of a mapped address outside 96..128");
        return false;
      }
      bits -= 96;
    } else if (bits > most) {
      Fail(why, a.IsV4() ? "prefix length over 32" : "prefix length over 128");
      return false;
    }
  }
  MaskTo(&a, a.IsV4() ? 96 + bits : bits);
  if (out) {
    out->addr = a;
    out->bits = bits;
  }
  return true;
}

std::string AddressText(const TNetAddr& a) {
  if (a.IsV4()) {
    const uint32_t h = a.V4();
    return std::to_string(h >> 24) + "." + std::to_string((h >> 16) & 255) + "." +
           std::to_string((h >> 8) & 255) + "." + std::to_string(h & 255);
  }
  uint16_t g[8];
  for (int k = 0; k < 8; ++k) g[k] = static_cast<uint16_t>((a.bytes[2 * k] << 8) | a.bytes[2 * k + 1]);
  // RFC 5952 4.2: the longest run of zero groups, at least two long, the
  // first such when runs tie.
  int bestAt = -1, bestLen = 1;
  // bestLen starts at 1, so a lone zero group is never compressed. The strict > keeps the first of
  // equal runs: 1:0:0:2:0:0:3:4 gives bestAt = 1.
  for (int k = 0; k < 8;) {
    if (g[k] != 0) {
      ++k;
      continue;
    }
    int end = k;
    while (end < 8 && g[end] == 0) ++end;
    if (end - k > bestLen) {
      bestAt = k;
      bestLen = end - k;
    }
    k = end;
  }
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (int k = 0; k < 8; ++k) {
    // At the start of the run, "::" is written and k skips the rest of the run. The separator
    // check below then sees the trailing ':' and adds nothing.
    if (k == bestAt) {
      out += "::";
      k += bestLen - 1;
      continue;
    }
    if (!out.empty() && out.back() != ':') out += ':';
    bool started = false;
    // Leading zero nibbles are skipped, but shift 0 is always written: 0x0db8 prints "db8" and 0
    // prints "0".
    for (int shift = 12; shift >= 0; shift -= 4) {
      const int d = (g[k] >> shift) & 15;
      if (d == 0 && !started && shift > 0) continue;
      started = true;
      out += kHex[d];
    }
  }
  return out;
}

std::string PrefixText(const TNetPrefix& p) {
  std::string t = AddressText(p.addr);
  if (!p.IsHost()) t += "/" + std::to_string(p.bits);
  return t;
}

std::string CanonicalAddress(const std::string& text) {
  TNetAddr a;
  // Brackets are not accepted here, since ParseAddress runs with its defaults. Any failure gives
  // an empty string.
  return ParseAddress(text, &a) ? AddressText(a) : std::string();
}

TNetPrefix PrefixOf(const TNetAddr& a, int bits) {
  TNetPrefix p;
  p.addr = a;
  const int most = a.IsV4() ? 32 : 128;
  p.bits = bits < 0 ? 0 : (bits > most ? most : bits);
  MaskTo(&p.addr, a.IsV4() ? 96 + p.bits : p.bits);
  return p;
}

TNetPrefix CallerNetwork(const TNetAddr& a, int v6Bits) {
  // An IPv6 v6Bits above 128 is clamped by PrefixOf.
  if (a.IsV4()) return PrefixOf(a, 32);
  return PrefixOf(a, v6Bits < 1 ? 1 : v6Bits);
}

bool ParseIPv4(const std::string& text, uint32_t* hostOrder) {
  uint32_t value = 0;
  int parts = 0;
  size_t i = 0;
  const size_t n = text.size();
  while (parts < 4) {
    int digits = 0;
    uint32_t part = 0;
    // Stopping at four digits keeps part small, and a fourth digit then fails the digits > 3 test.
    // "010" is read as ten.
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
  // Any text after the fourth part fails, as in "1.2.3.4.5".
  if (i != n) return false;
  if (hostOrder) *hostOrder = value;
  return true;
}

}  // namespace plat
