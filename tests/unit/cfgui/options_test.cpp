/*
 * Tests the game options screen and the field table behind it. GameOptionFields binds 34 rows to
 * members of a TSettings by address, and GameOptionsScreen shows them fifteen to a page, moving on
 * with "+". Keys typed through the fixture's Type drive the screen, and kelv.ini is read back with
 * Ini. Saving writes only the keys that changed: other lines, comments and sections keep their
 * place, and keys another session saved meanwhile are kept. A refused value, an unwritable file
 * and a changed game data prefix are each checked for what they leave in memory and on disk.
 */
#include "setup/cfgui/options.h"

#include <gtest/gtest.h>

#include "setup/cfgkit/screens.h"
#include "setup/kelvrec/gamefiles.h"
#include "unit/cfgkit/cfgfixture.h"

namespace {

class OptionsTest : public TCfgFixture {
 protected:
  // The read result is not checked, so a missing kelv.ini gives an empty string here rather than a
  // failure, which the tests that expect no file rely on.
  std::string Ini() const {
    std::string data;
    plat::ReadWholeFile(Path("kelv.ini"), &data);
    return data;
  }
};

// Which member of TSettings a field edits, by address.
template <typename T>
bool BoundTo(const TField& f, T* member) {
  // std::get_if returns null unless the variant holds the T* alternative, so a field of another
  // kind, or one bound to another member of the same type, gives false.
  T* const* p = std::get_if<T*>(&f.value);
  return p && *p == member;
}

TEST_F(OptionsTest, FieldsInOrderWithKindsRangesAndKeys) {
  TSettings s;
  TFields f = GameOptionFields(s);
  // The three tables below cover indices 0..33 between them (9 text, 7 number and 18 flag rows),
  // so every one of the 34 fields is checked for kind and bound member.
  ASSERT_EQ(f.size(), 34u);
  struct TText {
    size_t index;
    const char* label;
    int maxLen;
    std::string* member;
  };
  const TText texts[] = {
      {0, "BBS name", 40, &s.BBSName},
      {1, "Sysop name", 40, &s.SysopName},
      {26, "Out-of-time file", 60, &s.OutOfTimeFile},
      {27, "Game data prefix/dir", 60, &s.GamePrefix},
      {28, "Menu dir", 60, &s.MenuDir},
      {29, "IGM: DOS path of game dir", 60, &s.DOSGameDir},
      {30, "IGM: DOS commands first (;)", 70, &s.PreCommands},
      {31, "IGM: DOSBox-X command", 250, &s.DOSBoxCommand},
      {32, "IGM: DOSBox-X cycles", 30, &s.DOSBoxCycles},
  };
  for (const TText& t : texts) {
    const TField& x = f[t.index];
    EXPECT_EQ(x.label, t.label);
    EXPECT_EQ(x.kind, kFieldText) << t.label;
    EXPECT_EQ(x.maxLen, t.maxLen) << t.label;
    EXPECT_TRUE(BoundTo(x, t.member)) << t.label;
  }
  struct TNumber {
    size_t index;
    const char* label;
    int64_t min, max;
    int64_t* member;
  };
  const TNumber numbers[] = {
      {2, "Forest fights per day", 1, 32000, &s.ForestFightsPerDay},
      {3, "Player fights per day", 0, 32000, &s.PlayerFightsPerDay},
      {4, "Delete players after (days)", 0, 3650, &s.InactivityDays},
      {6, "Heroic deeds to win (0=never)", 0, 1000, &s.DeedsToWin},
      {7, "Resurrection days", 0, 365, &s.ResurrectionDays},
      {10, "Bank transfers per day (0=any)", 0, 1000, &s.BankTransfersPerDay},
      {11, "Max transfer amount", 0, 2000000000, &s.MaximumTransferAmount},
  };
  for (const TNumber& n : numbers) {
    const TField& x = f[n.index];
    EXPECT_EQ(x.label, n.label);
    EXPECT_EQ(x.kind, kFieldNumber) << n.label;
    EXPECT_EQ(x.min, n.min) << n.label;
    EXPECT_EQ(x.max, n.max) << n.label;
    EXPECT_TRUE(BoundTo(x, n.member)) << n.label;
  }
  struct TFlag {
    size_t index;
    const char* label;
    bool* member;
  };
  const TFlag flags[] = {
      {5, "Delete 1 XP players daily", &s.Delete1XP},
      {8, "Clean mode", &s.CleanMode},
      {9, "Bank transfers allowed", &s.BankTransfersAllowed},
      {12, "Maelis event", &s.Maelis},
      {13, "NPC chatter in the bar", &s.NoNPCChatter},
      {14, "Colour codes in flowers", &s.FunkyFlowers},
      {15, "Shop strength/defence limit", &s.ShopLimit},
      {16, "5 skill points per use (old)", &s.FiveSkillPoints},
      {17, "Bonus defence for PK", &s.BonusDefForPlayerKill},
      {18, "Bonus strength for PK", &s.BonusStrForPlayerKill},
      {19, "Beef up monsters for heroes", &s.BeefUpForHeroes},
      {20, "Old (big) thief steal amounts", &s.OldStealAmounts},
      {21, "Dragon wakes campers", &s.WakeUpDragon},
      {22, "Death Knight boost (x3.3)", &s.DeathKnightBoost},
      {23, "Ignore lenemy.bin/dragon.bin", &s.NoLEnemy},
      {24, "Safe node (nodeon.* files)", &s.SafeNode},
      {25, "Fancy (erasing) MORE prompt", &s.UseFancyMore},
      {33, "IGM: FOSSIL driver for COM1", &s.DOSBoxFossil},
  };
  for (const TFlag& g : flags) {
    const TField& x = f[g.index];
    EXPECT_EQ(x.label, g.label);
    EXPECT_EQ(x.kind, kFieldFlag) << g.label;
    EXPECT_TRUE(BoundTo(x, g.member)) << g.label;
  }
  // Each row's pointer is compared with the member's address, so this proves no row of any kind
  // edits NewUglyStick.
  for (const TField& x : f) {
    EXPECT_FALSE(BoundTo(x, &s.NewUglyStick)) << "NewUglyStick has no row";
  }
  // The label of row 13 reads as chatter on while the flag is NoNPCChatter, so its help line
  // states the inversion.
  EXPECT_EQ(f[13].help, "Yes here means NPC chatter is OFF (NoNPCChatter).");
  EXPECT_EQ(f[29].help, "Blank = C:\\ (DOSBox-X mounts the game folder as C:).");
  EXPECT_EQ(f[31].help, "%x DOSBox-X, %c its .conf, %n node; without -silent it shows a window");
}

TEST_F(OptionsTest, ThreePagesShowValuesAsTheyStand) {
  // Only CleanMode is set in the file, so every other row shows its default, such as 15 forest
  // fights.
  ASSERT_TRUE(plat::WriteWholeFile(Path("kelv.ini"), "; mine\r\nCleanMode=yes\r\n"));
  LoadGameSettings(Path("kelv.ini"), game.settings);
  Type({"+", "+", "q"});
  GameOptionsScreen(game);
  std::string s = Screen();
  size_t p1 = s.find(" KELV 5.02 FP Setup - Game Options  (page 1 of 3)");
  size_t p2 = s.find("Game Options  (page 2 of 3)");
  size_t p3 = s.find("Game Options  (page 3 of 3)");
  ASSERT_NE(p1, std::string::npos) << s;
  ASSERT_NE(p2, std::string::npos);
  ASSERT_NE(p3, std::string::npos);
  const std::string page1 = s.substr(p1, p2 - p1), page3 = s.substr(p3);
  // Label and padding make 40 characters in both rows ("  [9] Clean mode" is 16 plus 24, "  [3]
  // Forest fights per day" is 27 plus 13), so values start at column 40. Row keys run 1..9 and
  // then letters, so field 14 is [F].
  EXPECT_NE(page1.find("  [9] Clean mode" + std::string(24, ' ') + "Yes\r\n"), std::string::npos);
  EXPECT_NE(page1.find("  [3] Forest fights per day" + std::string(13, ' ') + "15\r\n"),
            std::string::npos);
  EXPECT_NE(page1.find("  [F] Colour codes in flowers"), std::string::npos);
  EXPECT_NE(page1.find("  Booleans toggle; other fields ask for a new value.\r\n"),
            std::string::npos);
  EXPECT_NE(page3.find("  [2] IGM: DOSBox-X command" + std::string(13, ' ') +
                       "\"%x\" -conf \"%c\" -silent -fastlaunch\r\n"),
            std::string::npos)
      << page3;
  EXPECT_NE(page3.find("  [4] IGM: FOSSIL driver for COM1"), std::string::npos);
  // Pages hold 15 rows, so page 3 starts at field 30 and its [2] is field 31 and [4] is field 33;
  // there is no [5].
  EXPECT_EQ(page3.find("  [5] "), std::string::npos) << "34 fields: 15, 15 and 4";
  EXPECT_EQ(Ini(), "; mine\r\nCleanMode=yes\r\n") << "nothing changed: the file is untouched";
}

TEST_F(OptionsTest, ChangeWritesOnlyTheChangedKeysOverTheFile) {
  ASSERT_TRUE(plat::WriteWholeFile(Path("kelv.ini"), "; mine\r\nNewUglyStick=true\r\n"));
  LoadGameSettings(Path("kelv.ini"), game.settings);
  // "9" toggles Clean mode (field 8) and "2" picks Sysop name. Q saves, and the space answers the
  // pause after "kelv.ini saved.".
  Type({"9", "2", "Sysop Sam\r", "q", " "});
  GameOptionsScreen(game);
  // The comment and the key this screen did not touch stay as they were.
  EXPECT_EQ(Ini(), "; mine\r\nNewUglyStick=true\r\nSysopName=\t\tSysop Sam\r\nCleanMode=\t\ttrue\r\n");
  EXPECT_TRUE(game.settings.CleanMode);
  EXPECT_EQ(game.settings.SysopName, "Sysop Sam");
  std::string s = Screen();
  EXPECT_NE(s.find("  Choice: \r\n  kelv.ini saved.\r\n\r\n  Press any key..."), std::string::npos)
      << s;
  EXPECT_TRUE(io.Drained());
}

TEST_F(OptionsTest, AnotherSessionsSaveIsKeptAndShownOnTheNextScreen) {
  ASSERT_TRUE(plat::WriteWholeFile(
      Path("kelv.ini"), "; top\r\nSysopName=Old\r\nCleanMode=false\r\n\r\n[Tournament]\r\n"
                        "; days\r\nDays=5\r\n"));
  LoadGameSettings(Path("kelv.ini"), game.settings);
  // Meanwhile another session saves its own change of two keys.
  TSettings other = game.settings;
  other.ForestFightsPerDay = 40;
  other.Days = 9;
  // The other session rewrites ForestFightsPerDay, which lands after CleanMode before the blank
  // line and section, and Days in place under [Tournament].
  SaveChangedSettings(Path("kelv.ini"), game.settings, other);
  // This session shows the file as it is now, and saves only Clean mode.
  Type({"9", "q", " "});
  GameOptionsScreen(game);
  // SysopName=Old stays as written and Days keeps the other session's 9, because this save writes
  // only CleanMode. The screen shows 40, so it took its values from the file as it is now and not
  // from game.settings.
  EXPECT_EQ(Ini(),
            "; top\r\nSysopName=Old\r\nCleanMode=\t\ttrue\r\nForestFightsPerDay=\t40\r\n\r\n"
            "[Tournament]\r\n; days\r\nDays=\t\t\t9\r\n");
  EXPECT_NE(Screen().find("  [3] Forest fights per day" + std::string(13, ' ') + "40\r\n"),
            std::string::npos);
  EXPECT_EQ(game.settings.ForestFightsPerDay, 40);
  EXPECT_TRUE(game.settings.CleanMode);
}

TEST_F(OptionsTest, ForestFightsZeroIsRefusedOneAccepted) {
  // "0\r" is under the minimum of 1 and is refused, and the space dismisses the refusal message.
  // The second try with 1 is taken.
  Type({"3", "0\r", " ", "3", "1\r", "q", " "});
  GameOptionsScreen(game);
  EXPECT_EQ(game.settings.ForestFightsPerDay, 1);
  EXPECT_NE(Screen().find("  Forest fights per day (1..32000): "), std::string::npos);
  TSettings want;
  want.ForestFightsPerDay = 1;
  // With no kelv.ini at the start, the saved file is the whole default text with the one changed
  // value.
  EXPECT_EQ(Ini(), GameSettingsText(want));
}

TEST_F(OptionsTest, RefusedAnswerAloneSavesNothing) {
  Type({"3", "0\r", " ", "q"});
  GameOptionsScreen(game);
  // 15 is the default, so the refused 0 left the setting as it was, and with no accepted change Q
  // writes nothing.
  EXPECT_EQ(game.settings.ForestFightsPerDay, 15);
  EXPECT_FALSE(plat::FileExists(Path("kelv.ini")));
  EXPECT_NE(Screen().find("  Not a number in range - unchanged."), std::string::npos);
}

TEST_F(OptionsTest, UnwritableFileIsReportedAndSettingsStayAsTheFileHasThem) {
  // A folder where kelv.ini should be: the rewrite cannot replace it.
  ASSERT_TRUE(plat::CreateDirs(Path("kelv.ini")));
  Type({"9", "q", " "});
  GameOptionsScreen(game);
  // The failed write leaves CleanMode false, as the file still has it, not as toggled on screen.
  EXPECT_FALSE(game.settings.CleanMode);
  std::string s = Screen();
  EXPECT_NE(s.find("  Unable to open "), std::string::npos) << s;
  EXPECT_EQ(s.find("kelv.ini saved."), std::string::npos);
  EXPECT_TRUE(io.Drained()) << "the error pauses for a key";
}

TEST_F(OptionsTest, NewGamePrefixTakesThePlayerFileFromThere) {
  ASSERT_TRUE(plat::CreateDirs(Path("data")));
  // 807 zero bytes here and 3 × 807 under data/ give counts of 1 and 3, so each record takes 807
  // bytes.
  ASSERT_TRUE(plat::WriteWholeFile(Path("player.bin"), std::string(807, '\0')));
  ASSERT_TRUE(plat::WriteWholeFile(Path("data") + plat::kPathSep + "player.bin",
                                   std::string(3 * 807, '\0')));
  EXPECT_EQ(PlayerCount(game), 1) << "opened from the game folder";
  // Game data prefix/dir: page 2, key D.
  Type({"+", "d", "data\r", "q", " "});
  GameOptionsScreen(game);
  EXPECT_EQ(game.settings.GamePrefix, "data");
  // The count changes to 3 only if the player file is opened again from the new prefix once it is
  // set.
  EXPECT_EQ(PlayerCount(game), 3) << "opened again by the new prefix";
}

}  // namespace
