// Whole visits played through a scripted link: the player made or found,
// marked on line while playing and saved with the mark cleared on every way
// out.
#include "game/visit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/colours.h"
#include "game/gamelocks.h"
#include "game/world.h"
#include "game_fixture.h"
#include "setup/kelvrec/stock.h"
#include "setup/kelvrec/tables.h"

namespace {

class Visit : public TGameDirTest {
 protected:
  // A visit of 60 minutes without ANSI on node 2, with dice built from a fixed number.
  Visit() : dice_(1234) {
    drop_.realName = "Bob@FOO";
    drop_.alias = "Bob";
    drop_.minutes = 60;
    drop_.ansi = false;
    drop_.node = 2;
  }

  // Plays a visit with these keys, each string one read; the input then ends.
  int Play(const std::vector<std::string>& keys, int rows = 24) {
    for (const std::string& k : keys) link_.Type(k);
    TGameIo io(link_, drop_.ansi, rows, link_.Clock());
    // RunVisit's code is 0 for the visits here and 1 when the game's files fail; end_ keeps how
    // the io ended.
    const int code = RunVisit(game, io, drop_, dice_);
    end_ = io.End();
    return code;
  }
  std::string Plain() const { return StripColourCodes(link_.out); }

  // A player record as it would be after earlier visits.
  TPlayerRec Player(const std::string& name, const std::string& key) {
    TPlayerRec p;
    p.name = name;
    p.realName = key;
    p.lastDay = 1;  // today, for a game whose state is new
    return p;
  }
  // recNo picks the record that WritePlayer writes.
  void Store(TPlayerRec p, int n) {
    p.recNo = n;
    WritePlayer(game, p);
  }

