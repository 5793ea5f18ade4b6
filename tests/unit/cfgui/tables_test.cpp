// The weapons, armour and masters editors: what they list, when the title
// says custom, and the bytes of the override files they write and delete.
#include <gtest/gtest.h>

#include "common/text.h"
#include "setup/cfgui/masteredit.h"
#include "setup/cfgui/tablesmenu.h"
#include "setup/cfgui/weaparmedit.h"
#include "setup/kelvrec/stock.h"
#include "setup/kelvrec/tables.h"
#include "unit/cfgkit/cfgfixture.h"

namespace {

// Fixture for the weapons, armour and masters editors, with helpers that build the exact text and
// bytes those editors should produce.
class TablesTest : public TCfgFixture {
 protected:
  // A failed read is reported with the file name as a non-fatal failure, so the test goes on and
  // its comparisons fail as well.
  std::string Read(const std::string& name) {
    std::string data;
    EXPECT_TRUE(plat::ReadWholeFile(Path(name), &data)) << name;
    return data;
  }
  // One list row: a 2-wide row number, the name left-aligned in 22, the price in 12 and the bonus
  // in 6. Row 1 starts "   1  ".
  static std::string WeaponLine(int row, const TWeapArmRec& r) {
    return Format("  %2d  %-22s %12lld    %6lld\r\n", row, r.name.c_str(),
                  static_cast<long long>(r.price), static_cast<long long>(r.bonus));
  }
  // A name has a column of 30, all a name may hold, so the numbers stay
  // aligned and the row fits 80 columns.
  static std::string MasterLine(int level, const TTrainerRec& m) {
    // substr keeps only the first 30 characters, so a longer name could not push the number
    // columns to the right.
    return Format("  %2d   %-30s %5lld %6lld %4lld %4lld %4lld %10lld\r\n", level,
                  m.name.substr(0, 30).c_str(),
                  static_cast<long long>(m.strength), static_cast<long long>(m.hitPoints),
                  static_cast<long long>(m.hpGained), static_cast<long long>(m.strGained),
                  static_cast<long long>(m.defGained), static_cast<long long>(m.expNeeded));
  }
  // The expected file: rows `from`.. of `rows`, encoded one after the other.
  template <typename TRec, typename TEnc>
  static std::string Encoded(const std::vector<TRec>& rows, size_t from, TEnc enc) {
    // Weapons and armour are encoded from row 1, since row 0 is never listed or saved. Masters are
    // encoded from row 0.
    std::string out;
    for (size_t i = from; i < rows.size(); ++i) out += enc(rows[i]);
    return out;
  }
};

// Keys: e, then Enter at the item prompt (which opens item 1, as the "Weapons #1" check shows),
// field 1 renamed to Twig, q out of the item, q out of the list, and n at the save question.
TEST_F(TablesTest, WeaponsListAndTitleBeforeAndAfterAnEdit) {
  // Item 1 renamed, the list shows it, Q asks to save, No leaves no file.
  Type({"e", "\r", "1", "Twig\r", "q", "q", "n"});
  EditWeapArm(game, TWeapArmKind::Weapons);
  std::string s = Screen();
  const std::string before = "KELV 5.02 FP Setup - Weapons (built-in defaults)";
  const std::string after = "KELV 5.02 FP Setup - Weapons (custom: weapon.bin)";
  ASSERT_NE(s.find(before), std::string::npos) << s;
  ASSERT_NE(s.find(after), std::string::npos);
  EXPECT_LT(s.find(before), s.find(after));
  // The built-in title is drawn only once, because an unsaved edit already makes the redrawn
  // list's title say custom.
  EXPECT_EQ(CountOf(s, before), 1u);

  std::string list = "   #  Name                      Price         Strength\r\n";
  // The expected list holds every stock row from 1 on, followed by the menu and the echoed E.
  for (int i = 1; i < kWeapArmRows; ++i) list += WeaponLine(i, StockWeapons()[i]);
  list +=
      "\r\n  [E] Edit an item\r\n  [S] Save to weapon.bin\r\n"
      "  [R] Restore built-in defaults (delete weapon.bin)\r\n  [Q] Back\r\n\r\n  Choice: E\r\n";
  EXPECT_NE(s.find(list), std::string::npos) << s;
  EXPECT_NE(s.find("  Item number (1..15): "), std::string::npos);
  EXPECT_NE(s.find("Weapons #1"), std::string::npos);
  EXPECT_NE(s.find("[3] Strength bonus"), std::string::npos);
  TWeapArmRec twig = StockWeapons()[1];
  twig.name = "Twig";
  EXPECT_NE(s.find(WeaponLine(1, twig)), std::string::npos);
  EXPECT_NE(s.find("  Save changes first? (y/N) No"), std::string::npos);
  EXPECT_FALSE(plat::FileExists(Path("weapon.bin")));
  EXPECT_TRUE(io.Drained());
}

// Item 1 gets price 123 (field 2) and bonus 45 (field 3), then S saves. Rows 1 to 3 come from the
// three-record file, and every row after them comes from stock.
TEST_F(TablesTest, WeaponsSaveWritesFifteenRecordsAndLeaves) {
  // A file of 3 records overrides rows 1..3 only.
  std::vector<TWeapArmRec> rows = StockWeapons();
  std::string three;
  for (int i = 1; i <= 3; ++i) {
    rows[i].name = "Mine " + std::to_string(i);
    rows[i].price = 7 * i;
    rows[i].bonus = i;
    three += EncodeWeapArmRec(rows[i]);
  }
  MakeFile("weapon.bin", three);
  Type({"e", "\r", "2", "123\r", "3", "45\r", "q", "s", " "});
  EditWeapArm(game, TWeapArmKind::Weapons);
  rows[1].price = 123;
  rows[1].bonus = 45;
  const std::string data = Read("weapon.bin");
  // Save always writes all fifteen rows, even though the file read in held only three.
  EXPECT_EQ(data.size(), 15u * kWeapArmRecSize);
  EXPECT_EQ(data, Encoded(rows, 1, EncodeWeapArmRec));
  std::string s = Screen();
  EXPECT_NE(s.find("Weapons (custom: weapon.bin)"), std::string::npos);
  EXPECT_NE(s.find(WeaponLine(3, rows[3])), std::string::npos) << s;
  // Row 4 shows the stock weapon because the file stopped after row 3.
  EXPECT_NE(s.find(WeaponLine(4, StockWeapons()[4])), std::string::npos);
  EXPECT_NE(s.find("Choice: S\r\n  Saved " + Path("weapon.bin") + "\r\n\r\n  Press any key..."),
            std::string::npos)
      << s;
  // No key is left unread after the space that follows "Saved", so S ended the editor.
  EXPECT_TRUE(io.Drained()) << "S leaves the editor";
}

// Armour item 15 gets bonus 99. After q out of the item, Enter at the list brings up the save
// question like Q does, and y writes armour.bin, not weapon.bin.
TEST_F(TablesTest, ArmourUsesItsOwnFileAndLabelsAndSavesOnLeaving) {
  Type({"e", "15\r", "3", "99\r", "q", "\r", "y", " "});
  EditWeapArm(game, TWeapArmKind::Armours);
  std::vector<TWeapArmRec> rows = StockArmours();
  rows[15].bonus = 99;
  EXPECT_EQ(Read("armour.bin"), Encoded(rows, 1, EncodeWeapArmRec));
  EXPECT_FALSE(plat::FileExists(Path("weapon.bin")));
  std::string s = Screen();
  EXPECT_NE(s.find("Armour (built-in defaults)"), std::string::npos);
  EXPECT_NE(s.find("   #  Name                      Price         Defence\r\n"), std::string::npos);
  EXPECT_NE(s.find("Armour #15"), std::string::npos);
  EXPECT_NE(s.find("[3] Defence bonus"), std::string::npos);
  EXPECT_NE(s.find("  Save changes first? (y/N) Yes\r\n  Saved " + Path("armour.bin")),
            std::string::npos);
  EXPECT_TRUE(io.Drained());
}

// A weapon.bin of 28 arbitrary bytes is enough for the title to say custom. The first r is refused
// with n, which redraws; the second r with y deletes the file and ends the editor.
TEST_F(TablesTest, WeaponsRestoreAsksThenDeletes) {
  MakeFile("weapon.bin", std::string(28, 'x'));
  Type({"r", "n", "r", "y"});
  EditWeapArm(game, TWeapArmKind::Weapons);
  EXPECT_FALSE(plat::FileExists(Path("weapon.bin")));
  std::string s = Screen();
  EXPECT_EQ(CountOf(s, "Delete weapon.bin and use the built-in table? (y/N) "), 2u);
  // Both titles come from before the refused restore and after its redraw. The y that deletes
  // leaves the editor without drawing again.
  EXPECT_EQ(CountOf(s, "Weapons (custom: weapon.bin)"), 2u) << "No redraws";
  EXPECT_TRUE(io.Drained());
}

// Item 16 is out of range and is refused, the space dismisses the message, and x is a stray key.
// Since nothing changed, Q leaves without asking and the title never says custom.
TEST_F(TablesTest, WeaponsOutOfRangeItemAndUnchangedLeaveAskNothing) {
  Type({"e", "16\r", " ", "x", "q"});
  EditWeapArm(game, TWeapArmKind::Weapons);
  std::string s = Screen();
  EXPECT_NE(s.find("Not a number in range - unchanged."), std::string::npos);
  EXPECT_EQ(s.find("Save changes first?"), std::string::npos);
  EXPECT_EQ(s.find("(custom"), std::string::npos);
  EXPECT_FALSE(plat::FileExists(Path("weapon.bin")));
}

// Keys: rename item 1, S fails, space, Q asks and y fails again, space, Q asks again and n leaves.
// Two failures and two questions show that the edit stayed pending after each failed save.
TEST_F(TablesTest, FailedSaveIsShownAndTheEditsStay) {
  // A folder where the file should go: the table cannot be written.
  ASSERT_TRUE(plat::CreateDirs(Path("weapon.bin")));
  Type({"e", "\r", "1", "Twig\r", "q", "s", " ", "q", "y", " ", "q", "n"});
  EditWeapArm(game, TWeapArmKind::Weapons);
  std::string s = Screen();
  EXPECT_EQ(CountOf(s, " - not saved."), 2u) << s;
  EXPECT_EQ(s.find("  Saved "), std::string::npos);
  // Still offered after the failures: the edit was kept.
  EXPECT_EQ(CountOf(s, "Save changes first?"), 2u);
  EXPECT_TRUE(io.Drained());
}

// Only four trainer records are in the file; the list fills the remaining rows from stock and S
// writes all eleven. The first four encoded records still equal the file read in.
TEST_F(TablesTest, FourMastersInFileShownWithStockRestAndSavedAsEleven) {
  std::vector<TTrainerRec> masters = StockMasters();
  std::string four;
  for (int i = 0; i < 4; ++i) {
    masters[i].name = "Trainer " + std::to_string(i + 1);
    masters[i].strength = 100 + i;
    masters[i].expNeeded = 1000 * (i + 1);
    four += EncodeTrainerRec(masters[i]);
  }
  MakeFile("trainers.bin", four);
  Type({"s", " ", "q"});
  EditMasters(game);
  const std::string data = Read("trainers.bin");
  EXPECT_EQ(data.size(), 11u * kTrainerRecSize);
  EXPECT_EQ(data, Encoded(masters, 0, EncodeTrainerRec));
  EXPECT_EQ(data.substr(0, four.size()), four);
  std::string s = Screen();
  // The header pads "Name" with 29 spaces so that "Str" sits over the strength column.
  std::string list = "  Lvl  Name" + std::string(29, ' ') + "Str     HP  +HP +Str +Def  XP needed\r\n";
  for (int i = 0; i < kMasterRows; ++i) list += MasterLine(i + 1, masters[i]);
  EXPECT_NE(s.find(list + "\r\n  [E] Edit a master\r\n  [S] Save to trainers.bin\r\n"
                          "  [R] Restore built-in masters (delete trainers.bin)\r\n"
                          "  [Q] Back\r\n"),
            std::string::npos)
      << s;
  // Two titles mean S redrew the list instead of leaving, and since the save cleared the changes,
  // Q did not ask.
  EXPECT_EQ(CountOf(s, "Masters (Halvard's training)"), 2u) << "S stays in the list";
  EXPECT_EQ(s.find("Save changes first?"), std::string::npos);
}

TEST_F(TablesTest, MastersSaveFirstShowsTheListAgain) {
  // Level 5's strength and needed experience; Strength 0 is refused.
  Type({"e", "5\r", "6", "0\r", " ", "6", "321\r", "b", "77\r", "q", "q", "y", " ", "q"});
  EditMasters(game);
  std::vector<TTrainerRec> masters = StockMasters();
  masters[4].strength = 321;
  masters[4].expNeeded = 77;
  EXPECT_EQ(Read("trainers.bin"), Encoded(masters, 0, EncodeTrainerRec));
  std::string s = Screen();
  EXPECT_NE(s.find("Master #5"), std::string::npos);
  EXPECT_NE(s.find("[4] Ready line 1 (&PWE = weapon)"), std::string::npos);
  EXPECT_NE(s.find("  Strength (1..32000): "), std::string::npos);
  EXPECT_NE(s.find("  Experience needed (0..2000000000): "), std::string::npos);
  EXPECT_EQ(CountOf(s, "Not a number in range"), 1u);
  size_t saved = s.find("  Saved " + Path("trainers.bin"));
  ASSERT_NE(saved, std::string::npos);
  // After a save started by the question, the list is drawn again rather than the editor being
  // left.
  EXPECT_NE(s.find("Masters (Halvard's training)", saved), std::string::npos);
  EXPECT_EQ(CountOf(s, "Save changes first?"), 1u) << "the second Q leaves at once";
  EXPECT_TRUE(io.Drained());
}

TEST_F(TablesTest, MastersRestoreDeletes) {
  // Restore removes the file whatever its bytes, here 214 zero bytes.
  MakeFile("trainers.bin", std::string(214, '\0'));
  Type({"r", "y"});
  EditMasters(game);
  EXPECT_FALSE(plat::FileExists(Path("trainers.bin")));
  EXPECT_NE(Screen().find("Delete trainers.bin and use the built-in masters? (y/N) Yes"),
            std::string::npos);
}

// With GamePrefix "data", weapon.bin is saved in the data folder and none is written in the base
// directory.
TEST_F(TablesTest, TablesFollowGamePrefix) {
  ASSERT_TRUE(plat::CreateDirs(Path("data")));
  game.settings.GamePrefix = "data";
  Type({"e", "\r", "2", "5\r", "q", "s", " "});
  EditWeapArm(game, TWeapArmKind::Weapons);
  EXPECT_FALSE(plat::FileExists(Path("weapon.bin")));
  EXPECT_EQ(Read("data/weapon.bin").size(), 15u * kWeapArmRecSize);
}

TEST_F(TablesTest, MenuListsTheTablesAndOpensEach) {
  // Each editor left at once (the dragon: its field list), a stray key, Escape.
  Type({"1", "q", "2", "q", "3", "q", "4", "q", "5", "q", "x", "\033"});
  EditGameTables(game);
  Flush();
  const std::string bytes = io.Take();
  const std::string s = PlainText(bytes);
  for (const char* title :
       {"Weapons (built-in defaults)", "Armour (built-in defaults)", "Masters (Halvard's training)",
        "Forest Monsters (131", "The Gravewyrm"}) {
    EXPECT_EQ(CountOf(s, "FP Setup - " + std::string(title)), 1u) << title;
  }
  EXPECT_EQ(CountOf(s, "FP Setup - Edit Game Tables"), 7u);
  std::string bar = " KELV 5.02 FP Setup - Edit Game Tables";
  bar.append(79 - bar.size(), ' ');
  const std::vector<std::string> want = {
      bar,
      "",
      "  Edits are saved as override files in the game directory; kelv.js reads the",
      "  same files, so a shared game directory works with both.",
      "",
      "  [1] Weapons (Brannoc's)",
      "  [2] Armour (Sefa's)",
      "  [3] Masters (Halvard's training)",
      "  [4] Forest monsters",
      "  [5] The Gravewyrm",
      "  [Q] Back",
      "  Choice: ",
      "",
  };
  // The last screen is compared line by line, ending at the empty Choice prompt where Escape was
  // read.
  EXPECT_EQ(ScreenLines(bytes), want) << "the last screen drawn is the menu";
  EXPECT_TRUE(io.Drained());
}

}  // namespace
