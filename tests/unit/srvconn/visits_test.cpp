// Game folders filled from the template, and the DOOR32.SYS drop file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "server/srvconn/dropfile.h"
#include "server/srvconn/gamedir.h"
#include "server/srvutil/log.h"
#include "server/srvutil/settings.h"

namespace {

// Each test gets a fresh temporary server folder. The global ServerDir points into it, along with
// a template folder and game A's folder, so nothing leaks between tests or into a real
// installation.
class GameFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = plat::MakeTempDir("kelvvisit");
    ASSERT_FALSE(dir_.empty());
    // ServerDir is a global read by the code under test, such as NodeDir and the "games" path. It
    // must end with the separator because the tests append names to it directly.
    ServerDir = dir_ + plat::kPathSep;
    template_ = ServerDir + "template" + plat::kPathSep;
    game_.Letter = 'A';
    // Ends with a separator so that file names can be appended directly, as in game_.Dir +
    // "a.txt".
    game_.Dir = ServerDir + "games" + plat::kPathSep + "A" + plat::kPathSep;
    SetConsoleEcho(false);
    // Clears the log so that LogSince(0) in a test sees only the lines that test produced.
    ResetLogForTests();
  }
  void TearDown() override { plat::RemoveTree(dir_); }

  // Creates the parent folders first, taking everything before the last slash or backslash. An
  // ASSERT inside a helper returns only from the helper, so a failed write is reported but the
  // test goes on.
  void Write(const std::string& path, const std::string& bytes) {
    size_t cut = path.find_last_of("/\\");
    ASSERT_TRUE(plat::CreateDirs(path.substr(0, cut)));
    ASSERT_TRUE(plat::WriteWholeFile(path, bytes));
  }
  // Uses EXPECT rather than ASSERT so that a missing file is reported with its path, and the
  // caller then compares an empty string.
  std::string Read(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(plat::ReadWholeFile(path, &bytes)) << path;
    return bytes;
  }
  static std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  }

  std::string dir_;
  TGameCfg game_;
  std::string template_;
};

// A file in the game folder is never overwritten, even when the template has a newer copy. Every
// plain template file, dot files included, is copied byte for byte. Sub-folders are not copied, so
// the listing holds exactly the three top-level names. The listing is sorted first because
// ListFiles promises no order.
TEST_F(GameFilesTest, CopiesOnlyMissingFilesAndNoSubFolders) {
  // Binary bytes, a CR LF and a NUL survive the copy unchanged.
  const std::string data("\x00\x01\xff\r\nplayers", 12);
  Write(template_ + "a.txt", "template a");
  Write(template_ + "b.dat", data);
  Write(template_ + ".hidden", "dot file");
  Write(template_ + "sub" + plat::kPathSep + "c.txt", "in a sub-folder");
  Write(game_.Dir + "a.txt", "the game's own a");

  // The game folder does not exist yet. FillGameDir creates it, copies b.dat and .hidden, and
  // leaves the game's own a.txt alone.
  EXPECT_TRUE(FillGameDir(template_, game_));
  EXPECT_EQ(Read(game_.Dir + "a.txt"), "the game's own a");
  EXPECT_EQ(Read(game_.Dir + "b.dat"), data);
  EXPECT_EQ(Read(game_.Dir + ".hidden"), "dot file");
  EXPECT_FALSE(plat::DirExists(game_.Dir + "sub"));
  EXPECT_EQ(Sorted(plat::ListFiles(game_.Dir)),
            (std::vector<std::string>{".hidden", "a.txt", "b.dat"}));

  // A second fill changes nothing, even after the game changed a copied file.
  Write(game_.Dir + "b.dat", "changed by the game");
  EXPECT_TRUE(FillGameDir(template_, game_));
  EXPECT_EQ(Read(game_.Dir + "b.dat"), "changed by the game");
}

// With no template folder at all, filling still succeeds and leaves an empty game folder.
TEST_F(GameFilesTest, MissingTemplateStillMakesTheGameFolder) {
  ASSERT_FALSE(plat::DirExists(template_));
  EXPECT_TRUE(FillGameDir(template_, game_));
  EXPECT_TRUE(plat::DirExists(game_.Dir));
  EXPECT_TRUE(plat::ListFiles(game_.Dir).empty());
}

// The presence check ignores case. KELV.INI in the game folder counts as kelv.ini, so no second
// file is added and the sysop's content stays.
TEST_F(GameFilesTest, NameInAnotherCaseCountsAsPresent) {
  Write(template_ + "kelv.ini", "template settings");
  Write(game_.Dir + "KELV.INI", "the sysop's settings");
  EXPECT_TRUE(FillGameDir(template_, game_));
  EXPECT_EQ(plat::ListFiles(game_.Dir), std::vector<std::string>{"KELV.INI"});
  EXPECT_EQ(Read(game_.Dir + "KELV.INI"), "the sysop's settings");
}

