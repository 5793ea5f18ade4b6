/*
 * Tests the built-in stock tables for weapons, armours, masters, monsters and the dragon, and how
 * table files in the game folder override them. Loading starts from the stock rows and replaces
 * only as many rows as the file holds whole records; saving writes the whole table; deleting the
 * file brings the stock rows back. Further tests cover GamePrefix and MenuDir lookup, weapon and
 * armour names by number, and the SaveXChanges calls, which write one session's edited rows onto
 * the file without losing rows another session saved.
 */
#include "setup/kelvrec/tables.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "kelvrec_fixture.h"
#include "setup/kelvrec/recfile.h"
#include "setup/kelvrec/stock.h"

namespace {

// Row counts and fixed rows: row 0 costs nothing, and row 1 of weapons and armours is the gear a
// new TPlayerRec starts with.
TEST(StockTables, SizesAndFixedRows) {
  ASSERT_EQ(StockWeapons().size(), 16u);
  ASSERT_EQ(StockArmours().size(), 16u);
  ASSERT_EQ(StockMasters().size(), 11u);
  ASSERT_EQ(StockMonsters().size(), 131u);
  EXPECT_EQ(StockWeapons()[0].name, "Fists");
  EXPECT_EQ(StockWeapons()[0].price, 0);
  EXPECT_EQ(StockArmours()[0].price, 0);
  // A new player's gear is row 1 of each table.
  EXPECT_EQ(StockWeapons()[1].name, TPlayerRec().weaponName);
  EXPECT_EQ(StockArmours()[1].name, TPlayerRec().armourName);

  const TMonsterRec& d = StockDragon();
  EXPECT_EQ(d.name, "Gravewyrm");
  EXPECT_EQ(d.strength, 2000);
  EXPECT_EQ(d.gold, 1000);
  EXPECT_EQ(d.experience, 1000);
  EXPECT_EQ(d.hitPoints, 15000);
}

// Every stock text must fit its field, or the game would show it cut.
TEST(StockTables, TextsFitTheirFieldsAndNamesAreDistinct) {
  // One set gathers names from every table, so a name may not repeat even between, say, a weapon
  // and a monster; the size limits are the text widths of each record type.
  std::set<std::string> names;
  for (const auto* table : {&StockWeapons(), &StockArmours()}) {
    for (const TWeapArmRec& r : *table) {
      EXPECT_FALSE(r.name.empty());
      EXPECT_LE(r.name.size(), 20u) << r.name;
      EXPECT_TRUE(names.insert(r.name).second) << r.name;
    }
  }
  for (const TTrainerRec& m : StockMasters()) {
    EXPECT_LE(m.name.size(), 30u) << m.name;
    EXPECT_LE(m.weapon.size(), 20u) << m.weapon;
    for (const std::string* line : {&m.beatenLine, &m.readyLine1, &m.readyLine2}) {
      EXPECT_FALSE(line->empty()) << m.name;
      EXPECT_LE(line->size(), 50u) << *line;
    }
    EXPECT_TRUE(names.insert(m.name).second) << m.name;
  }
  for (const TMonsterRec& m : StockMonsters()) {
    EXPECT_LE(m.name.size(), 60u) << m.name;
    EXPECT_LE(m.weapon.size(), 60u) << m.weapon;
    EXPECT_LE(m.deathLine.size(), 100u) << m.deathLine;
    EXPECT_FALSE(m.deathLine.empty()) << m.name;
    EXPECT_TRUE(names.insert(m.name).second) << m.name;
  }
  EXPECT_TRUE(names.insert(StockDragon().name).second);
}

// Better gear costs more and gives more; a higher level is harder and pays
// more (compared level by level on the level's strongest and weakest).
TEST(StockTables, NumbersRiseWithRowAndLevel) {
  // Price and bonus must strictly rise from each row to the next, starting from row 0.
  for (const auto* table : {&StockWeapons(), &StockArmours()}) {
    for (size_t i = 1; i < table->size(); ++i) {
      EXPECT_GT((*table)[i].price, (*table)[i - 1].price) << (*table)[i].name;
      EXPECT_GT((*table)[i].bonus, (*table)[i - 1].bonus) << (*table)[i].name;
    }
  }
  const auto& masters = StockMasters();
  for (size_t i = 1; i < masters.size(); ++i) {
    EXPECT_GT(masters[i].strength, masters[i - 1].strength);
    EXPECT_GT(masters[i].hitPoints, masters[i - 1].hitPoints);
    EXPECT_GT(masters[i].expNeeded, masters[i - 1].expNeeded);
  }
  EXPECT_LT(masters.back().strength, StockDragon().strength);
  // Monsters come kMonstersPerLevel to a level; only at each level's first row i, compared with
  // row i - 1, the last row of the level before, must experience and gold be higher.
  const auto& mon = StockMonsters();
  for (int i = 0; i < kMonsterRows; ++i) {
    EXPECT_GT(mon[i].strength, 0);
    EXPECT_GT(mon[i].hitPoints, 0);
    EXPECT_LT(mon[i].strength, StockDragon().strength) << mon[i].name;
    if (i % kMonstersPerLevel != 0) continue;
    if (i >= kMonstersPerLevel) {
      // The weakest of this level against the strongest of the level before.
      EXPECT_GT(mon[i].experience, mon[i - 1].experience) << i;
      EXPECT_GT(mon[i].gold, mon[i - 1].gold) << i;
    }
  }
}

// WriteRecords puts raw bytes under a table file name in the game folder.
class TablesTest : public GameDirTest {
 protected:
  void WriteRecords(const std::string& name, const std::string& data) { Write(In(name), data); }
};

// Without files, loading gives the stock rows and must not create any file.
TEST_F(TablesTest, WithoutFilesTheStockTablesStand) {
  EXPECT_FALSE(TableFileExists(game, kWeaponFile));
  const auto weapons = LoadWeapArmTable(game, TWeapArmKind::Weapons);
  ASSERT_EQ(weapons.size(), 16u);
  for (size_t i = 0; i < weapons.size(); ++i) EXPECT_EQ(weapons[i].name, StockWeapons()[i].name);
  EXPECT_EQ(LoadMasters(game).size(), 11u);
  EXPECT_EQ(LoadMonsters(game)[130].name, StockMonsters()[130].name);
  EXPECT_EQ(LoadDragon(game).hitPoints, 15000);
  EXPECT_FALSE(TableFileExists(game, kWeaponFile));  // reading made no file
  EXPECT_FALSE(TableFileExists(game, kDragonFile));
}

// Three whole records and seven stray bytes: file record k becomes row k + 1, since row 0 always
// comes from stock, so rows 1 to 3 are replaced (bonus 100 + k is row i's 99 + i) and rows 4 to 15
// stay stock.
TEST_F(TablesTest, AShortFileOverridesOnlyItsRows) {
  std::string data;
  for (int k = 0; k < 3; ++k) {
    TWeapArmRec r;
    r.name = "Custom " + std::to_string(k + 1);
    r.price = 10 + k;
    r.bonus = 100 + k;
    data += EncodeWeapArmRec(r);
  }
  WriteRecords(kWeaponFile, data + "partial");  // a partial record counts for nothing
  const auto rows = LoadWeapArmTable(game, TWeapArmKind::Weapons);
  ASSERT_EQ(rows.size(), 16u);
  EXPECT_EQ(rows[0].name, "Fists");  // row 0 is never in the file
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(rows[i].name, "Custom " + std::to_string(i));
    EXPECT_EQ(rows[i].bonus, 99 + i);
  }
  for (int i = 4; i < 16; ++i) {
    EXPECT_EQ(rows[i].name, StockWeapons()[i].name) << i;
    EXPECT_EQ(rows[i].price, StockWeapons()[i].price) << i;
  }
  // The armour table is not touched by weapon.bin.
  EXPECT_EQ(LoadWeapArmTable(game, TWeapArmKind::Armours)[1].name, StockArmours()[1].name);
}

