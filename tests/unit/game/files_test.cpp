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
  EXPECT_EQ(FindPlayerByKey(game, "ann"), 1);  // the deleted record 0 is passed over
  EXPECT_EQ(FindPlayerByKey(game, "ANN"), 1);
  EXPECT_EQ(FindPlayerByKey(game, "bob@foo"), 2);
  EXPECT_EQ(FindPlayerByKey(game, "Bob"), -1);  // the key is the whole real name
  EXPECT_EQ(FindPlayerByKey(game, "Cy"), -1);   // an unnamed record is no player
  // A key longer than the field is found by what the field keeps.
  const std::string longKey(60, 'k');
  TPlayerRec rec;
  rec.name = "Kay";
  rec.realName = longKey;
  AppendPlayer(game, rec);
  EXPECT_EQ(rec.recNo, 4);
  EXPECT_EQ(FindPlayerByKey(game, longKey), 4);
}

TEST_F(GameFiles, NamesInUseIgnoreCaseAndColours) {
  MakePlayers({{"`!Ann", "a"}, {"X", "x"}, {"Bob", "b"}});
  EXPECT_TRUE(NameInUse(game, "ann"));
  EXPECT_TRUE(NameInUse(game, "BOB"));
  EXPECT_FALSE(NameInUse(game, "Bob", 2));  // the player's own record
  EXPECT_FALSE(NameInUse(game, "Cy"));
  EXPECT_EQ(LivePlayers(game).size(), 2u);
}

TEST_F(GameFiles, SavingWritesOnlyOverTheSamePlayer) {
  MakePlayers({{"Ann", "ann"}, {"Bob", "bob"}});
  TPlayerRec ann = ReadPlayer(game, 0);
  ann.gold = 777;
  EXPECT_TRUE(SavePlayer(game, ann));
  EXPECT_EQ(ReadPlayer(game, 0).gold, 777);

  // The sysop deletes Ann while she plays: her next save must not bring
  // her back or overwrite whatever took the record.
  TPlayerRec gone = ReadPlayer(game, 0);
  gone.name = "X";
  gone.realName = "X";
  WritePlayer(game, gone);
  ann.gold = 999;
  EXPECT_FALSE(SavePlayer(game, ann));
  EXPECT_EQ(ReadPlayer(game, 0).name, "X");
  EXPECT_EQ(ReadPlayer(game, 0).gold, 777);
  // A record that is not in the file (a reset emptied it) is not made.
  TPlayerRec ghost = ann;
  ghost.recNo = 9;
  EXPECT_FALSE(SavePlayer(game, ghost));
  EXPECT_EQ(PlayerCount(game), 2);
}

TEST_F(GameFiles, SavingLeavesNoRecordLockBehind) {
  MakePlayers({{"Ann", "ann"}});
  TPlayerRec ann = ReadPlayer(game, 0);
  ASSERT_TRUE(SavePlayer(game, ann));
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
  EXPECT_EQ(BeginGameDay(game, 20260101), 1);  // a new game's first visit
  EXPECT_EQ(BeginGameDay(game, 20260101), 1);
  plat::TLocalTime t{2026, 1, 1, 9, 5, 0};
  ASSERT_TRUE(AppendGameLog(game, "`!Ann`7 entered the realm.", t));
  ASSERT_TRUE(AppendGameLog(game, "Ann left.", t));
  EXPECT_EQ(Read(kTodayLogFile), "09:05  `!Ann`7 entered the realm.\r\n09:05  Ann left.\r\n");

  EXPECT_EQ(BeginGameDay(game, 20260102), 2);
  EXPECT_EQ(Read(kYesterdayLogFile), "09:05  `!Ann`7 entered the realm.\r\n09:05  Ann left.\r\n");
  EXPECT_FALSE(plat::FileExists(In(kTodayLogFile)));
  EXPECT_EQ(BeginGameDay(game, 20251231), 2);  // a clock set back starts no day
  EXPECT_EQ(BeginGameDay(game, 20260110), 3);  // days without visits are not counted
  EXPECT_EQ(ReadState(game).daysRunning, 3);
  EXPECT_EQ(ReadState(game).state30, 20260110);
}

TEST_F(GameFiles, TheDayCountGoesOnFromWhatTheSysopSet) {
  TStateRec state;
  state.daysRunning = 40;
  state.latestHero = "Old Hero";
  state.lostGold = 5;
  WriteState(game, state);
  EXPECT_EQ(BeginGameDay(game, 20260301), 41);
  SetLatestHero(game, "Ann");
  AddLostGold(game, 250);
  CloseGameFiles(game);  // read back from the file
  const TStateRec after = ReadState(game);
  EXPECT_EQ(after.latestHero, "Ann");
  EXPECT_EQ(after.lostGold, 255);
  EXPECT_EQ(after.daysRunning, 41);
}

TEST_F(GameFiles, TablesInForceAndNoLEnemy) {
  std::vector<TWeapArmRec> weapons = StockWeapons();
  weapons[1].name = "Hazel Switch";
  SaveWeapArmTable(game, TWeapArmKind::Weapons, weapons);
  std::vector<TMonsterRec> monsters = StockMonsters();
  monsters[0].name = "Sysop's Pet";
  SaveMonsters(game, monsters);
  TMonsterRec dragon = StockDragon();
  dragon.name = "Tiny Wyrm";
  SaveDragon(game, dragon);

  TGameTables t = LoadGameTables(game);
  EXPECT_EQ(t.weapons[1].name, "Hazel Switch");
  EXPECT_EQ(t.monsters[0].name, "Sysop's Pet");
  EXPECT_EQ(t.dragon.name, "Tiny Wyrm");
  EXPECT_EQ(t.masters.size(), static_cast<size_t>(kMasterRows));

  game.settings.NoLEnemy = true;
  t = LoadGameTables(game);
  EXPECT_EQ(t.monsters[0].name, StockMonsters()[0].name);
  EXPECT_EQ(t.dragon.name, StockDragon().name);
  EXPECT_EQ(t.weapons[1].name, "Hazel Switch");  // only monsters and the dragon
}

}  // namespace
