/*
 * Unit tests for the server settings' path and list helpers. They cover resolving paths against
 * ServerDir, splitting comma lists, matching caller addresses against entries, prefixes and
 * networks, reading a minute value in milliseconds, and parsing the bind list. Expected paths are
 * written with '|', and P turns each one into the platform's separator, so one table serves every
 * platform. ServerDir is shared global state, so the path fixture sets it in SetUp and puts the
 * saved value back in TearDown.
 */
#include <gtest/gtest.h>

#include "platform/fs.h"
#include "server/srvutil/settings.h"

namespace {

// Writes a path with '|' standing for the platform's separator.
std::string P(std::string s) {
  // The string is taken by value and changed in place, so the caller's literal is untouched; on a
  // '/' system "|srv|kelv|" becomes "/srv/kelv/".
  for (char& c : s) {
    if (c == '|') c = plat::kPathSep;
  }
  return s;
}

class TPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved so TearDown can restore it; without that, later tests would resolve against this
    // made-up folder.
    saved_ = ServerDir;
    // Ends in a separator, so relative input is joined straight onto it: "games/B" gives
    // "|srv|kelv|games|B".
    ServerDir = P("|srv|kelv|");
  }
  void TearDown() override { ServerDir = saved_; }
  std::string saved_;
};

TEST_F(TPathTest, ResolvePath) {
  struct TCase {
    const char* in;
    const char* path;  // ResolvePath
    const char* dir;   // ResolveDir
  };
  // ResolvePath keeps a trailing separator only when the input had one, while ResolveDir always
  // ends in one. Both '/' and '\\' in the input come out as the platform's separator, and empty
  // input gives ServerDir itself.
  const TCase cases[] = {
      {"kelv.exe", "|srv|kelv|kelv.exe", "|srv|kelv|kelv.exe|"},
      {"games/B", "|srv|kelv|games|B", "|srv|kelv|games|B|"},
      {"games\\B\\", "|srv|kelv|games|B|", "|srv|kelv|games|B|"},
      {"dosbox\\dosbox-x.exe", "|srv|kelv|dosbox|dosbox-x.exe", "|srv|kelv|dosbox|dosbox-x.exe|"},
      {"", "|srv|kelv|", "|srv|kelv|"},
      // Absolute: a leading separator of either kind, or a drive letter.
      {"D:\\games\\x", "D:|games|x", "D:|games|x|"},
      {"\\\\server\\share", "||server|share", "||server|share|"},
      {"/g", "|g", "|g|"},
      {"c:", "c:", "c:|"},
      // ':' counts only as the second character.
      {"ab:c", "|srv|kelv|ab:c", "|srv|kelv|ab:c|"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(ResolvePath(c.in), P(c.path)) << c.in;
    EXPECT_EQ(ResolveDir(c.in), P(c.dir)) << c.in;
  }
}

TEST(SplitList, CommasOnlyTrimmedEmptiesDropped) {
  using V = std::vector<std::string>;
  // Empty input, or only commas and blanks, gives an empty vector rather than one empty entry.
  EXPECT_EQ(SplitList(""), V{});
  EXPECT_EQ(SplitList(" , ,"), V{});
  EXPECT_EQ(SplitList("a"), V{"a"});
  // Tabs are trimmed like spaces, inner spaces are kept, and the "z,a,m" row below shows the input
  // order is kept, not sorted.
  EXPECT_EQ(SplitList(" Bob Smith ,alice,, \tcarol\t"), (V{"Bob Smith", "alice", "carol"}));
  EXPECT_EQ(SplitList("z,a,m"), (V{"z", "a", "m"}));
}

TEST(AddressMatches, EntriesAndPrefixes) {
  const std::vector<std::string> deny = SplitList("10.0.0.,192.168.1.5");
  struct TCase {
    const char* address;
    bool match;
  };
  const TCase cases[] = {
      {"10.0.0.7", true},  {"192.168.1.5", true}, {"192.168.1.50", false},
      {"10.0.1.1", false}, {"10.0.0.", true},     {"110.0.0.7", false},
      {"", false},
  };
  for (const TCase& c : cases) EXPECT_EQ(AddressMatches(c.address, deny), c.match) << c.address;

  EXPECT_FALSE(AddressMatches("10.0.0.7", {}));
  // A word that is not an address, such as "none", matches no caller.
  EXPECT_FALSE(AddressMatches("10.0.0.46", SplitList("none")));
  EXPECT_TRUE(AddressMatches("fe80::1", {"fe80:"}));
  // Only '.' and ':' make a prefix; comparison is exact.
  EXPECT_FALSE(AddressMatches("10.0.0.7", {"10.0.0"}));
  EXPECT_FALSE(AddressMatches("host.example", {"HOST."}));
  EXPECT_TRUE(AddressMatches("host.example", {"host."}));
}

TEST(MinuteMs, PositiveNumberOrAMinute) {
  // Null, empty, zero, negative or trailing-junk text all give 60000; blanks around a positive
  // number are accepted, as " 300 " shows.
  EXPECT_EQ(MinuteMsFromText(nullptr), 60000);
  EXPECT_EQ(MinuteMsFromText(""), 60000);
  EXPECT_EQ(MinuteMsFromText("0"), 60000);
  EXPECT_EQ(MinuteMsFromText("-5"), 60000);
  EXPECT_EQ(MinuteMsFromText("12x"), 60000);
  EXPECT_EQ(MinuteMsFromText("250"), 250);
  EXPECT_EQ(MinuteMsFromText(" 300 "), 300);
}

}  // namespace