// Four master records replace rows 0 to 3: unlike weapons, masters have no fixed row ahead of the
// file's records.
TEST_F(TablesTest, MastersMonstersAndDragonOverride) {
  std::string masters;
  for (int k = 0; k < 4; ++k) {
    TTrainerRec t;
    t.name = "Master " + std::to_string(k + 1);
    masters += EncodeTrainerRec(t);
  }
  WriteRecords(kTrainerFile, masters);
  const auto m = LoadMasters(game);
  ASSERT_EQ(m.size(), 11u);
  EXPECT_EQ(m[3].name, "Master 4");
  EXPECT_EQ(m[4].name, StockMasters()[4].name);  // level 5 from the stock table

  // 121 all-zero records come ahead of the named one: they load as rows 0 to 120 with empty names,
  // so row 121 is "Replaced" and rows from 122 on stay stock.
  TMonsterRec mon;
  mon.name = "Replaced";
  std::string monsters(kMonsterRecSize * 121, '\0');  // all-zero records count too
  monsters += EncodeMonsterRec(mon);
  WriteRecords(kMonsterFile, monsters);
  const auto list = LoadMonsters(game);
  EXPECT_EQ(list[121].name, "Replaced");
  EXPECT_EQ(list[0].name, "");
  EXPECT_EQ(list[122].name, StockMonsters()[122].name);

  TMonsterRec dragon = StockDragon();
  dragon.hitPoints = 1;
  std::string two = EncodeMonsterRec(dragon) + EncodeMonsterRec(TMonsterRec());
  WriteRecords(kDragonFile, two);  // records beyond the table are ignored
  EXPECT_EQ(LoadDragon(game).hitPoints, 1);
}

