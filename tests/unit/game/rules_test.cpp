/*
 * Checks the game's pure rules on player records, settings and stock tables, each TDice built from
 * a fixed number. It covers damage ranges, monster choice by level, gear bonuses, new days, new
 * characters, victory, death, levelling and healing prices.
 */
#include "game/rules.h"

#include <gtest/gtest.h>

#include <set>

#include "setup/kelvrec/stock.h"

namespace {

TEST(Rules, DamageStaysWithinHalfToWholeAttackLessDefence) {
  TDice dice(7);
  struct {
    int64_t attack, defence, lo, hi;
  } cases[] = {
      {14, 0, 7, 14}, {15, 0, 7, 15}, {14, 3, 4, 11}, {14, 20, 0, 0}, {0, 0, 0, 0}, {-5, 0, 0, 0},
  };
  // Damage runs from attack/2 − defence up to attack − defence and is never below 0. So 14 vs 3
  // gives 7 − 3 = 4 up to 11, 15 halves to 7, and 14 vs 20 or a negative attack give only 0.
  for (const auto& c : cases) {
    std::set<int64_t> seen;
    for (int i = 0; i < 2000; ++i) {
      const int64_t d = HitDamage(dice, c.attack, c.defence);
      ASSERT_GE(d, c.lo) << c.attack << " vs " << c.defence;
      ASSERT_LE(d, c.hi) << c.attack << " vs " << c.defence;
      seen.insert(d);
    }
    // The 2000 draws must reach both ends, not merely stay inside them.
    EXPECT_EQ(*seen.begin(), c.lo);  // both ends are reached
    EXPECT_EQ(*seen.rbegin(), c.hi);
  }
}

TEST(Rules, AMonsterOfThePlayersLevel) {
  TDice dice(11);
  for (int level = 1; level <= kMaxLevel; ++level) {
    std::set<int> seen;
    for (int i = 0; i < 500; ++i) seen.insert(MonsterIndexFor(level, kMonsterRows, dice));
    // Each level's monsters start at (level − 1) × kMonstersPerLevel, and only the first ten from
    // there are ever drawn.
    const int first = (level - 1) * kMonstersPerLevel;
    EXPECT_EQ(*seen.begin(), first) << level;
    // Ten of each level's eleven; level 12 has just ten.
    EXPECT_EQ(*seen.rbegin(), first + 9) << level;
    EXPECT_EQ(seen.size(), 10u) << level;
  }
  // Out-of-range levels and short tables stay inside the table.
  EXPECT_LT(MonsterIndexFor(99, kMonsterRows, dice), kMonsterRows);
  EXPECT_GE(MonsterIndexFor(-3, kMonsterRows, dice), 0);
  EXPECT_LE(MonsterIndexFor(5, 12, dice), 11);
  // An empty table has no index to give, so the result is -1.
  EXPECT_EQ(MonsterIndexFor(5, 0, dice), -1);
}

TEST(Rules, GearBonusesComeFromTheTablesInForce) {
  std::vector<TWeapArmRec> weapons = StockWeapons();
  TPlayerRec p;  // strength 10 with weapon 1
  // Attack is strength plus the bonus in the row named by weaponNum, taken from the table passed
  // in.
  EXPECT_EQ(AttackPower(p, weapons), 10 + weapons[1].bonus);
  weapons[1].bonus = 100;  // the sysop changed the table
  EXPECT_EQ(AttackPower(p, weapons), 110);
  p.weaponNum = 40;  // a number the table lacks gives no bonus
  EXPECT_EQ(AttackPower(p, weapons), 10);
  EXPECT_EQ(DefencePower(p, StockArmours()), 1 + StockArmours()[1].bonus);
  EXPECT_EQ(TradeInValue(weapons, 0), 0);  // bare hands are worth nothing
  // Trade-in is half the row's price by integer division; row 0 and row 16 give 0.
  EXPECT_EQ(TradeInValue(weapons, 2), weapons[2].price / 2);
  EXPECT_EQ(TradeInValue(weapons, 16), 0);
}

TEST(Rules, ANewDayOnlyWhenTheDayChanged) {
  TSettings s;
  s.ForestFightsPerDay = 9;
  s.PlayerFightsPerDay = 2;
  TPlayerRec p;
  p.lastDay = 4;
  p.forestFights = 0;
  p.hitPoints = 0;
  p.maxHitPoints = 30;
  p.dead = true;
  p.seenMaster = true;
  p.seenDragon = true;
  EXPECT_FALSE(StartNewDayIfDue(p, 4, s));
  EXPECT_EQ(p.forestFights, 0);
  EXPECT_TRUE(p.dead);
  // Any day number other than lastDay starts a new day, even a smaller one, as day 0 after day 1
  // shows below. Fights are refilled from the settings, the dead rise at full hit points, and the
  // master and dragon flags are cleared.
  EXPECT_TRUE(StartNewDayIfDue(p, 5, s));
  EXPECT_EQ(p.lastDay, 5);
  EXPECT_EQ(p.forestFights, 9);
  EXPECT_EQ(p.playerFights, 2);
  EXPECT_FALSE(p.dead);
  EXPECT_EQ(p.hitPoints, 30);
  EXPECT_FALSE(p.seenMaster);
  EXPECT_FALSE(p.seenDragon);
  // The set-up program's "new day" on the first game day sets day 1.
  p.lastDay = 1;
  EXPECT_TRUE(StartNewDayIfDue(p, 0, s));
  // Settings out of the fields' range are kept inside them.
  s.ForestFightsPerDay = -3;
  p.lastDay = 0;
  StartNewDayIfDue(p, 1, s);
  // A setting of -3 fights a day is held at 0.
  EXPECT_EQ(p.forestFights, 0);
}

TEST(Rules, ANewCharacterStartsWithTodaysFights) {
  TSettings s;
  s.ForestFightsPerDay = 21;
  const TPlayerRec p = NewCharacter("Ann@BBS", "Ann", 'F', 3, s);
  EXPECT_EQ(p.realName, "Ann@BBS");
  EXPECT_EQ(p.name, "Ann");
  EXPECT_EQ(p.sex, "F");
  EXPECT_EQ(p.lastDay, 3);
  EXPECT_EQ(p.forestFights, 21);
  EXPECT_EQ(p.level, 1);
  EXPECT_FALSE(p.onNow);
  // The sex char is kept as a one-letter string.
  EXPECT_EQ(NewCharacter("b", "b", 'M', 0, s).sex, "M");
}

TEST(Rules, VictoryDeathAndLevels) {
  TPlayerRec p;
  p.gold = 100;
  p.experience = 95;
  ApplyVictory(p, 40, 10);
  EXPECT_EQ(p.gold, 140);
  EXPECT_EQ(p.experience, 105);
  // Each sum is held at kMaxGold rather than passing it.
  ApplyVictory(p, kMaxGold, kMaxGold);  // the 32-bit fields never overflow
  EXPECT_EQ(p.gold, kMaxGold);
  EXPECT_EQ(p.experience, kMaxGold);

  p.gold = 250;
  p.experience = 1000;
  p.hitPoints = 3;
  // Death returns the gold carried and takes all of it; here experience also drops from 1000 to
  // 900.
  EXPECT_EQ(ApplyDeath(p), 250);
  EXPECT_EQ(p.gold, 0);
  EXPECT_TRUE(p.dead);
  EXPECT_EQ(p.hitPoints, 0);
  EXPECT_EQ(p.experience, 900);

  const TTrainerRec& master = StockMasters()[0];
  TPlayerRec q;
  q.experience = master.expNeeded - 1;
  EXPECT_FALSE(MasterIsReady(q, master));
  q.experience = master.expNeeded;
  // A master is ready at exactly expNeeded.
  EXPECT_TRUE(MasterIsReady(q, master));
  q.hitPoints = 2;
  ApplyLevelUp(q, master);
  EXPECT_EQ(q.level, 2);
  // The 20 here, and the strength 10 and defence 1 below, are the default record's starting
  // values.
  EXPECT_EQ(q.maxHitPoints, 20 + master.hpGained);
  EXPECT_EQ(q.hitPoints, q.maxHitPoints);
  EXPECT_EQ(q.strength, 10 + master.strGained);
  EXPECT_EQ(q.defence, 1 + master.defGained);
  q.level = kMaxLevel;
  ApplyLevelUp(q, master);
  EXPECT_EQ(q.level, kMaxLevel);
  // At kMaxLevel a level-up changes nothing, and no master is ready.
  EXPECT_FALSE(MasterIsReady(q, master));
}

TEST(Rules, HealingAndTheMastersWords) {
  TPlayerRec p;
  p.level = 3;
  p.maxHitPoints = 50;
  p.hitPoints = 40;
  EXPECT_EQ(HealPricePerPoint(p), 6);
  // Level 3 costs 6 gold a point, so 10 missing points cost 60; hit points above the maximum cost
  // nothing.
  EXPECT_EQ(FullHealCost(p), 60);
  p.hitPoints = 60;
  EXPECT_EQ(FullHealCost(p), 0);
  // Every &PWE is replaced, not only the first.
  EXPECT_EQ(FillWeaponToken("A &PWE? And a &PWE again.", "Stick"), "A Stick? And a Stick again.");
  EXPECT_EQ(FillWeaponToken("No token.", "Stick"), "No token.");
}

}  // namespace