// Networks of both kinds in any written form, beside the older text rule;
// a caller's address is canonical text (as the sockets give it).
TEST(AddressMatches, NetworksAndAddressesOfBothKinds) {
  const std::vector<std::string> list =
      SplitList("10.0.0.0/8, 2001:DB8:0:0::/32, 0:0:0:0:0:0:0:1, 192.168.001.005, "
                "::ffff:203.0.113.0/120, 2001:db9::, 198.51.100.");
  const struct {
    const char* address;
    bool match;
  } cases[] = {
      {"10.200.3.4", true},        {"11.0.0.1", false},
      {"2001:db8:ffff::1", true},  {"2001:db9:1::1", false},
      {"::1", true},               {"::2", false},
      {"192.168.1.5", true},       {"192.168.1.50", false},
      {"203.0.113.77", true},      {"203.0.114.1", false},
      // "2001:db9::" is an address and, ending in ':', also a text prefix.
      {"2001:db9::", true},        {"2001:db9::5", true},
      {"2001:db9:0:1::5", false},  {"198.51.100.9", true},
      {"127.0.0.1", false},        {"not an address", false},
  };
  for (const auto& c : cases) EXPECT_EQ(AddressMatches(c.address, list), c.match) << c.address;
  // A word that is no address still matches nothing ("none = keys only").
  EXPECT_FALSE(AddressMatches("2001:db8::1", SplitList("none")));
  // An IPv6 network holds no IPv4 caller, however wide.
  EXPECT_FALSE(AddressMatches("10.0.0.1", {"::/0"}));
  // The IPv4 /0 network, by contrast, holds every IPv4 caller.
  EXPECT_TRUE(AddressMatches("10.0.0.1", {"0.0.0.0/0"}));
}

TEST(ParseBindList, AddressesOfBothKindsAndTheFirstBadOneNamed) {
  const struct {
    const char* bind;
    bool ok;
    std::vector<std::string> addrs;
    const char* bad;
  } cases[] = {
      {"", true, {}, ""},
      {"  ", true, {}, ""},
      {"127.0.0.1", true, {"127.0.0.1"}, ""},
      {"[::1]", true, {"::1"}, ""},
      {"127.0.0.1, ::1, [0:0::1], 127.0.0.001", true, {"127.0.0.1", "::1"}, ""},
      {"2001:DB8::0001,192.0.2.1", true, {"2001:db8::1", "192.0.2.1"}, ""},
      {"127.0.0.l", false, {}, "127.0.0.l"},
      {"127.0.0.1, localhost", false, {}, "localhost"},
      {"::1%lo", false, {}, "zone"},
      {",", false, {}, "no address"},
      {"10.0.0.0/8", false, {}, "10.0.0.0/8"},
  };
  for (const auto& c : cases) {
    // Seeded with one entry so a success shows the list is replaced, not appended to.
    std::vector<std::string> addrs{"untouched"};
    std::string bad;
    EXPECT_EQ(ParseBindList(c.bind, &addrs, &bad), c.ok) << c.bind;
    if (c.ok)
      EXPECT_EQ(addrs, c.addrs) << c.bind;
    else
      EXPECT_NE(bad.find(c.bad), std::string::npos) << c.bind << ": " << bad;
  }
}
