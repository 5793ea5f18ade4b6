/*
 * Drives ParseAddress, AddressText, CanonicalAddress, ParsePrefix, PrefixText, Contains and
 * CallerNetwork from tables of texts. Each accepted text must print in one canonical form, and
 * that form must parse back to an equal value, so parsing and printing check each other. Each
 * refused text must give a reason containing an expected word. An IPv4-mapped IPv6 address is
 * treated as the IPv4 address when printing, in loopback checks, in prefix matching and when
 * grouping callers. Brackets are accepted only when ParseAddress's fourth argument is true.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/netaddr.h"

namespace {

// Every text form of RFC 4291 2.2 and the IPv4 forms, with the canonical
// text each must come back as; "" in `canon` means the text is refused and
// `why` is a piece of the reason given.
struct TAddrCase {
  // The text given to the parser.
  const char* text;
  // Expected canonical text; an empty string marks text that must be refused.
  const char* canon;
  // Matched as a substring of the reason, so a single word of the message is enough.
  const char* why;
};

// For example, 2001:0:0:1:0:0:0:1 has zero runs of two and three groups; only the longer run
// becomes "::", giving 2001:0:0:1::1. A mapped address prints as plain dotted IPv4.
const TAddrCase kAddrCases[] = {
    // IPv4, with the leading zeros a sysop may type (decimal, not octal).
    {"127.0.0.1", "127.0.0.1", ""},
    {"127.0.0.010", "127.0.0.10", ""},
    {"000.000.000.000", "0.0.0.0", ""},
    {"255.255.255.255", "255.255.255.255", ""},
    {"256.1.1.1", "", "IPv4"},
    {"1.2.3", "", "IPv4"},
    {"1.2.3.4.5", "", "IPv4"},
    {"1.2.3.0004", "", "IPv4"},
    {"1.2.3.4 ", "", "IPv4"},
    {"127.0.0.l", "", "IPv4"},
    {"", "", "empty"},
    // IPv6: the full form, leading zeros, upper case.
    {"2001:0DB8:0000:0000:0008:0800:200C:417A", "2001:db8::8:800:200c:417a", ""},
    {"2001:db8:0:0:8:800:200c:417a", "2001:db8::8:800:200c:417a", ""},
    {"0:0:0:0:0:0:0:1", "::1", ""},
    {"0:0:0:0:0:0:0:0", "::", ""},
    {"::", "::", ""},
    {"::1", "::1", ""},
    {"1::", "1::", ""},
    {"ff01::101", "ff01::101", ""},
    // The longest zero run is shortened, the first one on a tie, and a
    // single zero group is never "::".
    {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1", ""},
    {"2001:0:0:1:0:0:0:1", "2001:0:0:1::1", ""},
    {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1", ""},
    {"1:2:3:4:5:6:7::", "1:2:3:4:5:6:7:0", ""},
    {"::2:3:4:5:6:7:8", "0:2:3:4:5:6:7:8", ""},
    // A dotted IPv4 tail; a mapped address is the IPv4 address.
    {"::ffff:192.0.2.1", "192.0.2.1", ""},
    {"::FFFF:c000:0201", "192.0.2.1", ""},
    {"0:0:0:0:0:ffff:127.0.0.1", "127.0.0.1", ""},
    {"::13.1.68.3", "::d01:4403", ""},
    {"64:ff9b::192.0.2.33", "64:ff9b::c000:221", ""},
    {"::ffff:1.2.3", "", "IPv4"},
    {"1.2.3.4::", "", "IPv4"},
    {"1:2:3:4:5:6:7:1.2.3.4", "", "too many"},
    // Malformed IPv6.
    {"fe80::1%eth0", "", "zone"},
    {"fe80::1%1", "", "zone"},
    {"1:2:3:4:5:6:7", "", "too few"},
    {"1:2:3:4:5:6:7:8:9", "", "too many"},
    {"::1:2:3:4:5:6:7:8", "", "too many"},
    {"1::2::3", "", "more than one"},
    {":::1", "", "empty group"},
    {":1::2", "", "single colon"},
    {"1::2:", "", "single colon"},
    {"12345::1", "", "four digits"},
    {"g::1", "", "hex"},
    {"[::1]", "", "bracket"},
    {"2001:db8::/32", "", "hex"},
};

TEST(NetAddr, ParsesEveryTextFormAndWritesTheCanonicalOne) {
  for (const TAddrCase& c : kAddrCases) {
    plat::TNetAddr a;
    std::string why;
    const bool ok = plat::ParseAddress(c.text, &a, &why);
    // A non-empty canonical text marks a row that must parse.
    EXPECT_EQ(ok, *c.canon != '\0') << '"' << c.text << '"';
    if (ok) {
      EXPECT_EQ(plat::AddressText(a), c.canon) << c.text;
      // CanonicalAddress must agree with parsing then printing.
      EXPECT_EQ(plat::CanonicalAddress(c.text), c.canon) << c.text;
      // The canonical text reads back as the same address.
      plat::TNetAddr again;
      // Round trip: the canonical text parses to an address equal to the first one.
      ASSERT_TRUE(plat::ParseAddress(plat::AddressText(a), &again)) << c.text;
      EXPECT_TRUE(again == a) << c.text;
    } else {
      // Every refused row has a non-empty why, so this find cannot pass by matching an empty
      // piece.
      EXPECT_NE(why.find(c.why), std::string::npos) << c.text << ": " << why;
      // CanonicalAddress gives "" for refused text.
      EXPECT_EQ(plat::CanonicalAddress(c.text), "") << c.text;
    }
  }
}

TEST(NetAddr, BracketsOnlyWhereAskedAndOnlyAroundIPv6) {
  plat::TNetAddr a;
  std::string why;
  // With brackets allowed they are stripped, and the inner IPv6 text is then canonicalised as
  // usual.
  EXPECT_TRUE(plat::ParseAddress("[::1]", &a, &why, true));
  EXPECT_EQ(plat::AddressText(a), "::1");
  EXPECT_TRUE(plat::ParseAddress("[2001:DB8::1]", &a, &why, true));
  EXPECT_EQ(plat::AddressText(a), "2001:db8::1");
  // Even with brackets allowed, IPv4 inside them, unbalanced or empty brackets and a zone index
  // are refused.
  for (const char* bad : {"[127.0.0.1]", "[::1", "::1]", "[]", "[fe80::1%2]"}) {
    EXPECT_FALSE(plat::ParseAddress(bad, &a, &why, true)) << bad;
  }
}

TEST(NetAddr, KindsOfAddress) {
  plat::TNetAddr a;
  ASSERT_TRUE(plat::ParseAddress("::ffff:127.0.0.2", &a));
  EXPECT_TRUE(a.IsV4());
  EXPECT_TRUE(a.IsLoopback());
  EXPECT_EQ(a.V4(), 0x7f000002u);
  ASSERT_TRUE(plat::ParseAddress("::1", &a));
  EXPECT_FALSE(a.IsV4());
  EXPECT_TRUE(a.IsLoopback());
  // ::2 sits next to ::1 but is not loopback.
  ASSERT_TRUE(plat::ParseAddress("::2", &a));
  EXPECT_FALSE(a.IsLoopback());
  ASSERT_TRUE(plat::ParseAddress("128.0.0.1", &a));
  EXPECT_FALSE(a.IsLoopback());
  EXPECT_TRUE(plat::TNetAddr::FromV4(0).IsUnspecified());
  ASSERT_TRUE(plat::ParseAddress("::", &a));
  EXPECT_TRUE(a.IsUnspecified());
}

// Prefixes: the canonical text, and which addresses each holds.
struct TPrefixCase {
  const char* prefix;
  const char* canon;  // "" = refused
  // A row's inside address must be held by the prefix and its outside address must not; both must
  // parse as addresses.
  const char* inside;
  const char* outside;
};

const TPrefixCase kPrefixCases[] = {
    {"10.0.0.0/8", "10.0.0.0/8", "10.255.1.2", "11.0.0.0"},
    {"10.1.2.3/8", "10.0.0.0/8", "10.0.0.1", "9.255.255.255"},
    {"192.168.1.0/24", "192.168.1.0/24", "192.168.1.50", "192.168.2.1"},
    {"172.16.0.0/12", "172.16.0.0/12", "172.31.255.255", "172.32.0.0"},
    {"192.168.1.5", "192.168.1.5", "192.168.1.5", "192.168.1.50"},
    {"192.168.1.5/32", "192.168.1.5", "192.168.1.5", "192.168.1.4"},
    {"0.0.0.0/0", "0.0.0.0/0", "203.0.113.9", "::1"},
    // An IPv4 prefix holds the same caller on an IPv6 socket, and nothing
    // else of IPv6.
    {"127.0.0.0/8", "127.0.0.0/8", "::ffff:127.0.0.9", "::1"},
    {"2001:db8::/32", "2001:db8::/32", "2001:db8:ffff::1", "2001:db9::1"},
    {"2001:DB8:0:0:1::/64", "2001:db8:0:0::/64", "2001:db8::1:2:3:4", "2001:db8:0:1::1"},
    {"2001:db8::1/127", "2001:db8::/127", "2001:db8::1", "2001:db8::2"},
    {"::/0", "::/0", "fe80::1", "1.2.3.4"},
    {"::ffff:10.0.0.0/104", "10.0.0.0/8", "10.1.1.1", "::ffff:b00:1"},
    {"::1/128", "::1", "::1", "::2"},
    {"10.0.0.0/33", "", "", ""},
    {"::/129", "", "", ""},
    {"10.0.0.0/", "", "", ""},
    {"10.0.0.0/-1", "", "", ""},
    {"10.0.0.0/8/8", "", "", ""},
    {"10.0.0.0/ 8", "", "", ""},
    {"/8", "", "", ""},
    {"fe80::%1/64", "", "", ""},
    {"::ffff:10.0.0.0/64", "", "", ""},
};

TEST(NetAddr, PrefixesParseMatchAndPrintCanonically) {
  for (const TPrefixCase& c : kPrefixCases) {
    plat::TNetPrefix p;
    std::string why;
    const bool ok = plat::ParsePrefix(c.prefix, &p, &why);
    EXPECT_EQ(ok, *c.canon != '\0') << c.prefix;
    if (!ok) {
      // A refused prefix must still explain itself.
      EXPECT_FALSE(why.empty()) << c.prefix;
      continue;
    }
    // RFC 5952 drops the zero groups of the written form too.
    plat::TNetPrefix again;
    // Round trip: PrefixText output parses back to an equal prefix.
    ASSERT_TRUE(plat::ParsePrefix(plat::PrefixText(p), &again)) << c.prefix;
    EXPECT_TRUE(again == p) << c.prefix;
    plat::TNetPrefix want;
    // The expected form is compared by parsed value, not as a string: the table's
    // 2001:db8:0:0::/64 is not how PrefixText writes it (see below).
    ASSERT_TRUE(plat::ParsePrefix(c.canon, &want)) << c.canon;
    EXPECT_TRUE(want == p) << c.prefix;
    plat::TNetAddr in, out;
    ASSERT_TRUE(plat::ParseAddress(c.inside, &in)) << c.inside;
    ASSERT_TRUE(plat::ParseAddress(c.outside, &out)) << c.outside;
    EXPECT_TRUE(p.Contains(in)) << c.prefix << " holds " << c.inside;
    EXPECT_FALSE(p.Contains(out)) << c.prefix << " does not hold " << c.outside;
  }
  plat::TNetPrefix p;
  ASSERT_TRUE(plat::ParsePrefix("2001:db8:0:0:1::/64", &p));
  EXPECT_EQ(plat::PrefixText(p), "2001:db8::/64");
  ASSERT_TRUE(plat::ParsePrefix("10.9.8.7/16", &p));
  EXPECT_EQ(plat::PrefixText(p), "10.9.0.0/16");
}

// CallerNetwork keeps the first bits of an IPv6 address, so /48 turns 2001:db8:1:2:... into
// 2001:db8:1::/48. Bits of 128 or more keep the whole address, printed with no length. An IPv4
// caller, mapped or not, stays whole whatever bits is.
TEST(NetAddr, CallersAreCountedByTheirNetwork) {
  const struct {
    const char* addr;
    int bits;
    const char* network;
  } cases[] = {
      {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", 64, "2001:db8:1:2::/64"},
      {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", 48, "2001:db8:1::/48"},
      {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", 128, "2001:db8:1:2:aaaa:bbbb:cccc:dddd"},
      {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", 200, "2001:db8:1:2:aaaa:bbbb:cccc:dddd"},
      {"::1", 64, "::/64"},
      {"203.0.113.7", 64, "203.0.113.7"},
      {"::ffff:203.0.113.7", 48, "203.0.113.7"},
  };
  for (const auto& c : cases) {
    plat::TNetAddr a;
    ASSERT_TRUE(plat::ParseAddress(c.addr, &a)) << c.addr;
    EXPECT_EQ(plat::PrefixText(plat::CallerNetwork(a, c.bits)), c.network)
        << c.addr << " /" << c.bits;
  }
}

}  // namespace
