#include "game/gameargs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_fixture.h"

namespace {

// A drop file as the server writes it, with lines 6, 7, 9 and 10 given.
std::string Drop(const std::string& real, const std::string& alias, const std::string& minutes,
                 const std::string& ansi, const std::string& node = "3") {
  return "0\r\n0\r\n38400\r\nKELV Test\r\n7\r\n" + real + "\r\n" + alias + "\r\n10\r\n" +
         minutes + "\r\n" + ansi + "\r\n" + node + "\r\n";
}

TEST(GameArgs, TheServersCommandLine) {
  TGameArgs a;
  ASSERT_EQ(ParseGameArgs({"-d", "/n/A1/DOOR32.SYS", "-p", "/g/A/", "-r", "50"}, &a), "");
  EXPECT_EQ(a.dropPath, "/n/A1/DOOR32.SYS");
  EXPECT_EQ(a.gameDir, "/g/A/");
  EXPECT_EQ(a.rows, 50);
  ASSERT_EQ(ParseGameArgs({"-P", "g", "-D", "d"}, &a), "");
  EXPECT_EQ(a.rows, 24);  // without -r
}

TEST(GameArgs, BadCommandLinesAreRefused) {
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"-d", "x"},                        // no game folder
      {"-p", "g"},                        // no drop file
      {"-d", "x", "-p"},                  // a flag without its value
      {"-d", "x", "-p", "g", "-r", "0"},  // no rows
      {"-d", "x", "-p", "g", "-r", "tall"},
      {"-d", "x", "-p", "g", "-x", "1"},
  };
  for (const auto& args : bad) {
    TGameArgs a;
    EXPECT_NE(ParseGameArgs(args, &a), "") << ::testing::PrintToString(args);
  }
}

TEST(DropFile, TheLinesTheGameKeeps) {
  TDropInfo d;
  ASSERT_EQ(ParseDropFile(Drop("Bob@FOO", "Bob", "60", "1"), &d), "");
  EXPECT_EQ(d.realName, "Bob@FOO");
  EXPECT_EQ(d.alias, "Bob");
  EXPECT_EQ(d.minutes, 60);
  EXPECT_TRUE(d.ansi);
  EXPECT_EQ(d.node, 3);

  ASSERT_EQ(ParseDropFile(Drop("Ann Lee", "Ann Lee", "5", "0"), &d), "");
  EXPECT_EQ(d.realName, "Ann Lee");  // inner blanks stay
  EXPECT_FALSE(d.ansi);
  EXPECT_EQ(d.minutes, 5);
}

TEST(DropFile, OddValuesAreReadSafely) {
  TDropInfo d;
  // An empty handle falls back to the real name before its at sign.
  ASSERT_EQ(ParseDropFile(Drop("Cy@BBS", "", "30", "1"), &d), "");
  EXPECT_EQ(d.alias, "Cy");
  // LF-only lines, no node line, a huge and a negative limit.
  std::string lfOnly = "0\n0\n38400\nX\n1\nDee\nDee\n10\n999999\n1\n";
  ASSERT_EQ(ParseDropFile(lfOnly, &d), "");
  EXPECT_EQ(d.minutes, 24 * 60);
  EXPECT_EQ(d.node, 0);
  ASSERT_EQ(ParseDropFile(Drop("Eve", "Eve", "-5", "0"), &d), "");
  EXPECT_EQ(d.minutes, 0);
  // Only "1" means ANSI.
  ASSERT_EQ(ParseDropFile(Drop("Eve", "Eve", "5", "2"), &d), "");
  EXPECT_FALSE(d.ansi);
}

TEST(DropFile, BrokenFilesAreRefused) {
  TDropInfo d;
  EXPECT_NE(ParseDropFile("0\r\n0\r\n38400\r\n", &d), "");               // too short
  EXPECT_NE(ParseDropFile(Drop("", "Bob", "60", "1"), &d), "");           // no user
  EXPECT_NE(ParseDropFile(Drop("Bob", "Bob", "sixty", "1"), &d), "");     // no minutes
}

class DropFileRead : public TGameDirTest {};

TEST_F(DropFileRead, FromDisk) {
  TDropInfo d;
  Write("DOOR32.SYS", Drop("Fay", "Fay", "45", "0"));
  EXPECT_EQ(ReadDropFile(In("DOOR32.SYS"), &d), "");
  EXPECT_EQ(d.minutes, 45);
  EXPECT_NE(ReadDropFile(In("missing.sys"), &d), "");
  Write("big.sys", Drop("Fay", "Fay", "45", "0") + std::string(20000, 'x'));
  EXPECT_NE(ReadDropFile(In("big.sys"), &d), "");
}

}  // namespace
