// The DOS prompt's preparations: the kelv.ini test, the drive folder with
// its link to the game folder, and DOSPROMP.CONF.
#include "server/srvtui/dosprompt.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "platform/fs.h"
#include "platform/launch.h"

namespace {

TEST(DosPrompt, KelvIniSaysTheGameRunsInDriveRoot) {
  struct {
    std::string ini;
    bool root;
  } cases[] = {
      {"[KELV]\r\nDOSGAMEDIR=C:\\\r\n", true},
      {"  DosGameDir = c:\\  \r\n", true},  // blanks and case do not matter
      {"D O S G A M E D I R\t=\tC : \\\n", true},
      {"DOSGAMEDIR=C:\\KELV\\\r\n", false},
      {"DOSGAMEDIR=C:\r\n", false},
      {"; DOSGAMEDIR=C:\\\r\n", false},
      {"OTHER=1\r\nDOSGAMEDIR=D:\\\r\nDOSGAMEDIR=C:\\", true},  // some line says so
      {"", false},
  };
  // The ini text is streamed on a failure so that the failing case can be told apart from the
  // others.
  for (const auto& c : cases) EXPECT_EQ(KelvIniRunsInDriveRoot(c.ini), c.root) << c.ini;
}

TEST(DosPrompt, ConfigurationFile) {
  // The pair is the host folder mounted as drive C and the DOS path of the game folder; each
  // appears verbatim in the MOUNT, CD and ECHO lines.
  std::vector<std::string> lines =
      SplitLines(DosPromptConf('A', {"/srv/nodes/ADOS/DOSC", "C:\\KELV\\"}));
  std::vector<std::string> expected = {
      "[sdl]",
      "autolock=false",
      "[dosbox]",
      "title=KELV Server - game A (DOS prompt)",
      "memsize=16",
      "[cpu]",
      "cycles=auto",
      "[autoexec]",
      "@ECHO OFF",
      "MOUNT C \"/srv/nodes/ADOS/DOSC\"",
      "C:",
      "CD C:\\KELV\\",
      "CLS",
      "ECHO KELV Server: game A's folder is C:\\KELV\\ here.",
      "ECHO.",
      "ECHO Unzip an IGM into a folder of its own in the game folder (in Windows,",
      "ECHO or here), then run its set-up program, e.g.  CD C:\\KELV\\VAULT  then  VAULTCFG",
      "ECHO Set IGMs up for: KELV folder C:\\KELV\\, COM1 with a FOSSIL driver, drop file in D:\\",
      "ECHO (KELV Server loads its FOSSIL driver for COM1 before each IGM).",
      "ECHO Type EXIT to close this window.",
      "ECHO.",
  };
  EXPECT_EQ(lines, expected);
  std::string text = DosPromptConf('B', {"x", "C:\\"});
  // Seven characters are "[sdl]" plus "\r\n", so this passes only if the first line ends in CR LF.
  EXPECT_EQ(text.substr(0, 7), "[sdl]\r\n") << "CR LF line ends";
  EXPECT_NE(text.find("ECHO KELV Server: game B's folder is C:\\ here.\r\n"), std::string::npos);
}

class DosMountTest : public testing::Test {
 protected:
  void SetUp() override {
    server_ = plat::MakeTempDir("kelv-dosmount");
    // With the separator ensured once, every later path is built by plain concatenation.
    if (server_.back() != plat::kPathSep) server_ += plat::kPathSep;
    game_ = server_ + "games" + plat::kPathSep + "A";
    ASSERT_TRUE(plat::CreateDirs(game_));
    ASSERT_TRUE(plat::WriteWholeFile(game_ + plat::kPathSep + "player.bin", "players"));
    drive_ = server_ + "nodes" + plat::kPathSep + "ADOS" + plat::kPathSep + "DOSC";
    link_ = drive_ + plat::kPathSep + "KELV";
  }
  void TearDown() override {
    plat::RemoveFolderLink(link_);  // the link first: the tree walk must not follow it
    plat::RemoveTree(server_);
  }

  std::string server_, game_, drive_, link_;
};

// A throwaway probe link first tests whether this system can make folder links, so a missing link
// feature is told apart from a fault in PrepareDosMount.
TEST_F(DosMountTest, TheGameFolderAppearsAsCKelv) {
  std::string probe = server_ + "probe", error;
  if (!plat::MakeFolderLink(probe, game_, &error)) {
    // Where no link can be made (Wine has no mklink /J), the game folder
    // itself is drive C, and nothing is said about it.
    TDosMount m = PrepareDosMount(server_, 'A', game_);
    EXPECT_EQ(m.Mount, game_);
    EXPECT_EQ(m.DosGameDir, "C:\\");
    // A backslash separator means Windows, where lacking junctions only skips the test; elsewhere
    // the fallback is checked and the test then fails.
    if (plat::kPathSep == '\\') GTEST_SKIP() << "this system makes no junctions: " << error;
    FAIL() << error;
  }
  plat::RemoveFolderLink(probe);
  // Once links work, the drive folder is mounted and the game folder is reached through it as
  // C:\KELV\.
  TDosMount m = PrepareDosMount(server_, 'A', game_);
  EXPECT_EQ(m.Mount, drive_);
  EXPECT_EQ(m.DosGameDir, "C:\\KELV\\");
  EXPECT_TRUE(plat::FileExists(link_ + plat::kPathSep + "player.bin"));

  // Again, after the link was pointed elsewhere: made afresh for this folder.
  std::string other = server_ + "elsewhere";
  plat::CreateDirs(other);
  ASSERT_TRUE(plat::RemoveFolderLink(link_));
  ASSERT_TRUE(plat::MakeFolderLink(link_, other, &error)) << error;
  // A link already aimed at another folder must be replaced and not reused; player.bin showing
  // through it proves it now points at game_.
  m = PrepareDosMount(server_, 'A', game_);
  EXPECT_EQ(m.DosGameDir, "C:\\KELV\\");
  EXPECT_TRUE(plat::FileExists(link_ + plat::kPathSep + "player.bin"));
  EXPECT_TRUE(plat::FileExists(game_ + plat::kPathSep + "player.bin")) << "the game is untouched";
}

// When KELV.INI says the game runs in the drive root, the game folder itself is mounted as C, and
// no KELV link is made under the drive folder.
TEST_F(DosMountTest, AGameThatRunsInDriveRootIsMountedItself) {
  ASSERT_TRUE(plat::WriteWholeFile(game_ + plat::kPathSep + "KELV.INI", "DOSGAMEDIR = c:\\\r\n"));
  TDosMount m = PrepareDosMount(server_, 'A', game_);
  EXPECT_EQ(m.Mount, game_);
  EXPECT_EQ(m.DosGameDir, "C:\\");
  EXPECT_FALSE(plat::DirExists(link_)) << "no link";
}

// A real folder already standing where the link goes keeps its files, and the game folder is still
// given as C:\KELV\.
TEST_F(DosMountTest, ARealFolderInThePlaceOfTheLinkKeepsItsContent) {
  ASSERT_TRUE(plat::CreateDirs(link_));
  ASSERT_TRUE(plat::WriteWholeFile(link_ + plat::kPathSep + "mine.txt", "keep me"));
  TDosMount m = PrepareDosMount(server_, 'A', game_);
  std::string content;
  EXPECT_TRUE(plat::ReadWholeFile(link_ + plat::kPathSep + "mine.txt", &content));
  EXPECT_EQ(content, "keep me");
  EXPECT_EQ(m.DosGameDir, "C:\\KELV\\");
}

}  // namespace
