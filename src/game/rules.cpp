/*
 * Implements the game's arithmetic over player records and tables, with no input or output. Each
 * stat change is clamped to the record limits. Gear bonuses are looked up from the tables at the
 * time of use. All randomness goes through TDice, so a die with a fixed seed repeats the same
 * results.
 */
#include "game/rules.h"

#include <algorithm>

#include "setup/kelvrec/stock.h"

namespace {

// Expects lo <= hi and brings v into the range [lo, hi].
int64_t Clamp(int64_t v, int64_t lo, int64_t hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

int64_t TDice::Roll(int64_t lo, int64_t hi) {
  // The distribution needs lo <= hi. Returning early also answers lo when the two bounds are
  // equal.
  if (hi <= lo) return lo;
  return std::uniform_int_distribution<int64_t>(lo, hi)(engine_);
}

int64_t GearBonus(const std::vector<TWeapArmRec>& table, int64_t num) {
  if (num < 0 || num >= static_cast<int64_t>(table.size())) return 0;
  return table[static_cast<size_t>(num)].bonus;
}

int64_t AttackPower(const TPlayerRec& p, const std::vector<TWeapArmRec>& weapons) {
  return std::max<int64_t>(p.strength, 0) + GearBonus(weapons, p.weaponNum);
}

int64_t DefencePower(const TPlayerRec& p, const std::vector<TWeapArmRec>& armours) {
  return std::max<int64_t>(p.defence, 0) + GearBonus(armours, p.armourNum);
}

int64_t HitDamage(TDice& dice, int64_t attack, int64_t defence) {
  attack = std::max<int64_t>(attack, 0);
  // Attack 9 gives a fixed 4 plus a roll of 0 to 5, so blows of 4 to 9; against defence 6 that is
  // 0 to 3 damage. For odd attacks the fixed half rounds down and the random half rounds up.
  const int64_t blow = attack / 2 + dice.Roll(0, attack - attack / 2);
  return std::max<int64_t>(blow - std::max<int64_t>(defence, 0), 0);
}

int MonsterIndexFor(int64_t level, int tableSize, TDice& dice) {
  if (tableSize <= 0) return -1;
  level = Clamp(level, 1, kMaxLevel);
  // Each level owns a block of kMonstersPerLevel rows starting at (level-1) times that count. The
  // roll stops one short of the block's last row, and the final clamp keeps the index inside a
  // shorter table.
  const int64_t first = (level - 1) * kMonstersPerLevel;
  const int64_t index = first + dice.Roll(0, kMonstersPerLevel - 2);
  return static_cast<int>(Clamp(index, 0, tableSize - 1));
}

TPlayerRec NewCharacter(const std::string& realName, const std::string& name, char sex,
                        int64_t today, const TSettings& s) {
  TPlayerRec p;
  p.name = name;
  p.realName = realName;
  p.sex = sex == 'F' ? "F" : "M";
  // Setting the last day to yesterday makes the call below grant today's fights and full hit
  // points.
  p.lastDay = today - 1;
  StartNewDayIfDue(p, today, s);
  return p;
}

bool StartNewDayIfDue(TPlayerRec& p, int64_t today, const TSettings& s) {
  // Any other day counts: the set-up program's "new day" may move the day
  // last played past today when the game is on its first day.
  if (p.lastDay == today) return false;
  p.lastDay = today;
  p.forestFights = Clamp(s.ForestFightsPerDay, 0, kMaxStat);
  p.playerFights = Clamp(s.PlayerFightsPerDay, 0, kMaxStat);
  p.seenMaster = false;
  p.seenDragon = false;
  p.flirtedInn = false;
  p.heardBard = false;
  p.divorcedToday = false;
  p.leftBank = false;
  p.goldTransferred = 0;
  p.dayFlags[2] = false;
  p.dead = false;
  // Max hit points are held to at least 1 before healing, so the player who rises here never has 0
  // hit points.
  p.maxHitPoints = Clamp(p.maxHitPoints, 1, kMaxStat);
  p.hitPoints = p.maxHitPoints;
  return true;
}

void ApplyVictory(TPlayerRec& p, int64_t gold, int64_t experience) {
  // Negative awards are ignored, and both totals stop at kMaxGold.
  p.gold = Clamp(p.gold + std::max<int64_t>(gold, 0), 0, kMaxGold);
  p.experience = Clamp(p.experience + std::max<int64_t>(experience, 0), 0, kMaxGold);
}

int64_t ApplyDeath(TPlayerRec& p) {
  const int64_t lost = std::max<int64_t>(p.gold, 0);
  p.gold = 0;
  p.dead = true;
  p.hitPoints = 0;
  // A tenth is lost, rounded down: 1234 experience becomes 1234 - 123 = 1111.
  p.experience = std::max<int64_t>(p.experience - p.experience / 10, 0);
  return lost;
}

void ApplyLevelUp(TPlayerRec& p, const TTrainerRec& master) {
  p.level = Clamp(p.level + 1, 1, kMaxLevel);
  p.maxHitPoints = Clamp(p.maxHitPoints + master.hpGained, 1, kMaxStat);
  p.strength = Clamp(p.strength + master.strGained, 0, kMaxStat);
  p.defence = Clamp(p.defence + master.defGained, 0, kMaxStat);
  p.hitPoints = p.maxHitPoints;
}

bool MasterIsReady(const TPlayerRec& p, const TTrainerRec& master) {
  // A player at kMaxLevel is never ready, so ApplyLevelUp is not reached through a challenge at
  // the top level.
  return p.level < kMaxLevel && p.experience >= master.expNeeded;
}

// Level 3 pays 6 gold a point. Levels outside 1..kMaxLevel are priced as the nearest end, so the
// price is always at least 2.
int64_t HealPricePerPoint(const TPlayerRec& p) { return 2 * Clamp(p.level, 1, kMaxLevel); }

int64_t FullHealCost(const TPlayerRec& p) {
  return std::max<int64_t>(p.maxHitPoints - p.hitPoints, 0) * HealPricePerPoint(p);
}

int64_t TradeInValue(const std::vector<TWeapArmRec>& table, int64_t num) {
  // Row 0 and rows past the table are worth nothing. A row priced 300 trades in for 150.
  if (num <= 0 || num >= static_cast<int64_t>(table.size())) return 0;
  return table[static_cast<size_t>(num)].price / 2;
}

// Replaces matches from left to right and resumes after each one, so a weapon name that itself
// contains the token is not replaced again. A line with no token comes back unchanged.
std::string FillWeaponToken(const std::string& line, const std::string& weaponName) {
  static const std::string kToken = "&PWE";
  std::string out;
  size_t from = 0;
  for (size_t at; (at = line.find(kToken, from)) != std::string::npos; from = at + kToken.size())
    out += line.substr(from, at - from) + weaponName;
  return out + line.substr(from);
}
