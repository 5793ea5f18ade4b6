// The log viewer, the game status screen and the install help.
#include <gtest/gtest.h>

#include "platform/sysnames.h"

#include "setup/cfgui/gamestatus.h"
#include "setup/cfgui/installhelp.h"
#include "setup/cfgui/logview.h"
#include "setup/cfgui/mainmenu.h"
#include "setup/kelvrec/playerrec.h"
#include "setup/kelvrec/staterec.h"
#include "unit/cfgkit/cfgfixture.h"

namespace {

using InfoScreensTest = TCfgFixture;

std::string LogOf(int lines) {
  std::string log;
  for (int i = 1; i <= lines; ++i)
    log += "`2Line `" + std::to_string(i % 10) + std::to_string(i) + "\r\n";
  return log;
}

TEST_F(InfoScreensTest, LogOf45LinesStopsTwiceThenPauses) {
  MakeFile("lognow.kld", LogOf(45));
  Type({" ", "x", " "});
  ViewLog(game, "lognow.kld");
  std::string s = Screen();
  std::string want = "\r\n\r\n";
  for (int i = 1; i <= 45; ++i) {
    want += "Line " + std::to_string(i) + "\r\n";
    if (i % 20 == 0) want += "  -- more (Q to stop) --\r\n";
  }
  want += "\r\n  Press any key...";
  std::string bar = " KELV 5.02 FP Setup - Log: lognow.kld";
  // The title bar is padded with spaces to 79 columns.
  bar.append(79 - bar.size(), ' ');
  EXPECT_EQ(s, bar + want);
  // Drained confirms every typed key was read, so no prompt was skipped or added.
  EXPECT_TRUE(io.Drained());
}

TEST_F(InfoScreensTest, QAtTheFirstPromptEndsAtOnce) {
  MakeFile("lognow.kld", LogOf(45));
  // Q at the first more prompt ends at once, with no final pause, so the screen ends on the
  // prompt's line break.
  Type({"q"});
  ViewLog(game, "lognow.kld");
  std::string s = Screen();
  EXPECT_NE(s.find("Line 20\r\n  -- more (Q to stop) --\r\n"), std::string::npos) << s;
  EXPECT_EQ(s.find("Line 21"), std::string::npos);
  EXPECT_EQ(s.find("Press any key"), std::string::npos);
  EXPECT_EQ(s.substr(s.size() - 2), "\r\n");
  EXPECT_TRUE(io.Drained());
}

// A missing log shows a placeholder. Once GamePrefix names a folder, the log is looked up there,
// and the upper-case file on disk is still found for the lower-case name.
TEST_F(InfoScreensTest, MissingLogAndYesterdaysLogUnderGamePrefix) {
  Type({" "});
  ViewLog(game, "logold.kld");
  std::string s = Screen();
  EXPECT_NE(s.find("Log: logold.kld"), std::string::npos);
  EXPECT_NE(s.find("  (no log yet)\r\n\r\n  Press any key..."), std::string::npos) << s;

  ASSERT_TRUE(plat::CreateDirs(Path("data")));
  game.settings.GamePrefix = "data";
  MakeFile("data/LOGOLD.KLD", "Yesterday\r\n");
  Type({" "});
  ViewLog(game, "logold.kld");
  s = Screen();
  EXPECT_NE(s.find("Yesterday\r\n\r\n  Press any key..."), std::string::npos) << s;
  EXPECT_EQ(s.find("no log yet"), std::string::npos);
}

// Showing the status with no state.bin or player.bin must not create either file; the screen shows
// the values below instead.
TEST_F(InfoScreensTest, StatusWithoutGameFilesCreatesNone) {
  Type({" "});
  ShowGameStatus(game);
  EXPECT_TRUE(plat::ListFiles(dir_).empty()) << "neither state.bin nor player.bin appears";
  std::vector<std::string> lines = Shown();
  std::string bar = " KELV 5.02 FP Setup - Game Status";
  bar.append(79 - bar.size(), ' ');
  const std::vector<std::string> want = {
      bar,
      "",
      "  Game directory      " + game.dir,
      "  Days running        0",
      "  Players             0 (0 records)",
      "  Latest hero         Master Halvard",
      "  Lost forest gold    100",
      "",
      "  Press any key...",
  };
  EXPECT_EQ(lines, want);
}

// Four records, two of them named "X", count as 2 players out of 4 records.
TEST_F(InfoScreensTest, StatusCountsPlayersAndShowsState) {
  std::string players;
  for (const char* name : {"Ann", "X", "Bob", "X"}) {
    TPlayerRec p;
    p.name = name;
    players += EncodePlayerRec(p);
  }
  MakeFile("player.bin", players);
  TStateRec st;
  st.daysRunning = 42;
  st.latestHero = "`4Ann";
  // wonBy 0 names record 0 and is shown as a win; the default state used in the empty-file test
  // shows no win line.
  st.wonBy = 0;
  st.linnetMarriedTo = 2;
  st.lostGold = 5000;
  const std::string state = EncodeStateRec(st);
  MakeFile("state.bin", state);
  Type({" "});
  ShowGameStatus(game);
  // Flush and Take give the raw bytes, colour sequences included, for the colour check; PlainText
  // strips those sequences for the text check.
  Flush();
  const std::string bytes = io.Take();
  const std::string s = PlainText(bytes);
  EXPECT_NE(s.find("  Days running        42\r\n"
                   "  Players             2 (4 records)\r\n"
                   "  Latest hero         Ann\r\n"
                   "  Game WON by record  0  (reset to play again)\r\n"
                   "  Linnet married to   record 2\r\n"
                   "  Lost forest gold    5000\r\n"),
            std::string::npos)
      << s;
  // odanMarriedTo is left at its default, so no Odan line appears; only the Linnet line does.
  EXPECT_EQ(s.find("Odan married"), std::string::npos);
  EXPECT_NE(bytes.find("\033[0;1;33;40m  Game WON by record"), std::string::npos)
      << "the win in colour 14";
  // state.bin must keep the same bytes, because the status screen only reads it.
  std::string after;
  ASSERT_TRUE(plat::ReadWholeFile(Path("state.bin"), &after));
  EXPECT_EQ(after, state);
}

// An empty player.bin counts as 0 records, and a set odanMarriedTo gets its own line.
TEST_F(InfoScreensTest, StatusWithEmptyPlayerFile) {
  MakeFile("player.bin", "");
  TStateRec st;
  st.odanMarriedTo = 7;
  MakeFile("state.bin", EncodeStateRec(st));
  Type({" "});
  ShowGameStatus(game);
  std::string s = Screen();
  EXPECT_NE(s.find("  Players             0 (0 records)\r\n"), std::string::npos);
  EXPECT_NE(s.find("  Odan married to     record 7\r\n"), std::string::npos);
  EXPECT_EQ(s.find("Game WON"), std::string::npos);
}

// The install help for the game folder `d`, as the build's own system has it.
std::vector<std::string> InstallHelpFor(const std::string& d, bool shortDir) {
  // The expected text follows the build: Windows has kelv.exe, its own title and an extra
  // local-play hint.
  const bool windows = plat::WindowsBuild();
  const std::string game = windows ? "kelv.exe" : "kelv";
  std::string bar = windows ? " KELV 5.02 FP Setup - Installing on a Windows BBS (DOOR32.SYS)"
                            : " KELV 5.02 FP Setup - Installing on a BBS (DOOR32.SYS)";
  bar.append(79 - bar.size(), ' ');
  std::vector<std::string> want = {
      bar,
      "",
      "  Synchronet: SCFG > External Programs > Online Programs (Doors), add:",
      "",
      "    Name                       KELV - Kelvmoor"};
  // A folder or command too long for its row goes on a row of its own, whole.
  auto labelled = [&](const std::string& label, const std::string& value) {
    // The label is 31 columns wide. For the long folder (46 characters) the Start-up row fits
    // (77), but the Command Line row needs 31 + 46 + 16 = 93 on other builds, so it splits. A
    // split puts the value on its own row, indented six spaces.
    if (label.size() + value.size() <= 79) {
      want.push_back(label + value);
    } else {
      EXPECT_FALSE(shortDir) << label;
      want.push_back(label);
      want.push_back("      " + value);
    }
  };
  labelled("    Start-up Directory         ", d);
  labelled("    Command Line               ", d + game + " -d %n -r %r");
  for (const char* line : {"    Multiple Concurrent Users  Yes", "    Native Executable          Yes",
                           "    I/O Method                 Socket  (older versions: Intercept I/O No)",
                           "    BBS Drop File Type         Mystic DOOR32.SYS",
                           "    Place Drop File In         Node Directory", "",
                           "  Mystic: a menu item with command D3 (Exec DOOR32 door), data:"})
    want.push_back(line);
  want.push_back("    " + d + game + " -d %P");
  want.push_back("");
  want.push_back("  Other BBS software: run \"" + game + " -d <path of DOOR32.SYS>\"; the game uses");
  want.push_back(windows ? "  the caller's socket from it.  Local play: \"kelv -l -u <name>\"."
                         : "  the caller's socket from it.");
  want.push_back("  (Not needed with KELV Server, which runs the game itself.)");
  want.push_back("  IGMs: O (Other Places) > D opens DOSBox-X at C:\\KELV to set them up");
  want.push_back(windows ? "  (DOSPROMPT.BAT does the same).  WINDOWS.TXT has the details."
                         : "  (DOSPROMPT.BAT does the same).  The README has the details.");
  want.push_back("");
  want.push_back("  Press any key...");
  return want;
}

TEST_F(InfoScreensTest, InstallHelpNamesTheGameFolder) {
  const std::string saved = game.dir;
  for (const std::string& d : {std::string("C:\\BBS\\KELV\\"),
                               std::string("/srv/bbs/doors/a-folder/for-the-game/kelvmoor/")}) {
    SCOPED_TRACE(d);
    game.dir = d;
    Type({" "});
    ShowInstallHelp(game);
    const std::vector<std::string> lines = Shown();
    // A folder under 20 characters must never need a split row.
    EXPECT_EQ(lines, InstallHelpFor(d, d.size() < 20));
    // Every row, split or not, stays within 79 columns.
    for (const std::string& line : lines) EXPECT_LE(line.size(), 79u) << line;
  }
  // The fixture's folder is put back after the loop.
  game.dir = saved;
}

TEST_F(InfoScreensTest, InstallHelpColours) {
  Type({" "});
  ShowInstallHelp(game);
  Flush();
  const std::string bytes = io.Take();
  // The colour in force where a text starts: the last colour sequence before it.
  auto colourAt = [&](const std::string& text) {
    // Finds the text, then the last "\033[0" before it, and returns that sequence up to and
    // including its closing "m".
    size_t at = bytes.find(text);
    if (at == std::string::npos) return std::string("(missing)");
    size_t esc = bytes.rfind("\033[0", at);
    return bytes.substr(esc, bytes.find('m', esc) + 1 - esc);
  };
  // Setting rows are expected in bright cyan, and the explaining prose in grey.
  const std::string cyan = "\033[0;1;36;40m", grey = "\033[0;37;40m";
  EXPECT_EQ(colourAt("  Synchronet: SCFG"), grey);
  EXPECT_EQ(colourAt("    Name                       KELV"), cyan);
  EXPECT_EQ(colourAt("    Place Drop File In"), cyan);
  EXPECT_EQ(colourAt("  Mystic: a menu item"), grey);
  // ProgramSuffix adds the build's program suffix, so this finds the Mystic command row on either
  // system.
  EXPECT_EQ(colourAt(game.dir + "kelv" + plat::ProgramSuffix() + " -d %P"), cyan);
  EXPECT_EQ(colourAt("  Other BBS software"), grey);
  EXPECT_EQ(colourAt("  (DOSPROMPT.BAT"), grey);
}

TEST_F(InfoScreensTest, MainMenuRowsReachTheirScreens) {
  MakeFile("lognow.kld", "Today\r\n");
  MakeFile("logold.kld", "Before\r\n");
  // Keys open row 4 (left with q), 5 (space), N (q), 6, 7 and 8 (space each), then quit.
  Type({"4", "q", "5", " ", "n", "q", "6", " ", "7", " ", "8", " ", "q"});
  MainMenu(game);
  std::string s = Screen();
  for (const char* title : {"Edit Game Tables", "Game Status", "Node Set-up (NODE<n>.DAT)",
                            "Log: lognow.kld", "Log: logold.kld", "Installing on a"}) {
    EXPECT_EQ(CountOf(s, " KELV 5.02 FP Setup - " + std::string(title)), 1u) << title;
  }
  EXPECT_NE(s.find("Today\r\n"), std::string::npos);
  EXPECT_NE(s.find("Before\r\n"), std::string::npos);
  // The menu is drawn once at the start and again after each of the six screens: 7 times.
  EXPECT_EQ(CountOf(s, "Main Menu"), 7u);
  EXPECT_TRUE(io.Drained());
}

}  // namespace
