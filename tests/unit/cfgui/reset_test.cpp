/*
 * Tests for the reset: DeleteGameFiles on its own, then ResetGame through its two confirmations.
 * The fixture creates a list of files a reset removes, in mixed letter case, plus near-miss names
 * it keeps. Sorted directory listings are then compared with the kept list. DeleteGameFiles
 * returns how many files it removed, and ResetGame prints that count after two yes answers. With
 * GamePrefix set, the reset works inside that subfolder.
 */
#include "setup/cfgui/reset.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "setup/kelvrec/gamefiles.h"
#include "unit/cfgkit/cfgfixture.h"

namespace {

// Each name in kept_ sits close to a removed pattern (mail1.txt, email.kld, players.bin,
// war3.dat), so a pattern that matched too loosely would remove one of them.
class ResetTest : public TCfgFixture {
 protected:
  // Files a reset removes, in assorted letter cases, and files it keeps.
  const std::vector<std::string> gone_ = {"player.bin", "STATE.BIN",  "mail1.kld",   "mail12.kld",
                                          "Quote3.kld", "msg.kld",    "out9.kld",    "lognow.kld",
                                          "LOGOLD.KLD", "bar.kld",    "darkbar.kld", "garden.kld",
                                          "dirt.kld",   "scores.kld", "temp",        "TEMP1.TXT",
                                          "nodeon.2",   "war3.bin",   "mess.bin",    "node1.lock"};
  const std::vector<std::string> kept_ = {
      "kelv.ini",   "weapon.bin",   "armour.bin",  "trainers.bin", "lenemy.bin",
      "dragon.bin", "3RDPARTY.DAT", "NODE1.DAT",   "ladyevnt.dat", "KELV.LDY",
      "mail1.txt",  "email.kld",    "players.bin", "war3.dat"};

  // Creates every removed and every kept file, plus a folder whose name looks like a temp file.
  void MakeGameFiles() {
    for (const std::string& n : gone_) MakeFile(n);
    for (const std::string& n : kept_) MakeFile(n);
    ASSERT_TRUE(plat::CreateDirs(Path("temp.d")));  // a folder is never deleted
  }
  // Sorting makes the comparison with Kept independent of the order in which the folder is listed.
  std::vector<std::string> Remaining() {
    std::vector<std::string> names = plat::ListFiles(dir_);
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> Kept() {
    std::vector<std::string> names = kept_;
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The count returned equals the number of removed names. A second run finds nothing left to remove
// and returns 0.
TEST_F(ResetTest, DeletesExactlyThePatterns) {
  MakeGameFiles();
  EXPECT_EQ(DeleteGameFiles(game.dir), static_cast<int>(gone_.size()));
  EXPECT_EQ(Remaining(), Kept());
  EXPECT_TRUE(plat::DirExists(Path("temp.d")));
  EXPECT_EQ(DeleteGameFiles(game.dir), 0);
}

// Mail files with one- and two-digit numbers and a war file are each counted once: 3 in all.
TEST_F(ResetTest, CountsMailAndWarFiles) {
  MakeFile("mail1.kld");
  MakeFile("mail12.kld");
  MakeFile("war3.bin");
  EXPECT_EQ(DeleteGameFiles(game.dir), 3);
}

// A folder named like a mail file is neither removed nor counted, and the file inside it survives,
// so the count is 1 for bar.kld alone.
TEST_F(ResetTest, FoldersWithMatchingNamesStay) {
  MakeFile("bar.kld");
  ASSERT_TRUE(plat::CreateDirs(Path("mail5.kld")));
  MakeFile("mail5.kld/x");
  EXPECT_EQ(DeleteGameFiles(game.dir), 1);
  EXPECT_TRUE(plat::FileExists(Path("mail5.kld/x")));
}

// Two ways to refuse: n at the first question, or y and then Enter at the second, where Enter
// takes the default No. After either one, all created files remain.
TEST_F(ResetTest, AskingFormNoLeavesEverything) {
  MakeGameFiles();
  for (const auto& answers : std::vector<std::vector<std::string>>{{"n"}, {"y", "\r"}}) {
    Type(answers);
    ResetGame(game, true);
    EXPECT_EQ(Remaining().size(), gone_.size() + kept_.size());
  }
  std::string s = Screen();
  EXPECT_NE(s.find(" KELV 5.02 FP Setup - Reset Game"), std::string::npos);
  EXPECT_NE(s.find("  This starts a brand new game: every player, all mail, the daily log, the\r\n"
                   "  bar and garden talk, the dirt and the game state are deleted.\r\n"
                   "  kelv.ini and the item/monster tables are kept.\r\n\r\n"
                   "  Game directory: " +
                   game.dir +
                   "\r\n\r\n"
                   "  Really reset the game? (y/N) No\r\n"),
            std::string::npos)
      << s;
  EXPECT_NE(s.find("  Really reset the game? (y/N) Yes\r\n"
                   "  Are you sure?  This cannot be undone. (y/N) No\r\n"),
            std::string::npos);
  // Neither refusal reached the deletion, so no result line was printed.
  EXPECT_EQ(s.find("Game reset:"), std::string::npos);
}

// The state file is held open by ReadState when the reset runs, and it must still be removed. A
// capital Y counts as yes.
TEST_F(ResetTest, AskingFormYesYesDeletesAndCounts) {
  MakeGameFiles();
  // The game files are open (and a player record locked) when the reset runs.
  ReadState(game);
  Type({"y", "Y", " "});
  ResetGame(game, true);
  EXPECT_EQ(Remaining(), Kept());
  std::string s = Screen();
  EXPECT_NE(s.find("(y/N) Yes\r\n\r\n  Game reset: " + std::to_string(gone_.size()) +
                   " files removed.\r\n\r\n  Press any key..."),
            std::string::npos)
      << s;
  // The space after the result line was read, so the screen waited for a key before returning.
  EXPECT_TRUE(io.Drained());
  // The state file is opened again on its next use.
  ReadState(game);
  EXPECT_TRUE(plat::FileExists(Path("state.bin")));
}

// With GamePrefix "data", only data/player.bin is removed and the one in the base directory stays.
// The directory shown includes the prefix and a trailing separator.
TEST_F(ResetTest, FolderFollowsGamePrefix) {
  ASSERT_TRUE(plat::CreateDirs(Path("data")));
  game.settings.GamePrefix = "data";
  MakeFile("player.bin");
  MakeFile("data/player.bin");
  Type({"y", "y", " "});
  ResetGame(game, true);
  EXPECT_TRUE(plat::FileExists(Path("player.bin")));
  EXPECT_FALSE(plat::FileExists(Path("data/player.bin")));
  EXPECT_NE(Screen().find("Game directory: " + game.dir + "data" + plat::kPathSep),
            std::string::npos);
}

}  // namespace
