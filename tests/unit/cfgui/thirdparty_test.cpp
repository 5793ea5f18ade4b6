// 3RDPARTY.DAT: entries among comments, adding and removing with the .BAK
// copy, and the Other Places screen over it.
#include "setup/cfgkit/thirdparty.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "setup/cfgkit/cfgfiles.h"
#include "setup/cfgui/dosprompt.h"
#include "setup/cfgui/otherplaces.h"
#include "unit/cfgkit/cfgfixture.h"

namespace {

// An entry is a command line followed by its name line. Comment and blank lines are skipped before
// a command but not before a name, so ";not a comment" is taken as a name. A last command with no
// name line after it is not an entry.
TEST(ThirdPartyParse, EntriesSkipCommentsBlanksAndAnUnfinishedLastCommand) {
  const std::vector<std::string> lines = {
      kIgmHeader1, kIgmHeader2, "", "C:\\KELV\\VAULT\\VAULT.EXE * C:\\KELV\\ 1", "`2The Vault",
      "; a comment", "  \t", "C:\\KELV\\BAR\\BAR.EXE *", ";not a comment: the name line",
      "C:\\KELV\\LAST.EXE *"};
  std::vector<TIgmEntry> e = FindIgmEntries(lines);
  ASSERT_EQ(e.size(), 2u);
  // line is the index of the command in the vector: two headers and a blank put the first command
  // at 3.
  EXPECT_EQ(e[0].line, 3u);
  EXPECT_EQ(e[0].name, "`2The Vault");
  EXPECT_EQ(e[1].command, "C:\\KELV\\BAR\\BAR.EXE *");
  EXPECT_EQ(e[1].name, ";not a comment: the name line");
  // A file holding just the two header lines has no entries.
  EXPECT_TRUE(FindIgmEntries({kIgmHeader1, kIgmHeader2}).empty());
}

class ThirdPartyFile : public TCfgFixture {};

// With no file present, the path uses the upper-case name. The saved file starts with both header
// lines, and every line ends in CRLF. There was no old file, so no .BAK is made.
TEST_F(ThirdPartyFile, AddToMissingFileWritesHeaderAndNoBackup) {
  const std::string path = ThirdPartyPath(game);
  EXPECT_EQ(path, game.dir + "3RDPARTY.DAT");
  std::vector<std::string> lines = LoadLines(path);
  AddIgmEntry(lines, "CMD *", "Name");
  EXPECT_TRUE(SaveIgmFile(lines, path).ok());
  std::string content;
  ASSERT_TRUE(plat::ReadWholeFile(path, &content));
  EXPECT_EQ(content, std::string(kIgmHeader1) + "\r\n" + kIgmHeader2 + "\r\nCMD *\r\nName\r\n");
  EXPECT_FALSE(plat::FileExists(game.dir + "3RDPARTY.BAK"));
}

// A lower-case file is rewritten under its own name, and its backup keeps the stem's case with an
// upper-case BAK extension. The lone LF before Gamma becomes CRLF in the new file, while the
// backup holds the old bytes exactly.
TEST_F(ThirdPartyFile, LowerCaseFileRemovedFromUnderItsOwnNameWithBackup) {
  const std::string before = "; mine\r\nA.EXE\r\nAlpha\r\n; keep me\r\nB.EXE\r\nBeta\r\nC.EXE\nGamma\r\n";
  MakeFile("3rdparty.dat", before);
  const std::string path = ThirdPartyPath(game);
  EXPECT_EQ(path, game.dir + "3rdparty.dat");
  std::vector<std::string> lines = LoadLines(path);
  std::vector<TIgmEntry> e = FindIgmEntries(lines);
  ASSERT_EQ(e.size(), 3u);
  ASSERT_TRUE(RemoveIgmEntry(lines, e[1]));
  EXPECT_TRUE(SaveIgmFile(lines, path).ok());
  std::string after, bak;
  ASSERT_TRUE(plat::ReadWholeFile(path, &after));
  EXPECT_EQ(after, "; mine\r\nA.EXE\r\nAlpha\r\n; keep me\r\nC.EXE\r\nGamma\r\n");
  ASSERT_TRUE(plat::ReadWholeFile(game.dir + "3rdparty.BAK", &bak));
  EXPECT_EQ(bak, before);
  std::vector<std::string> names = plat::ListFiles(dir_);
  std::sort(names.begin(), names.end());
  // Only the data file and its backup exist, so the save left no other file in the folder.
  EXPECT_EQ(names, (std::vector<std::string>{"3rdparty.BAK", "3rdparty.dat"}));
}

// The screen adds an entry, whose name is shown with its colour codes stripped as "The Vault",
// then removes it as number 1 with Y. The backup was taken at that last save, so it still holds
// the added entry.
TEST_F(ThirdPartyFile, ScreenAddsAndRemovesAnEntry) {
  MakeFile("3RDPARTY.DAT", std::string(kIgmHeader1) + "\r\n" + kIgmHeader2 + "\r\n");
  Type({"A", "C:\\KELV\\VAULT\\VAULT.EXE * C:\\KELV\\ 1\r", "`2The `0Vault\r", "R", "1\r", "Y",
        "Q"});
  OtherPlacesScreen(game);
  std::string s = Screen();
  EXPECT_NE(s.find("Other Places - DOS KELV IGMs (3RDPARTY.DAT)"), std::string::npos);
  EXPECT_NE(s.find("  (none)"), std::string::npos);
  EXPECT_NE(s.find("   1  The Vault\r\n      C:\\KELV\\VAULT\\VAULT.EXE * C:\\KELV\\ 1\r\n"),
            std::string::npos);
  EXPECT_NE(s.find("  Remove The Vault? (y/N) "), std::string::npos);
  EXPECT_NE(s.find("  Game folder: " + game.dir + "  (C:\\KELV\\ in DOSBox-X)"), std::string::npos);
  EXPECT_EQ(FindIgmEntries(LoadLines(game.dir + "3RDPARTY.DAT")).size(), 0u);
  EXPECT_EQ(FindIgmEntries(LoadLines(game.dir + "3RDPARTY.BAK")).size(), 1u);
}

// An empty command cancels the add. A command followed by an empty name cancels it too, and no
// file is created either time.
TEST_F(ThirdPartyFile, EmptyAnswersAddNothing) {
  Type({"A", "\r", "A", "CMD\r", "\r", "Q"});
  OtherPlacesScreen(game);
  EXPECT_FALSE(plat::FileExists(game.dir + "3RDPARTY.DAT"));
}

TEST(DosPromptConf, LinkedAndFallbackForms) {
  EXPECT_EQ(DosPromptConf("/d/KELVFP/DOSC", "/p/dosbox", true),
            (std::vector<std::string>{
                "[autoexec]", "MOUNT C \"/d/KELVFP/DOSC\"", "MOUNT E \"/p/dosbox\"", "C:",
                "CD \\KELV",
                "ECHO The game folder is C:\\KELV - run IGM set-up programs here.  Type EXIT to "
                "close."}));
  std::vector<std::string> plain = DosPromptConf("/games/a", "/p/dosbox", false);
  ASSERT_EQ(plain.size(), 5u);
  EXPECT_EQ(plain[1], "MOUNT C \"/games/a\"");
  EXPECT_EQ(plain[4],
            "ECHO The game folder is C:\\ - run IGM set-up programs here.  Type EXIT to close.");
}

}  // namespace
