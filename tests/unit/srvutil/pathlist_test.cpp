#include <gtest/gtest.h>

#include "platform/fs.h"
#include "server/srvutil/settings.h"

namespace {

// Writes a path with '|' standing for the platform's separator.
std::string P(std::string s) {
  for (char& c : s) {
    if (c == '|') c = plat::kPathSep;
  }
  return s;
}

class TPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = ServerDir;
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
  EXPECT_EQ(SplitList(""), V{});
  EXPECT_EQ(SplitList(" , ,"), V{});
  EXPECT_EQ(SplitList("a"), V{"a"});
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
  EXPECT_FALSE(AddressMatches("10.0.0.46", SplitList("none")));
  EXPECT_TRUE(AddressMatches("fe80::1", {"fe80:"}));
  // Only '.' and ':' make a prefix; comparison is exact.
  EXPECT_FALSE(AddressMatches("10.0.0.7", {"10.0.0"}));
  EXPECT_FALSE(AddressMatches("host.example", {"HOST."}));
  EXPECT_TRUE(AddressMatches("host.example", {"host."}));
}

TEST(MinuteMs, PositiveNumberOrAMinute) {
  EXPECT_EQ(MinuteMsFromText(nullptr), 60000);
  EXPECT_EQ(MinuteMsFromText(""), 60000);
  EXPECT_EQ(MinuteMsFromText("0"), 60000);
  EXPECT_EQ(MinuteMsFromText("-5"), 60000);
  EXPECT_EQ(MinuteMsFromText("12x"), 60000);
  EXPECT_EQ(MinuteMsFromText("250"), 250);
  EXPECT_EQ(MinuteMsFromText(" 300 "), 300);
}

}  // namespace