// Armours save as 15 records, rows 1 to 15 without row 0, so 15 × kWeapArmRecSize bytes; masters
// and monsters save every row, and the dragon one record.
TEST_F(TablesTest, SavingWritesTheWholeTableAndDeletingRestoresStock) {
  auto rows = LoadWeapArmTable(game, TWeapArmKind::Armours);
  rows[15].name = "Edited";
  SaveWeapArmTable(game, TWeapArmKind::Armours, rows);
  ASSERT_TRUE(TableFileExists(game, kArmourFile));
  const std::string bytes = Read(In(kArmourFile));
  ASSERT_EQ(bytes.size(), size_t(15 * kWeapArmRecSize));
  TWeapArmRec first;
  DecodeWeapArmRec(bytes.substr(0, kWeapArmRecSize), first);
  EXPECT_EQ(first.name, StockArmours()[1].name);  // record 0 is row 1
  EXPECT_EQ(LoadWeapArmTable(game, TWeapArmKind::Armours)[15].name, "Edited");
  EXPECT_FALSE(plat::FileExists(In(kArmourFile) + ".tmp"));

  SaveMasters(game, LoadMasters(game));
  EXPECT_EQ(Read(In(kTrainerFile)).size(), size_t(11 * kTrainerRecSize));
  SaveMonsters(game, LoadMonsters(game));
  EXPECT_EQ(Read(In(kMonsterFile)).size(), size_t(131 * kMonsterRecSize));
  SaveDragon(game, LoadDragon(game));
  EXPECT_EQ(Read(In(kDragonFile)), EncodeMonsterRec(StockDragon()));

  // Deleting an existing file and deleting a missing one both report success.
  EXPECT_TRUE(DeleteTableFile(game, kArmourFile));
  EXPECT_FALSE(TableFileExists(game, kArmourFile));
  EXPECT_EQ(LoadWeapArmTable(game, TWeapArmKind::Armours)[15].name, StockArmours()[15].name);
  EXPECT_TRUE(DeleteTableFile(game, kArmourFile));  // already gone: still fine
}

// With GamePrefix set, the dragon file goes into that folder, not the game folder, and
// TableFileExists looks there too.
TEST_F(TablesTest, SavedTablesFollowGamePrefix) {
  ASSERT_TRUE(plat::CreateDirs(In("data")));
  game.settings.GamePrefix = "data";
  SaveDragon(game, StockDragon());
  EXPECT_TRUE(plat::FileExists(In("data") + plat::kPathSep + kDragonFile));
  EXPECT_FALSE(plat::FileExists(In(kDragonFile)));
  EXPECT_TRUE(TableFileExists(game, kDragonFile));
}

