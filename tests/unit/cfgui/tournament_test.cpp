/*
 * Tests the tournament settings editor: the field table that TournamentFields builds over a
 * TSettings, and TournamentScreen, which shows a numbered field list and then, after Q, a win-stat
 * screen where W steps the win stat. Keys are queued with Type before the screen runs, and the
 * output is read back through Shown or Screen. The tests also check when kelv.ini is written: a
 * run with no change leaves the file as it was, or absent, while a change made in any round of the
 * lists is saved.
 */
#include "setup/cfgui/tournament.h"

#include <gtest/gtest.h>

#include "setup/cfgkit/screens.h"
#include "setup/kelvrec/gamefiles.h"
#include "unit/cfgkit/cfgfixture.h"

namespace {

class TournamentTest : public TCfgFixture {
 protected:
  // Returns the bytes of kelv.ini from the fixture's directory, so a test can compare them
  // exactly, line ends included.
  std::string Ini() const {
    std::string data;
    plat::ReadWholeFile(Path("kelv.ini"), &data);
    return data;
  }
};

TEST_F(TournamentTest, FieldsAndRanges) {
  TSettings s;
  TFields f = TournamentFields(s);
  const struct {
    const char* label;
    int kind;
    int64_t max;
  } want[] = {
      {"Tournament enabled", kFieldFlag, 0},
      {"Days (0 = first to the goals)", kFieldNumber, 3650},
      {"Goal: experience", kFieldNumber, 2000000000},
      {"Goal: dragon kills", kFieldNumber, 32000},
      {"Goal: player kills", kFieldNumber, 32000},
      {"Goal: level", kFieldNumber, 12},
      {"Goal: lays", kFieldNumber, 32000},
  };
  ASSERT_EQ(f.size(), 7u);
  for (size_t i = 0; i < f.size(); ++i) {
    EXPECT_EQ(f[i].label, want[i].label);
    EXPECT_EQ(f[i].kind, want[i].kind) << want[i].label;
    // Every field has a minimum of 0, the flag included, and the flag's maximum is 0 as well.
    EXPECT_EQ(f[i].min, 0) << want[i].label;
    EXPECT_EQ(f[i].max, want[i].max) << want[i].label;
  }
  // Each goal edits its own key.
  int64_t* const goals[] = {&s.Days,        &s.Experience, &s.DragonKills,
                            &s.PlayerKills, &s.Level,      &s.Lays};
  // Fields 1 to 6 point straight at the settings members, so editing a field writes the member
  // itself; field 0 points at the flag.
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(std::get<int64_t*>(f[i + 1].value), goals[i]);
  EXPECT_EQ(std::get<bool*>(f[0].value), &s.Enabled);
}

TEST_F(TournamentTest, ScreensAndLeavingWithoutChange) {
  ASSERT_TRUE(
      plat::WriteWholeFile(Path("kelv.ini"), "; mine\r\n[tournament]\r\nwinstat=level\r\n"));
  LoadGameSettings(Path("kelv.ini"), game.settings);
  // The first Q leaves the field list and the second Q leaves the win-stat screen.
  Type({"q", "q"});
  TournamentScreen(game);
  std::vector<std::string> lines = Shown();
  std::string bar = " KELV 5.02 FP Setup - Tournament win stat";
  // The title bar is padded with blanks to 79 columns.
  bar.append(79 - bar.size(), ' ');
  const std::vector<std::string> want = {
      bar,
      "",
      "  Rank a days-mode tournament by: Level",
      "",
      "  [W] Change win stat",
      "  [Q] Done",
      "",
      "  Choice: Q",
      "",
  };
  EXPECT_EQ(lines, want);
  // Nothing was changed, so the file keeps its comment line and its lower-case value byte for
  // byte.
  EXPECT_EQ(Ini(), "; mine\r\n[tournament]\r\nwinstat=level\r\n");
}

TEST_F(TournamentTest, FieldListTitleAndFootnote) {
  Type({"\r", "\033"});
  TournamentScreen(game);
  std::string s = Screen();
  EXPECT_NE(s.find(" KELV 5.02 FP Setup - Tournament  (winner by: XP)"), std::string::npos);
  // The label is padded with 16 blanks before its value, which starts as No.
  EXPECT_NE(s.find("  [1] Tournament enabled" + std::string(16, ' ') + "No\r\n"),
            std::string::npos);
  EXPECT_NE(s.find("  [7] Goal: lays"), std::string::npos);
  EXPECT_NE(s.find("  In days mode the winner is ranked by the win stat (W on the next screen).\r\n"),
            std::string::npos);
  // Enter and Escape change nothing, so no kelv.ini is created.
  EXPECT_FALSE(plat::FileExists(Path("kelv.ini")));
}

TEST_F(TournamentTest, FiveTimesWGoesRoundAndStillSaves) {
  std::vector<std::string> keys;
  // In each round Q leaves the field list, W steps the win stat, and the list is shown again; five
  // steps bring XP back round to XP.
  for (int i = 0; i < 5; ++i) keys.insert(keys.end(), {"q", "w"});
  keys.insert(keys.end(), {"q", "q", " "});
  Type(keys);
  TournamentScreen(game);
  EXPECT_EQ(game.settings.WinStat, 0);
  EXPECT_EQ(Ini(), GameSettingsText(TSettings())) << "written although back at XP";
  std::string s = Screen();
  size_t at = 0;
  // Each title is searched for from just past the previous hit, so the titles must appear in this
  // order.
  for (const char* name : {"XP", "DragonKills", "PlayerKills", "Level", "Lays", "XP"}) {
    at = s.find(std::string("(winner by: ") + name + ")", at);
    ASSERT_NE(at, std::string::npos) << name;
    ++at;
  }
  EXPECT_NE(s.find("  Choice: Q\r\n\r\n  kelv.ini saved.\r\n"), std::string::npos) << s;
}

TEST_F(TournamentTest, GoalsAndWinStatSaved) {
  // Enable, days 30, level 13 refused, level 12; then W once to DragonKills.
  Type({"1", "2", "30\r", "6", "13\r", " ", "6", "12\r", "q", "w", "q", "q", " "});
  TournamentScreen(game);
  TSettings want;
  want.Enabled = true;
  want.Days = 30;
  want.Level = 12;
  want.WinStat = 1;
  EXPECT_EQ(Ini(), GameSettingsText(want));
  EXPECT_EQ(game.settings.WinStat, 1);
  EXPECT_EQ(game.settings.Level, 12);
  // WinStat 1 is written by name, as DragonKills, not as a number.
  EXPECT_NE(Ini().find("\r\nWinStat=\t\tDragonKills\r\n"), std::string::npos);
  // Every queued key was read, so none was left unused.
  EXPECT_TRUE(io.Drained());
}

TEST_F(TournamentTest, ChangeInAnEarlierListIsSavedToo) {
  // The change is made before W; the last list changes nothing.
  Type({"1", "q", "w", "q", "q", " "});
  TournamentScreen(game);
  EXPECT_TRUE(game.settings.Enabled);
  EXPECT_EQ(game.settings.WinStat, 1);
  EXPECT_NE(Ini().find("\r\nEnabled=\t\ttrue\r\n"), std::string::npos) << Ini();
}

}  // namespace
