// Internet addresses as text: IPv4 and IPv6, prefixes (CIDR), and the one
// canonical text each has. Pure text work, the same on every system; the
// sockets in net.h speak these texts.
//
// Canonical text: IPv4 is dotted decimal without leading zeros; IPv6 is
// written the RFC 5952 way (lower case, no leading zeros, the longest run of
// two or more zero groups as "::", the first of equal runs). An IPv4 address
// seen through an IPv6 socket (::ffff:a.b.c.d) is the IPv4 address and is
// written dotted, so a caller has one text whichever socket it reached.
#pragma once
#include <cstdint>
#include <string>

namespace plat {

// One address. Held as 16 bytes in network order; IPv4 as ::ffff:a.b.c.d.
struct TNetAddr {
  uint8_t bytes[16] = {0};

  bool IsV4() const;  // IPv4, or IPv4 mapped into IPv6
  uint32_t V4() const;  // host order; meaningful when IsV4()
  bool IsLoopback() const;  // 127.0.0.0/8 or ::1
  bool IsUnspecified() const;  // 0.0.0.0 or ::
  static TNetAddr FromV4(uint32_t hostOrder);
  bool operator==(const TNetAddr& o) const;
  bool operator<(const TNetAddr& o) const;
};

// A network: an address and how many leading bits of it count. IPv4 keeps
// its own count (0..32) in `bits`; the mapped form is an internal matter.
struct TNetPrefix {
  TNetAddr addr;  // host bits are cleared
  int bits = 0;   // 0..32 for IPv4, 0..128 for IPv6

  bool Contains(const TNetAddr& a) const;
  bool IsHost() const;  // one address (32 or 128 bits)
  bool operator==(const TNetPrefix& o) const { return addr == o.addr && bits == o.bits; }
  bool operator<(const TNetPrefix& o) const {
    return addr < o.addr || (addr == o.addr && bits < o.bits);
  }
};

// Parses an address: dotted IPv4 (four parts of one to three decimal digits,
// each at most 255; "010" is ten) or any RFC 4291 IPv6 text (full, with
// "::", with a dotted IPv4 tail), in either case. Square brackets around
// IPv6 are accepted when `allowBrackets`. A zone id ("fe80::1%eth0") is
// refused: it names an interface of one machine, not an address. On failure
// `why` (when given) says what is wrong in a few words.
bool ParseAddress(const std::string& text, TNetAddr* out, std::string* why = nullptr,
                  bool allowBrackets = false);

// Parses "ADDRESS" (a one-address prefix) or "ADDRESS/BITS". Host bits
// after the prefix are cleared ("10.1.2.3/8" is 10.0.0.0/8).
bool ParsePrefix(const std::string& text, TNetPrefix* out, std::string* why = nullptr);

// Canonical texts (see the top of this file). A one-address prefix is
// written as the address alone.
std::string AddressText(const TNetAddr& a);
std::string PrefixText(const TNetPrefix& p);

// The canonical text of an address text, or "" when it does not parse.
std::string CanonicalAddress(const std::string& text);

// The network of the first `bits` bits of `a` (counted within IPv4 for an
// IPv4 address), `bits` held to what the family has.
TNetPrefix PrefixOf(const TNetAddr& a, int bits);

// The network a caller is counted by: an IPv4 address alone, an IPv6 address
// by its first `v6Bits` bits (a home is given a whole /64 and picks its
// addresses at will). `v6Bits` is held to 1..128.
TNetPrefix CallerNetwork(const TNetAddr& a, int v6Bits);

// Is `text` a well-formed dotted IPv4 address (four parts of 1-3 digits)?
bool ParseIPv4(const std::string& text, uint32_t* hostOrder);

}  // namespace plat
