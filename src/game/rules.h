// The game's rules: numbers only, no screens and no files, so that every
// rule can be tried with a seeded die.
//
// A player's attack is their strength plus their weapon's bonus and their
// defence their defence plus their armour's bonus, both from the tables in
// force: the bonus is not folded into the record, so a sysop's change of a
// table never leaves a player with a bonus they no longer carry.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "setup/kelvrec/monsterrec.h"
#include "setup/kelvrec/playerrec.h"
#include "setup/kelvrec/settings.h"
#include "setup/kelvrec/trainerrec.h"
#include "setup/kelvrec/weaparmrec.h"

class TDice {
 public:
  explicit TDice(uint64_t seed) : engine_(seed) {}
  // A whole number from lo to hi, both included (lo when hi < lo).
  int64_t Roll(int64_t lo, int64_t hi);

 private:
  std::mt19937_64 engine_;
};

constexpr int kMaxLevel = 12;
// Gold and experience stop here, well inside the records' 32-bit fields.
constexpr int64_t kMaxGold = 2000000000;
// Hit points, strength and defence are 16-bit fields.
constexpr int64_t kMaxStat = 32000;

// The bonus of row `num` of a weapon or armour table; 0 for a row it lacks.
int64_t GearBonus(const std::vector<TWeapArmRec>& table, int64_t num);
int64_t AttackPower(const TPlayerRec& p, const std::vector<TWeapArmRec>& weapons);
int64_t DefencePower(const TPlayerRec& p, const std::vector<TWeapArmRec>& armours);

// One blow: half the attack plus up to half again, less the defence; never
// below 0.
int64_t HitDamage(TDice& dice, int64_t attack, int64_t defence);

// The forest monster a player of `level` meets: one of the first ten of the
// eleven monsters of that level (the table's last ten for level 12).
int MonsterIndexFor(int64_t level, int tableSize, TDice& dice);

// A new character: the record defaults, with today's new day already given.
TPlayerRec NewCharacter(const std::string& realName, const std::string& name, char sex,
                        int64_t today, const TSettings& s);

// When the player last played on another game day than today: today's
// fights and once-a-day chances come back, the dead rise and wounds heal.
// True when it was a new day.
bool StartNewDayIfDue(TPlayerRec& p, int64_t today, const TSettings& s);

// A won fight's gold and experience.
void ApplyVictory(TPlayerRec& p, int64_t gold, int64_t experience);
// A lost forest fight: dead until tomorrow, the gold on hand lost to the
// forest and a tenth of the experience gone. Answers the gold lost.
int64_t ApplyDeath(TPlayerRec& p);
// Beating the master of the player's level: the next level and its gains.
void ApplyLevelUp(TPlayerRec& p, const TTrainerRec& master);

// Whether the player may challenge the master of their level today.
bool MasterIsReady(const TPlayerRec& p, const TTrainerRec& master);

// Gold per hit point at the healer, and the cost to heal every wound.
int64_t HealPricePerPoint(const TPlayerRec& p);
int64_t FullHealCost(const TPlayerRec& p);
// What a shop pays for the gear a player carries: half its price.
int64_t TradeInValue(const std::vector<TWeapArmRec>& table, int64_t num);

// A master's line with "&PWE" standing for the player's weapon.
std::string FillWeaponToken(const std::string& line, const std::string& weaponName);