  TScriptLink link_;
  TDice dice_;
  TDropInfo drop_;
  TVisitEnd end_ = TVisitEnd::kNone;
};

TEST_F(Visit, ANewPlayerMakesACharacterThatIsOffLineAfterQuitting) {
  Write("kelv.ini", "ForestFightsPerDay=7\r\n");
  // Enter takes the offered handle and M gives the sex, as the checks below bear out; Q ends the
  // visit.
  ASSERT_EQ(Play({"\r", "M", "x", "Q"}), 0);
  ASSERT_EQ(PlayerCount(game), 1);
  const TPlayerRec p = ReadPlayer(game, 0);
  EXPECT_EQ(p.name, "Bob");  // the handle, offered and taken with Enter
  EXPECT_EQ(p.realName, "Bob@FOO");
  EXPECT_EQ(p.sex, "M");
  EXPECT_FALSE(p.onNow);
  EXPECT_EQ(p.forestFights, 7);  // kelv.ini's limit
  // The first visit starts game day 1, and the character is made on that day.
  EXPECT_EQ(p.lastDay, ReadState(game).daysRunning);
  EXPECT_EQ(ReadState(game).daysRunning, 1);
  EXPECT_NE(Plain().find("Farewell, Bob!"), std::string::npos) << Plain();
  const std::string log = StripColourCodes(Read(kTodayLogFile));
  EXPECT_NE(log.find("A newcomer, Bob, walked through the gate."), std::string::npos) << log;
  EXPECT_NE(log.find("Bob entered the realm (node 2)."), std::string::npos) << log;
  EXPECT_NE(log.find("Bob left the realm."), std::string::npos) << log;
}

TEST_F(Visit, ATakenNameIsAskedForAgain) {
  Store(Player("Ann", "Ann"), 0);
  // ANN is refused because it is Ann's name in another case; w then gives the female sex, as the
  // checks show.
  ASSERT_EQ(Play({"ANN\r", "Lady Bo\r", "w", "x", "Q"}), 0);
  EXPECT_NE(Plain().find("Someone here already goes by ANN"), std::string::npos) << Plain();
  ASSERT_EQ(PlayerCount(game), 2);
  const TPlayerRec p = ReadPlayer(game, 1);
  EXPECT_EQ(p.name, "Lady Bo");
  EXPECT_EQ(p.sex, "F");
  EXPECT_EQ(ReadPlayer(game, 0).name, "Ann");
}

TEST_F(Visit, AReturningPlayerIsOnLineWhilePlayingAndOffAfter) {
  Store(Player("Ann", "someone"), 0);
  TPlayerRec bob = Player("Bobby", "bob@foo");  // the key in another case
  bob.gold = 4321;
  Store(bob, 1);
  std::vector<bool> onNowSeen;
  // Reads record 1 from disk before each chunk is taken, so it sees the mark the game wrote while
  // waiting for that key.
  link_.beforeChunk = [&](size_t) { onNowSeen.push_back(ReadPlayer(game, 1).onNow); };
  ASSERT_EQ(Play({"x", "L", "x", "Q"}), 0);
  // All four reads, from the first key to Q, found Bobby marked on line.
  EXPECT_EQ(onNowSeen, (std::vector<bool>{true, true, true, true}));
  EXPECT_EQ(PlayerCount(game), 2);  // found, not made again
  const TPlayerRec after = ReadPlayer(game, 1);
  EXPECT_FALSE(after.onNow);
  EXPECT_EQ(after.gold, 4321);
  EXPECT_FALSE(ReadPlayer(game, 0).onNow);
  // The player list marks the visiting player as alive and on now.
  EXPECT_NE(Plain().find("Bobby                     1           1  alive on now"),
            std::string::npos)
      << Plain();
}

TEST_F(Visit, HangingUpMidFightSavesThePlayerOffLine) {
  Store(Player("Bobby", "Bob@FOO"), 0);
  ASSERT_EQ(Play({"x", "F", "L"}), 0);  // the input ends at the fight's prompt
  // The ended input, not a quit, ended this visit, yet the record was still saved off line.
  EXPECT_EQ(end_, TVisitEnd::kInputEnded);
  EXPECT_NE(Plain().find("You face"), std::string::npos) << Plain();
  const TPlayerRec p = ReadPlayer(game, 0);
  EXPECT_FALSE(p.onNow);
  EXPECT_EQ(p.forestFights, 14);  // the fight was taken
  EXPECT_NE(StripColourCodes(Read(kTodayLogFile)).find("Bobby left the realm."),
            std::string::npos);
}

TEST_F(Visit, TheVisitEndsWhenItsMinutesAreUsed) {
  Store(Player("Bobby", "Bob@FOO"), 0);
  drop_.minutes = 3;
  // After x, every wait lets its whole time-out pass on the link's clock, so the 3 minutes run out
  // with no further keys.
  link_.stallAtEnd = true;
  ASSERT_EQ(Play({"x"}), 0);
  EXPECT_EQ(end_, TVisitEnd::kTimeUp);
  EXPECT_NE(Plain().find("Minutes left 3"), std::string::npos) << Plain();
  EXPECT_NE(Plain().find("Your time for this visit is up."), std::string::npos) << Plain();
  EXPECT_FALSE(ReadPlayer(game, 0).onNow);
}

TEST_F(Visit, APlayerOnAnotherNodeIsNotLetInTwice) {
  Store(Player("Bobby", "Bob@FOO"), 0);
  TGameLocks otherNode;
  std::string error;
  ASSERT_TRUE(otherNode.Open(In(kLockFile), &error)) << error;
  // The other node holds Bobby's lock, so this visit must turn him away.
  ASSERT_TRUE(otherNode.HoldPlayer(0));
  TPlayerRec playing = ReadPlayer(game, 0);
  playing.onNow = true;
  playing.gold = 10;
  WritePlayer(game, playing);
  ASSERT_EQ(Play({"x", "Q"}), 0);
  EXPECT_NE(Plain().find("You are already in the realm on another node."), std::string::npos);
  const TPlayerRec p = ReadPlayer(game, 0);
  EXPECT_TRUE(p.onNow);  // still the other node's to clear
  // The gold of 10 shows this visit wrote nothing over the other node's record.
  EXPECT_EQ(p.gold, 10);
}

TEST_F(Visit, AMarkLeftByACrashedNodeDoesNotLockThePlayerOut) {
  TPlayerRec p = Player("Bobby", "Bob@FOO");
  p.onNow = true;
  Store(p, 0);
  // No node holds the lock, so the stale on-line mark alone does not keep Bobby out.
  ASSERT_EQ(Play({"x", "Q"}), 0);
  EXPECT_NE(Plain().find("Welcome, Bobby."), std::string::npos) << Plain();
  EXPECT_FALSE(ReadPlayer(game, 0).onNow);
}

TEST_F(Visit, AFightToItsEnd) {
  Store(Player("Bobby", "Bob@FOO"), 0);
  std::vector<std::string> keys = {"x", "F", "L"};
  // Thirty attacks are typed, then R and Q; the check below accepts either a death or a win.
  for (int i = 0; i < 30; ++i) keys.push_back("A");
  keys.push_back("R");
  keys.push_back("Q");
  ASSERT_EQ(Play(keys), 0);
  const TPlayerRec p = ReadPlayer(game, 0);
  EXPECT_EQ(p.forestFights, 14);
  EXPECT_FALSE(p.onNow);
  EXPECT_TRUE(p.dead || (p.experience > 1 && p.gold > 500)) << Plain();
  EXPECT_NE(Plain().find("You hit"), std::string::npos) << Plain();
}

TEST_F(Visit, DeathInTheForestLosesTheGoldToIt) {
  TPlayerRec p = Player("Bobby", "Bob@FOO");
  p.hitPoints = 1;
  p.defence = 0;
  p.armourNum = 0;
  p.strength = 0;  // bare hands and no strength: every blow misses
  p.weaponNum = 0;
  p.gold = 300;
  Store(p, 0);
  std::vector<std::string> keys = {"x", "F", "L"};
  for (int i = 0; i < 40; ++i) keys.push_back("A");
  ASSERT_EQ(Play(keys), 0);
  const TPlayerRec after = ReadPlayer(game, 0);
  EXPECT_TRUE(after.dead) << Plain();
  EXPECT_EQ(after.gold, 0);
  // The state's lost gold gains the 300 Bobby carried, on top of the 100 already counted for the
  // fresh game.
  EXPECT_EQ(ReadState(game).lostGold, 100 + 300);
  EXPECT_FALSE(after.onNow);
  EXPECT_NE(Plain().find("You are dead."), std::string::npos) << Plain();
  EXPECT_NE(StripColourCodes(Read(kTodayLogFile)).find("Bobby was slain by"), std::string::npos);
}

TEST_F(Visit, TheDeadWaitForTheNextDay) {
  TPlayerRec p = Player("Bobby", "Bob@FOO");
  p.dead = true;
  p.hitPoints = 0;
  Store(p, 0);
  // No screen naming Thornwood is reached while he is dead.
  ASSERT_EQ(Play({"x", "x", "F", "L"}), 0);
  EXPECT_NE(Plain().find("You are dead."), std::string::npos) << Plain();
  EXPECT_EQ(Plain().find("Thornwood"), std::string::npos) << Plain();
  EXPECT_TRUE(ReadPlayer(game, 0).dead);

  // Yesterday's dead rise with a new day.
  p = ReadPlayer(game, 0);
  // lastDay 0 is not today's day 1, so the next visit starts a new day for him.
  p.lastDay = 0;
  WritePlayer(game, p);
  link_.out.clear();
  // Output and any keys left from the first visit are cleared, so the checks see only the second
  // visit.
  link_.chunks.clear();
  ASSERT_EQ(Play({"x", "Q"}), 0);
  EXPECT_NE(Plain().find("A new day dawns"), std::string::npos) << Plain();
  EXPECT_FALSE(ReadPlayer(game, 0).dead);
  EXPECT_EQ(ReadPlayer(game, 0).hitPoints, ReadPlayer(game, 0).maxHitPoints);
}

TEST_F(Visit, TheShopShowsTheSysopsTableAndSells) {
  std::vector<TWeapArmRec> weapons = StockWeapons();
  weapons[3].name = "Sysop's Own Axe";
  SaveWeapArmTable(game, TWeapArmKind::Weapons, weapons);
  Store(Player("Bobby", "Bob@FOO"), 0);
  ASSERT_EQ(Play({"x", "W", "\r", "A", "2\r", "y", "x", "\r", "Q"}), 0);
  // The row for weapon 3 carries the name saved in the game folder, not the stock name.
  EXPECT_NE(Plain().find(" 3  Sysop's Own Axe"), std::string::npos) << Plain();
  const TPlayerRec p = ReadPlayer(game, 0);
  // Padded Jerkin for 520, less 100 for the coat.
  EXPECT_EQ(p.armourNum, 2);
  EXPECT_EQ(p.armourName, StockArmours()[2].name);
  // With the prices in the comment above, 500 − (520 − 100) leaves 80 gold.
  EXPECT_EQ(p.gold, 500 - (StockArmours()[2].price - StockArmours()[1].price / 2));
}

TEST_F(Visit, BeatingTheMasterGivesTheNextLevel) {
  TPlayerRec p = Player("Bobby", "Bob@FOO");
  p.experience = StockMasters()[0].expNeeded;
  p.strength = 500;  // fells the first master with one blow
  Store(p, 0);
  ASSERT_EQ(Play({"x", "M", "C", "A", "x", "R", "Q"}), 0);
  const TPlayerRec after = ReadPlayer(game, 0);
  EXPECT_EQ(after.level, 2);
  EXPECT_TRUE(after.seenMaster);
  // The 20 is the record's starting maximum, raised by the master's hpGained.
  EXPECT_EQ(after.maxHitPoints, 20 + StockMasters()[0].hpGained);
  // The master's line names the player's weapon.
  EXPECT_NE(Plain().find("A Stick? Fine."), std::string::npos) << Plain();
  EXPECT_NE(StripColourCodes(Read(kTodayLogFile)).find("and is now level 2"), std::string::npos);
}

TEST_F(Visit, TheHealerMendsWhatTheGoldPaysFor) {
  // Level 1 costs 2 gold a point: 15 points cost 30, and 7 gold buys 3 points for 6, leaving 1. At
  // level 3, 10 points cost 60. The maximum is the record's starting 20.
  struct {
    int64_t hitPoints, gold, level;
    int64_t wantHitPoints, wantGold;
  } cases[] = {
      {5, 500, 1, 20, 470},  // 15 points at 2 gold
      {5, 7, 1, 8, 1},       // only 3 points paid for
      {10, 500, 3, 20, 440}, // 6 gold a point at level 3
      {20, 500, 1, 20, 500}, // nothing to mend
  };
  for (const auto& c : cases) {
    TPlayerRec p = Player("Bobby", "Bob@FOO");
    p.hitPoints = c.hitPoints;
    p.gold = c.gold;
    p.level = c.level;
    Store(p, 0);
    // Each case plays a new visit on the same folder and link, so keys left unread by the previous
    // case are dropped first.
    link_.chunks.clear();
    ASSERT_EQ(Play({"x", "H", "H", "x", "R", "Q"}), 0);
    const TPlayerRec after = ReadPlayer(game, 0);
    EXPECT_EQ(after.hitPoints, c.wantHitPoints) << c.hitPoints << " hp, " << c.gold << " gold";
    EXPECT_EQ(after.gold, c.wantGold) << c.hitPoints << " hp, " << c.gold << " gold";
  }
}

TEST_F(Visit, SlayingTheDragonMakesTheLatestHero) {
  TMonsterRec dragon = StockDragon();
  dragon.name = "Tiny Wyrm";
  // With 10 hit points against strength 1000, the single A typed is enough for the kill the checks
  // expect.
  dragon.hitPoints = 10;
  SaveDragon(game, dragon);
  TPlayerRec p = Player("Bobby", "Bob@FOO");
  p.level = 12;
  p.strength = 1000;
  Store(p, 0);
  ASSERT_EQ(Play({"x", "F", "G", "A", "x", "G", "x", "R", "Q"}), 0);
  EXPECT_NE(Plain().find("Tiny Wyrm rises from the barrow!"), std::string::npos) << Plain();
  EXPECT_NE(Plain().find("It will not stir again today."), std::string::npos) << Plain();
  const TPlayerRec after = ReadPlayer(game, 0);
  EXPECT_EQ(after.dragonKills, 1);
  EXPECT_TRUE(after.seenDragon);
  // The slayer's name becomes the latest hero in the shared state.
  EXPECT_EQ(ReadState(game).latestHero, "Bobby");
  EXPECT_NE(StripColourCodes(Read(kTodayLogFile)).find("Bobby has slain Tiny Wyrm!"),
            std::string::npos);
}

TEST_F(Visit, ColoursOnlyWhenTheDropFileSaysAnsi) {
  Store(Player("Bobby", "Bob@FOO"), 0);
  ASSERT_EQ(Play({"x", "Q"}), 0);
  EXPECT_EQ(link_.out.find('\x1b'), std::string::npos);
  CloseGameFiles(game);
  // The second visit uses its own link, so its output is checked apart from the first.
  TScriptLink ansiLink;
  ansiLink.Type("x");
  ansiLink.Type("Q");
  drop_.ansi = true;
  TGameIo io(ansiLink, true, 24, ansiLink.Clock());
  ASSERT_EQ(RunVisit(game, io, drop_, dice_), 0);
  // With ANSI on, the menu letter (F) comes in bright yellow, 0;1;33.
  EXPECT_NE(ansiLink.out.find("\x1b[0;1;33m(F)"), std::string::npos);
}

TEST_F(Visit, EveryScreenFitsTheRows) {
  // Twenty-five other players plus Bobby make a list longer than a 10-row screen.
  for (int i = 0; i < 25; ++i) Store(Player("P" + std::to_string(i), "k" + std::to_string(i)), i);
  Store(Player("Bobby", "Bob@FOO"), 25);
  std::vector<std::string> keys = {"x", "W"};
  for (int i = 0; i < 4; ++i) keys.push_back("k");
  keys.push_back("\r");
  keys.push_back("S");
  for (int i = 0; i < 4; ++i) keys.push_back("k");
  keys.push_back("L");
  for (int i = 0; i < 6; ++i) keys.push_back("k");
  keys.push_back("Q");
  const int rows = 10;
  ASSERT_EQ(Play(keys, rows), 0);
  EXPECT_NE(Plain().find("P24"), std::string::npos);  // the list went to its end
  size_t from = 0;
  // Each slice between two read marks is what the game sent between two reads.
  for (size_t mark : link_.readMarks) {
    const std::string page = link_.out.substr(from, mark - from);
    size_t lines = 0;
    for (size_t at = page.find("\r\n"); at != std::string::npos; at = page.find("\r\n", at + 1))
      ++lines;
    // The first line end closes the line the player typed on; what comes
    // after it must fit on the screen, the last row holding the prompt.
    EXPECT_LE(lines, static_cast<size_t>(rows)) << page;
    from = mark;
  }
}

TEST_F(Visit, AFileErrorEndsTheVisitWithAMessage) {
  ASSERT_TRUE(plat::CreateDirs(In("player.bin")));  // cannot be opened as a file
  // RunVisit gives 1 for a visit stopped by the game's files and still tells the player why.
  EXPECT_EQ(Play({"x", "Q"}), 1);
  EXPECT_NE(Plain().find("The game's files could not be used"), std::string::npos) << Plain();
}

}  // namespace
