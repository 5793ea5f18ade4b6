// The game's shared files: players found, made and saved; the nodes' locks;
// the game day, the logs and the tables in force.
#include <gtest/gtest.h>

#include <string>

#include "game/gamelocks.h"
#include "game/roster.h"
#include "game/world.h"
#include "game_fixture.h"
#include "setup/kelvrec/recfile.h"
#include "setup/kelvrec/stock.h"
#include "setup/kelvrec/tables.h"

namespace {

class GameFiles : public TGameDirTest {
 protected:
  // player.bin with one record per name; "Name/Key" gives a real name.
  void MakePlayers(const std::vector<std::pair<std::string, std::string>>& players) {
    std::string data;
    for (const auto& p : players) {
      TPlayerRec rec;
      rec.name = p.first;
      rec.realName = p.second;
      data += EncodePlayerRec(rec);
    }
    Write("player.bin", data);
  }
};

TEST_F(GameFiles, PlayersAreFoundByTheirKeyInAnyCase) {
  MakePlayers({{"X", "ann"}, {"Ann", "Ann"}, {"Bob", "Bob@FOO"}, {"", "Cy"}});
  EXPECT_EQ(FindPlayerByKey("ann"), 1);  // the deleted record 0 is passed over
  EXPECT_EQ(FindPlayerByKey("ANN"), 1);
  EXPECT_EQ(FindPlayerByKey("bob@foo"), 2);
  EXPECT_EQ(FindPlayerByKey("Bob"), -1);  // the key is the whole real name
  EXPECT_EQ(FindPlayerByKey("Cy"), -1);   // an unnamed record is no player
  // A key longer than the field is found by what the field keeps.
  const std::string longKey(60, 'k');
  TPlayerRec rec;
  rec.name = "Kay";
  rec.realName = longKey;
  AppendPlayer(rec);
  EXPECT_EQ(rec.recNo, 4);
  EXPECT_EQ(FindPlayerByKey(longKey), 4);
}

TEST_F(GameFiles, NamesInUseIgnoreCaseAndColours) {
  MakePlayers({{"`!Ann", "a"}, {"X", "x"}, {"Bob", "b"}});
  EXPECT_TRUE(NameInUse("ann"));
  EXPECT_TRUE(NameInUse("BOB"));
  EXPECT_FALSE(NameInUse("Bob", 2));  // the player's own record
  EXPECT_FALSE(NameInUse("Cy"));
  EXPECT_EQ(LivePlayers().size(), 2u);
}

TEST_F(GameFiles, SavingWritesOnlyOverTheSamePlayer) {
  MakePlayers({{"Ann", "ann"}, {"Bob", "bob"}});
  TPlayerRec ann = ReadPlayer(0);
  ann.gold = 777;
  EXPECT_TRUE(SavePlayer(ann));
  EXPECT_EQ(ReadPlayer(0).gold, 777);

  // The sysop deletes Ann while she plays: her next save must not bring
  // her back or overwrite whatever took the record.
  TPlayerRec gone = ReadPlayer(0);
  gone.name = "X";
  gone.realName = "X";
  WritePlayer(gone);
  ann.gold = 999;
  EXPECT_FALSE(SavePlayer(ann));
  EXPECT_EQ(ReadPlayer(0).name, "X");
  EXPECT_EQ(ReadPlayer(0).gold, 777);
  // A record that is not in the file (a reset emptied it) is not made.
  TPlayerRec ghost = ann;
  ghost.recNo = 9;
  EXPECT_FALSE(SavePlayer(ghost));
  EXPECT_EQ(PlayerCount(), 2);
}

TEST_F(GameFiles, SavingLeavesNoRecordLockBehind) {
  MakePlayers({{"Ann", "ann"}});
  TPlayerRec ann = ReadPlayer(0);
  ASSERT_TRUE(SavePlayer(ann));
  // Another program (the set-up program) can take the record at once.
  TRecFile other(In("player.bin"), kPlayerRecSize);
  EXPECT_TRUE(other.LockRec(0, 0));
}

TEST_F(GameFiles, NodesExcludeEachOtherThroughTheLockFile) {
  TGameLocks a, b;
  std::string error;
  ASSERT_TRUE(a.Open(In(kLockFile), &error)) << error;
  ASSERT_TRUE(b.Open(In(kLockFile), &error)) << error;
  ASSERT_TRUE(a.LockGame(0));
  EXPECT_FALSE(b.LockGame(30));
  a.UnlockGame();
  EXPECT_TRUE(b.LockGame(0));
  b.UnlockGame();

  ASSERT_TRUE(a.HoldPlayer(3));
  EXPECT_FALSE(b.HoldPlayer(3));
  EXPECT_TRUE(b.HoldPlayer(4));  // other players are not held up
  EXPECT_TRUE(b.LockGame(0));    // nor is the game lock
  b.UnlockGame();
  a.ReleasePlayer(3);
  EXPECT_TRUE(b.HoldPlayer(3));
}

TEST_F(GameFiles, AClosedNodeReleasesItsPlayer) {
  TGameLocks b;
  std::string error;
  ASSERT_TRUE(b.Open(In(kLockFile), &error));
  {
    TGameLocks crashed;
    ASSERT_TRUE(crashed.Open(In(kLockFile), &error));
    ASSERT_TRUE(crashed.HoldPlayer(0));
    EXPECT_FALSE(b.HoldPlayer(0));
  }  // the file closes as it would when the process dies
  EXPECT_TRUE(b.HoldPlayer(0));
}

TEST_F(GameFiles, AGameDayPerDateAndTheLogMovesOn) {
  EXPECT_EQ(BeginGameDay(20260101), 1);  // a new game's first visit
  EXPECT_EQ(BeginGameDay(20260101), 1);
  plat::TLocalTime t{2026, 1, 1, 9, 5, 0};
  ASSERT_TRUE(AppendGameLog("`!Ann`7 entered the realm.", t));
  ASSERT_TRUE(AppendGameLog("Ann left.", t));
  EXPECT_EQ(Read(kTodayLogFile), "09:05  `!Ann`7 entered the realm.\r\n09:05  Ann left.\r\n");

  EXPECT_EQ(BeginGameDay(20260102), 2);
  EXPECT_EQ(Read(kYesterdayLogFile), "09:05  `!Ann`7 entered the realm.\r\n09:05  Ann left.\r\n");
  EXPECT_FALSE(plat::FileExists(In(kTodayLogFile)));
  EXPECT_EQ(BeginGameDay(20251231), 2);  // a clock set back starts no day
  EXPECT_EQ(BeginGameDay(20260110), 3);  // days without visits are not counted
  EXPECT_EQ(ReadState().daysRunning, 3);
  EXPECT_EQ(ReadState().state30, 20260110);
}

TEST_F(GameFiles, TheDayCountGoesOnFromWhatTheSysopSet) {
  TStateRec state;
  state.daysRunning = 40;
  state.latestHero = "Old Hero";
  state.lostGold = 5;
  WriteState(state);
  EXPECT_EQ(BeginGameDay(20260301), 41);
  SetLatestHero("Ann");
  AddLostGold(250);
  CloseGameFiles();  // read back from the file
  const TStateRec after = ReadState();
  EXPECT_EQ(after.latestHero, "Ann");
  EXPECT_EQ(after.lostGold, 255);
  EXPECT_EQ(after.daysRunning, 41);
}

TEST_F(GameFiles, TablesInForceAndNoLEnemy) {
  std::vector<TWeapArmRec> weapons = StockWeapons();
  weapons[1].name = "Hazel Switch";
  SaveWeapArmTable(TWeapArmKind::Weapons, weapons);
  std::vector<TMonsterRec> monsters = StockMonsters();
  monsters[0].name = "Sysop's Pet";
  SaveMonsters(monsters);
  TMonsterRec dragon = StockDragon();
  dragon.name = "Tiny Wyrm";
  SaveDragon(dragon);

  TSettings s;
  TGameTables t = LoadGameTables(s);
  EXPECT_EQ(t.weapons[1].name, "Hazel Switch");
  EXPECT_EQ(t.monsters[0].name, "Sysop's Pet");
  EXPECT_EQ(t.dragon.name, "Tiny Wyrm");
  EXPECT_EQ(t.masters.size(), static_cast<size_t>(kMasterRows));

  s.NoLEnemy = true;
  t = LoadGameTables(s);
  EXPECT_EQ(t.monsters[0].name, StockMonsters()[0].name);
  EXPECT_EQ(t.dragon.name, StockDragon().name);
  EXPECT_EQ(t.weapons[1].name, "Hazel Switch");  // only monsters and the dragon
}

}  // namespace