// Numbers of 0 and below give row 0, and numbers past the file's two records fall back to stock.
TEST_F(TablesTest, WeaponAndArmourNamesByNumber) {
  TWeapArmRec r;
  r.name = "Own Blade";
  WriteRecords(kWeaponFile, EncodeWeapArmRec(r) + EncodeWeapArmRec(r));
  EXPECT_EQ(WeapArmNameByNum(game, TWeapArmKind::Weapons, 0), "Fists");
  EXPECT_EQ(WeapArmNameByNum(game, TWeapArmKind::Weapons, -3), "Fists");
  EXPECT_EQ(WeapArmNameByNum(game, TWeapArmKind::Weapons, 2), "Own Blade");
  EXPECT_EQ(WeapArmNameByNum(game, TWeapArmKind::Weapons, 3), StockWeapons()[3].name);
  EXPECT_EQ(WeapArmNameByNum(game, TWeapArmKind::Weapons, 15), StockWeapons()[15].name);
  EXPECT_EQ(WeapArmNameByNum(game, TWeapArmKind::Armours, 1), StockArmours()[1].name);
  EXPECT_EQ(WeapArmNameByNum(game, TWeapArmKind::Armours, 0), StockArmours()[0].name);

  // Through the menu file lookup: MenuDir's file comes first.
  ASSERT_TRUE(plat::CreateDirs(In("menus")));
  r.name = "Menu Blade";
  Write(In("menus") + plat::kPathSep + kWeaponFile, EncodeWeapArmRec(r));
  game.settings.MenuDir = "menus";
  EXPECT_EQ(WeapArmNameByNum(game, TWeapArmKind::Weapons, 1), "Menu Blade");
  EXPECT_EQ(WeapArmNameByNum(game, TWeapArmKind::Weapons, 2), StockWeapons()[2].name);
}

}  // namespace

namespace {

// Both sessions load before either saves; each SaveMasterChanges call writes only the rows that
// differ from that session's base onto the file as it now is, so B's save keeps A's row 0.
TEST_F(TablesTest, TwoSessionsSaveTheirOwnRowsAndBothStay) {
  // Both load the table before either saves.
  std::vector<TTrainerRec> a = LoadMasters(game), aBase = a;
  std::vector<TTrainerRec> b = LoadMasters(game), bBase = b;
  a[0].name = "Alpha";
  b[1].name = "Beta";
  b[1].strength = 77;
  SaveMasterChanges(game, a, aBase);
  SaveMasterChanges(game, b, bBase);
  const std::vector<TTrainerRec> file = LoadMasters(game);
  EXPECT_EQ(file[0].name, "Alpha");
  EXPECT_EQ(file[1].name, "Beta");
  EXPECT_EQ(file[1].strength, 77);
  EXPECT_EQ(file[2].name, StockMasters()[2].name);
  // The second session now holds the first one's row too.
  EXPECT_EQ(b[0].name, "Alpha");
  EXPECT_EQ(EncodeTrainerRec(bBase[0]), EncodeTrainerRec(file[0]));

  // The same merging saves armour and monster rows, and rows nobody changed stay stock.
  std::vector<TWeapArmRec> w = LoadWeapArmTable(game, TWeapArmKind::Armours), wBase = w;
  w[15].price = 5;
  SaveWeapArmChanges(game, TWeapArmKind::Armours, w, wBase);
  EXPECT_EQ(LoadWeapArmTable(game, TWeapArmKind::Armours)[15].price, 5);
  std::vector<TMonsterRec> m = LoadMonsters(game), mBase = m;
  m[130].gold = 12345;
  SaveMonsterChanges(game, m, mBase);
  EXPECT_EQ(LoadMonsters(game)[130].gold, 12345);
  EXPECT_EQ(LoadMonsters(game)[0].name, StockMonsters()[0].name);
}

}  // namespace
