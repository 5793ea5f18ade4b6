/*
 * Tests the file helpers on a fresh temporary game folder from TCfgFixture. They cover where the
 * game folder is and how files are found in any case, how lines are read with any line ending and
 * saved with CRLF, and how copies keep bytes. They also check how failures report the file and the
 * system's cause, and how ChangeExt swaps an extension.
 */
#include "setup/cfgkit/cfgfiles.h"

#include <gtest/gtest.h>

#include "unit/cfgkit/cfgfixture.h"

namespace {

using CfgFilesTest = TCfgFixture;

// The prefix adds a folder only when it names one that exists, here after "data" is made. "kv_"
// names none, so the plain game folder is used.
TEST_F(CfgFilesTest, GameFolderFollowsGamePrefix) {
  EXPECT_EQ(GameFolder(game), game.dir);
  ASSERT_TRUE(plat::CreateDirs(Path("data")));
  game.settings.GamePrefix = "data";
  EXPECT_EQ(GameFolder(game), game.dir + "data" + plat::kPathSep);
  game.settings.GamePrefix = "kv_";  // a file-name prefix, not a folder
  EXPECT_EQ(GameFolder(game), game.dir);
}

TEST_F(CfgFilesTest, FindGameFileIgnoresCase) {
  MakeFile("3RDPARTY.DAT");
  EXPECT_EQ(FindGameFile(game, "3rdparty.dat"), game.dir + "3RDPARTY.DAT");
  EXPECT_EQ(FindGameFile(game, "3RDPARTY.DAT"), game.dir + "3RDPARTY.DAT");
  EXPECT_EQ(FindGameFile(game, "missing.dat"), "");
}

// A missing file reads as no lines. "one\r\ntwo\nthree" reads as three lines whatever each ending
// is, and every saved line, the last included, ends in CRLF.
TEST_F(CfgFilesTest, LinesRoundTripWithCrLf) {
  EXPECT_TRUE(LoadLines(Path("none.txt")).empty());
  MakeFile("in.txt", "one\r\ntwo\nthree");
  std::vector<std::string> lines = LoadLines(Path("in.txt"));
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));
  ASSERT_TRUE(SaveLines(lines, Path("out.txt")).ok());
  std::string bytes;
  ASSERT_TRUE(plat::ReadWholeFile(Path("out.txt"), &bytes));
  EXPECT_EQ(bytes, "one\r\ntwo\r\nthree\r\n");
  ASSERT_TRUE(CopyLines(Path("in.txt"), Path("copy.txt")).ok());
  ASSERT_TRUE(plat::ReadWholeFile(Path("copy.txt"), &bytes));
  EXPECT_EQ(bytes, "one\r\ntwo\r\nthree\r\n");
}

// A failed write or copy says which file and the system's cause, never the
// name of the temporary file the write went through.
TEST_F(CfgFilesTest, FailuresCarryFileAndCause) {
  MakeFile("in.txt", "one\r\n");
  const struct {
    TCfgResult result;
    TCfgError code;
    std::string file;
    const char* verb;
  } cases[] = {
      {SaveLines({"a"}, Path("no/such/folder/x.txt")), TCfgError::kWrite,
       Path("no/such/folder/x.txt"), "write"},
      {CopyLines(Path("in.txt"), Path("no/such/folder/y.txt")), TCfgError::kWrite,
       Path("no/such/folder/y.txt"), "write"},
      {CopyFileBytes(Path("missing.bin"), Path("c.bin")), TCfgError::kRead, Path("missing.bin"),
       "read"},
      {CopyFileBytes(Path("in.txt"), Path("no/such/folder/z.bin")), TCfgError::kWrite,
       Path("no/such/folder/z.bin"), "write"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(c.result.ok()) << c.file;
    EXPECT_EQ(c.result.code, c.code) << c.file;
    const std::string head = std::string("cannot ") + c.verb + " " + c.file + ": ";
    ASSERT_EQ(c.result.message.compare(0, head.size(), head), 0) << c.result.message;
    const std::string cause = c.result.message.substr(head.size());
    EXPECT_FALSE(cause.empty()) << c.result.message;
    EXPECT_EQ(cause.find("folder"), std::string::npos) << "the cause names no file: " << cause;
    EXPECT_EQ(c.result.Sentence(), "C" + c.result.message.substr(1) + ".");
  }
  // A failed read must not leave an empty target behind.
  EXPECT_FALSE(plat::FileExists(Path("c.bin")));
}

// Since 7 is odd, i * 7 runs through all 256 byte values in each 256 steps, so every byte value is
// copied. The shorter old target must be replaced, not merged.
TEST_F(CfgFilesTest, CopyFileBytesKeepsEveryByte) {
  std::string data;
  for (int i = 0; i < 5000; ++i) data.push_back(static_cast<char>(i * 7));
  MakeFile("a.bin", data);
  MakeFile("b.bin", "old and longer than nothing");
  ASSERT_TRUE(CopyFileBytes(Path("a.bin"), Path("b.bin")).ok());
  std::string got;
  ASSERT_TRUE(plat::ReadWholeFile(Path("b.bin"), &got));
  EXPECT_EQ(got, data);
}

// Only the extension of the last name changes. A dot in a folder name is not taken, a trailing dot
// is replaced, and a name with no dot gets the extension appended.
TEST(ChangeExtTest, Table) {
  const struct {
    const char* path;
    const char* ext;
    const char* want;
  } cases[] = {
      {"3RDPARTY.DAT", ".BAK", "3RDPARTY.BAK"},
      {"C:\\KELV\\3RDPARTY.DAT", ".BAK", "C:\\KELV\\3RDPARTY.BAK"},
      {"/games/a.b/kelv", ".ini", "/games/a.b/kelv.ini"},
      {"dir.x\\name", ".y", "dir.x\\name.y"},
      {"a.tar.gz", ".zip", "a.tar.zip"},
      {"noext", ".txt", "noext.txt"},
      {"trailing.", ".txt", "trailing.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(ChangeExt(c.path, c.ext), c.want) << c.path;
}

}  // namespace