// A plain file named "games" stands where the folder should be, so creating games/A fails.
// FillGameDir returns false and logs exactly one line naming the folder it could not create.
TEST_F(GameFilesTest, FolderThatCannotBeMadeIsAFailureWithALogLine) {
  Write(template_ + "a.txt", "a");
  Write(ServerDir + "games", "a file where the folder should be");
  EXPECT_FALSE(FillGameDir(template_, game_));
  int64_t next = 0;
  std::vector<std::string> lines = LogSince(0, &next);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("unable to create " + game_.Dir), std::string::npos) << lines[0];
}

struct TDropCase {
  const char* what;
  TDropInfo info;
  const char* bytes;
};

// Each expected text follows the DOOR32.SYS layout: "0", "0", "38400", the board name, the number,
// the name, the handle, then 10 or 255 depending on the bool, the minutes, 1 or 0 for the second
// bool, and the node. Every line ends in CR LF. In the last case each CR and LF inside a value
// becomes a space, so "Evil\r\nBoard" turns into "Evil  Board". The handle is cut at the first
// '@', giving "Eve  255".
TEST(Door32Text, ElevenCrLfLinesInOrder) {
  const TDropCase cases[] = {
      {"telnet player with ANSI",
       {"KELV Test", 7, "Bob", false, 60, true, 1},
       "0\r\n0\r\n38400\r\nKELV Test\r\n7\r\nBob\r\nBob\r\n10\r\n60\r\n1\r\n1\r\n"},
      {"sysop on a plain terminal",
       {"Board", 1, "Sysop", true, 5, false, 20},
       "0\r\n0\r\n38400\r\nBoard\r\n1\r\nSysop\r\nSysop\r\n255\r\n5\r\n0\r\n20\r\n"},
      {"BBS player: the handle stops at the first at sign",
       {"KELV Test", 42, "Bob@FOO", false, 30, true, 250},
       "0\r\n0\r\n38400\r\nKELV Test\r\n42\r\nBob@FOO\r\nBob\r\n10\r\n30\r\n1\r\n250\r\n"},
      {"control bytes in a value cannot add lines",
       {"Evil\r\nBoard", 3, "Eve\r\n255@X", false, 60, true, 2},
       "0\r\n0\r\n38400\r\nEvil  Board\r\n3\r\nEve  255@X\r\nEve  255\r\n10\r\n60\r\n1\r\n2\r\n"},
  };
  for (const TDropCase& c : cases) EXPECT_EQ(Door32Text(c.info), c.bytes) << c.what;
}

TEST_F(GameFilesTest, DropFileGoesIntoTheNodeFolderAndReplacesAnOlderOne) {
  // NodeDir joins ServerDir, "nodes", the letter and the number, with a trailing separator. For
  // 'C' and 12 that is .../nodes/C12/.
  const std::string nodeDir = NodeDir('C', 12);
  const std::string sep(1, plat::kPathSep);
  EXPECT_EQ(nodeDir, ServerDir + "nodes" + sep + "C12" + sep);

  // An older, longer file is replaced whole: no old bytes at its end.
  Write(nodeDir + "DOOR32.SYS", std::string(500, 'x'));
  TDropInfo info{"KELV Test", 9, "Carol", false, 60, true, 12};
  std::string path;
  // The 500-byte old file must come back as exactly Door32Text(info), which proves the write
  // truncates instead of overwriting in place. The path out-parameter gets the full path.
  const TResult written = WriteDropFile(nodeDir, info, &path);
  EXPECT_TRUE(written.ok()) << written.message;
  EXPECT_EQ(path, plat::FullPath(nodeDir + "DOOR32.SYS"));
  EXPECT_EQ(Read(path), Door32Text(info));

  // Parents that are missing are made; one that is a file is an error that
  // names the folder and the system's cause.
  std::string other;
  EXPECT_TRUE(WriteDropFile(NodeDir('D', 1), info, &other).ok());
  EXPECT_EQ(other, plat::FullPath(NodeDir('D', 1) + "DOOR32.SYS"));
  Write(ServerDir + "blocked", "a file");
  // "blocked" is a file, so the folder blocked/D1/ cannot be made. The result is kWrite, and the
  // message starts with "unable to create <folder>: " followed by a non-empty system cause. The
  // path out-parameter stays empty.
  const std::string bad = ServerDir + "blocked" + sep + "D1" + sep;
  std::string none;
  const TResult refused = WriteDropFile(bad, info, &none);
  EXPECT_EQ(refused.code, EFailure::kWrite);
  EXPECT_EQ(refused.message.rfind("unable to create " + bad + ": ", 0), 0u) << refused.message;
  EXPECT_GT(refused.message.size(), ("unable to create " + bad + ": ").size()) << refused.message;
  EXPECT_EQ(none, "");
}

}  // namespace
