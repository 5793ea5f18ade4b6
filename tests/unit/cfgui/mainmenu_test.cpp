#include "setup/cfgui/mainmenu.h"

#include <gtest/gtest.h>

#include "unit/cfgkit/cfgfixture.h"

namespace {

using MainMenuTest = TCfgFixture;

TEST_F(MainMenuTest, MenuScreen) {
  Type({"q"});
  MainMenu(game);
  std::vector<std::string> lines = Shown();
  std::string bar = " KELV 5.02 FP Setup - Main Menu";
  bar.append(79 - bar.size(), ' ');
  const std::vector<std::string> want = {
      bar,
      "",
      "  Game directory: " + game.dir,
      "",
      "  [1] Game options (kelv.ini)",
      "  [2] Tournament settings",
      "  [3] Player editor",
      "  [4] Edit weapons, armour, masters, monsters, dragon",
      "  [5] Game status",
      "  [O] Other Places (DOS IGMs, 3RDPARTY.DAT)",
      "  [E] LADY events (install forest, Inn, bank scripts)",
      "  [N] Node set-up: drop file type, COM port (NODE<n>.DAT)",
      "  [6] View today's log",
      "  [7] View yesterday's log",
      "  [8] Install help",
      "  [R] Reset the game (new game)",
      "  [Q] Quit",
      "",
      "  Choice: Q",
      "",
  };
  EXPECT_EQ(lines, want);
}

TEST_F(MainMenuTest, GameDirectoryLineShowsGamePrefixInDim) {
  game.settings.GamePrefix = "kv_";  // a file-name prefix: the folder stays the game's
  Type({"\033"});
  MainMenu(game);
  Flush();
  EXPECT_NE(io.Take().find("\033[0;1;30;40m  Game directory: " + game.dir + "\r\n"),
            std::string::npos);
}

TEST_F(MainMenuTest, OtherKeysRedrawAndEscapeLeaves) {
  Type({"x", "\r", "z", "\033"});
  MainMenu(game);
  EXPECT_EQ(CountOf(Screen(), "Main Menu"), 4u);
  EXPECT_TRUE(io.Drained());
}

TEST_F(MainMenuTest, ResetRowRunsTheAskingReset) {
  MakeFile("player.bin");
  Type({"r", "y", "y", " ", "q"});
  MainMenu(game);
  EXPECT_FALSE(plat::FileExists(Path("player.bin")));
  std::string s = Screen();
  EXPECT_NE(s.find("Choice: R\r\n"), std::string::npos);
  EXPECT_NE(s.find("  Game reset: 1 files removed."), std::string::npos);
  EXPECT_EQ(CountOf(s, "Main Menu"), 2u);
}

TEST_F(MainMenuTest, HangupEndsTheMenuWithEHangup) {
  Type({"r", "y"});
  EXPECT_THROW(MainMenu(game), EHangup);
}

}  // namespace

namespace {

using LayoutTest = TCfgFixture;

// Every screen the main menu reaches, page by page, fits a window of 80
// columns: no row is wider than 79, so none wraps or is cut.
TEST_F(LayoutTest, EveryScreenFitsEightyColumns) {
  MakeFile("lognow.kld", "Today\r\n");
  MakeFile("logold.kld", "Before\r\n");
  // A master and a weapon with names as long as their records allow.
  Type({"1", "+", "+", "q",                      // game options, three pages
        "2", "q", "q",                           // tournament, then its win stat question
        "3", "q",                                // player editor
        "4", "1", "q", "2", "q", "3", "q",       // weapons, armour, masters
        "4", "n", "n", "q", "5", "q", "q",       // monsters, the dragon
        "5", " ", "n", "q", "6", " ", "7", " ",  // status, nodes, logs
        "8", " ", "q"});                         // install help
  MainMenu(game);
  // Each clear-screen starts a screen; rows are as a terminal shows them.
  Flush();
  const std::string all = io.Take();
  size_t screens = 0;
  for (size_t start = 0; start < all.size();) {
    size_t end = all.find("\033[2J", start + 1);
    if (end == std::string::npos) end = all.size();
    for (const std::string& row : ScreenLines(all.substr(start, end - start))) {
      std::string shown = row;
      while (!shown.empty() && shown.back() == ' ') shown.pop_back();
      EXPECT_LE(shown.size(), 79u) << shown;
    }
    ++screens;
    start = end;
  }
  EXPECT_GE(screens, 20u);
  EXPECT_TRUE(io.Drained());
}

}  // namespace
