// The forest monster and dragon editors.
#include <gtest/gtest.h>

#include "common/text.h"
#include "setup/cfgui/monsteredit.h"
#include "setup/kelvrec/stock.h"
#include "setup/kelvrec/tables.h"
#include "unit/cfgkit/cfgfixture.h"

namespace {

// Helpers that read a file from the game folder, format one monster row as the list shows it, and
// encode a whole monster list as lenemy.bin bytes.
class MonstersTest : public TCfgFixture {
 protected:
  std::string Read(const std::string& name) {
    std::string data;
    EXPECT_TRUE(plat::ReadWholeFile(Path(name), &data)) << name;
    return data;
  }
  // The level is i / 11 + 1, so monsters 0..10 are level 1, 120 is level 11 and 121..130 are level
  // 12. The name must already be cut to fit, because "%-28s" only pads.
  static std::string Line(int i, const std::string& name, const TMonsterRec& m) {
    return Format("  %3d  %2d  %-28s %6lld %8lld %8lld %8lld\r\n", i, i / 11 + 1, name.c_str(),
                  static_cast<long long>(m.strength), static_cast<long long>(m.hitPoints),
                  static_cast<long long>(m.gold), static_cast<long long>(m.experience));
  }
  static std::string AllMonsters(const std::vector<TMonsterRec>& rows) {
    std::string out;
    for (const TMonsterRec& m : rows) out += EncodeMonsterRec(m);
    return out;
  }
};

// The 131 monsters fill pages of 15, so the ninth page holds 120..130. Eight presses of N reach
// it, the ninth N redraws it, and P goes back.
TEST_F(MonstersTest, PagesRunToMonster130AtLevel12) {
  // Eight times N to the last page, N again (nothing later), P back, leave.
  std::vector<std::string> keys(9, "n");
  keys.push_back("p");
  keys.push_back("q");
  Type(keys);
  EditMonsters(game);
  Flush();
  std::string s = PlainText(io.Take());
  const std::string header =
      "    #  Lvl Name                          Str       HP     Gold      Exp\r\n";
  const std::vector<TMonsterRec>& stock = StockMonsters();
  // The first page: monsters 0..14, no way back.
  size_t first = s.find(header + Line(0, stock[0].name, stock[0]));
  ASSERT_NE(first, std::string::npos) << s;
  EXPECT_NE(s.find(Line(14, stock[14].name, stock[14]) +
                   "\r\n  [E] Edit a monster   [N] Next page\r\n  [S] Save"),
            std::string::npos);
  // The last page: 120..130, 121 and on at level 12.
  size_t last = s.find(Line(120, stock[120].name, stock[120]));
  ASSERT_NE(last, std::string::npos);
  EXPECT_NE(s.find("  121  12  "), std::string::npos);
  EXPECT_NE(s.find(Line(130, stock[130].name, stock[130]) +
                   "\r\n  [E] Edit a monster   [P] Previous page\r\n  [S] Save to lenemy.bin"
                   "   [R] Restore built-in monsters (delete lenemy.bin)\r\n  [Q] Back\r\n"),
            std::string::npos)
      << s;
  EXPECT_EQ(CountOf(s, "  120  11  "), 2u) << "the second N on the last page redraws it";
  const std::string lastScreen = s.substr(s.rfind("Forest Monsters (131"));
  // P from the last page shows page 8, 105..119.
  EXPECT_NE(lastScreen.find("  105  10  "), std::string::npos) << "P went back a page";
  EXPECT_NE(lastScreen.find("  [E] Edit a monster   [N] Next page   [P] Previous page\r\n"),
            std::string::npos);
  // A list screen is drawn for the first view, each of the nine N presses and the one P: 11 in
  // all.
  EXPECT_EQ(CountOf(s, "Forest Monsters (131, 11 per level, 10 used)"), 11u);
  EXPECT_TRUE(io.Drained());
}

// N moves to page 2, so E followed by Enter edits that page's first monster, 15. The coloured name
// is shown with its codes removed and cut to the 28 columns "Gnarled Old Root-Bark Treant".
TEST_F(MonstersTest, EditStartsAtThePageAndShowsColouredNamesStrippedAndCut) {
  const std::string name = "`4Gnarled `2Old Root-Bark Treant of Doom";
  Type({"n", "e", "\r", "1", name + "\r", "5", "777\r", "q", "s", " ", "q"});
  EditMonsters(game);
  std::vector<TMonsterRec> rows = StockMonsters();
  rows[15].name = name;
  rows[15].hitPoints = 777;
  // The file keeps the name with its colour codes, exactly as typed.
  EXPECT_EQ(Read("lenemy.bin"), AllMonsters(rows));
  std::string s = Screen();
  EXPECT_NE(s.find("  Monster number (0..130): 15"), std::string::npos) << s;
  EXPECT_NE(s.find("Monster #15"), std::string::npos);
  for (const char* label : {"[1] Name", "[2] Weapon", "[3] Death saying", "[4] Strength",
                            "[5] Hit points", "[6] Gold", "[7] Experience"}) {
    EXPECT_NE(s.find(label), std::string::npos) << label;
  }
  EXPECT_NE(s.find(Line(15, "Gnarled Old Root-Bark Treant", rows[15])), std::string::npos);
  // Lists are drawn for page 1, page 2, the return from the edit and the return from Save. Because
  // it was saved, Q leaves without asking.
  EXPECT_EQ(CountOf(s, "Forest Monsters (131"), 4u) << "S stays in the list";
  EXPECT_EQ(s.find("Save changes first?"), std::string::npos);
}

// With no lenemy.bin, confirming the restore has nothing to delete. No error is shown, and the
// editor leaves after the answer.
TEST_F(MonstersTest, RestoreWithoutFileAnswersAndLeaves) {
  Type({"r", "y"});
  EditMonsters(game);
  EXPECT_FALSE(plat::FileExists(Path("lenemy.bin")));
  std::string s = Screen();
  EXPECT_NE(s.find("Delete lenemy.bin and use the built-in monsters? (y/N) Yes\r\n"),
            std::string::npos);
  EXPECT_EQ(s.find("Cannot delete"), std::string::npos);
  EXPECT_TRUE(io.Drained());
}

// A two-record lenemy.bin replaces the stock list. Record 0's strength is changed, Escape leaves
// with the change unsaved, and N declines the save, so the file keeps its bytes.
TEST_F(MonstersTest, QuitWithChangesNoLeavesFileAsItWas) {
  std::vector<TMonsterRec> rows = StockMonsters();
  rows.resize(2);
  rows[0].name = "Mine";
  const std::string mine = AllMonsters(rows);
  MakeFile("lenemy.bin", mine);
  Type({"e", "0\r", "4", "9\r", "q", "\033"});
  io.Gap();  // a lone Escape, not the start of a key sequence
  Type({"n"});
  EditMonsters(game);
  EXPECT_EQ(Read("lenemy.bin"), mine);
  EXPECT_NE(Screen().find(Line(0, "Mine", rows[0])), std::string::npos);
}

// Field 4 is strength, stock 2000, set here to 2500. Q then y saves, and space passes the closing
// pause.
TEST_F(MonstersTest, DragonEditedAndSaved) {
  Type({"4", "2500\r", "q", "y", " "});
  EditDragon(game);
  TMonsterRec d = StockDragon();
  EXPECT_EQ(d.strength, 2000);
  d.strength = 2500;
  EXPECT_EQ(Read("dragon.bin"), EncodeMonsterRec(d));
  std::string s = Screen();
  EXPECT_NE(s.find(" KELV 5.02 FP Setup - The Gravewyrm"), std::string::npos);
  EXPECT_NE(s.find("  Save to dragon.bin? (y/N) Yes\r\n  Saved " + Path("dragon.bin")),
            std::string::npos)
      << s;
  EXPECT_TRUE(io.Drained());
}

// An existing dragon.bin's record is shown in place of the stock dragon. An edit answered N keeps
// the file's bytes, and no delete is offered.
TEST_F(MonstersTest, DragonEditAnsweredNoLeavesTheFile) {
  TMonsterRec d = StockDragon();
  d.name = "Old Smoulder";
  const std::string mine = EncodeMonsterRec(d);
  MakeFile("dragon.bin", mine);
  Type({"6", "1\r", "q", "n"});
  EditDragon(game);
  EXPECT_EQ(Read("dragon.bin"), mine);
  std::string s = Screen();
  EXPECT_NE(s.find("Old Smoulder"), std::string::npos) << "record 0 replaces the stock dragon";
  EXPECT_EQ(s.find("Delete dragon.bin"), std::string::npos);
}

// Without dragon.bin, quitting an unchanged dragon asks nothing. With the file, each unchanged
// quit offers to delete it: N keeps it and y deletes it, so the prompt appears twice.
TEST_F(MonstersTest, DragonUnchangedOffersDeleteOnlyWhenFileExists) {
  Type({"q"});
  EditDragon(game);
  EXPECT_EQ(Screen().find("(y/N)"), std::string::npos);
  EXPECT_TRUE(io.Drained());

  MakeFile("dragon.bin", EncodeMonsterRec(StockDragon()));
  Type({"q", "n", "q", "y"});
  EditDragon(game);
  EXPECT_TRUE(plat::FileExists(Path("dragon.bin")));
  EditDragon(game);
  EXPECT_FALSE(plat::FileExists(Path("dragon.bin")));
  EXPECT_EQ(CountOf(Screen(), "Delete dragon.bin and use the built-in dragon? (y/N) "), 2u);
}

}  // namespace
