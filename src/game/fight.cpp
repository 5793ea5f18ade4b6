/*
 * Builds foes from monster and master records and runs a fight round by round: the player acts,
 * then a foe still standing strikes back, until one side falls, the player escapes or the visit
 * ends.
 */
#include "game/fight.h"

#include <algorithm>

#include "common/text.h"

TFoe FoeFromMonster(const TMonsterRec& m) {
  TFoe f;
  f.name = m.name;
  f.weapon = m.weapon;
  f.deathLine = m.deathLine;
  f.strength = m.strength;
  f.hitPoints = m.hitPoints;
  f.gold = m.gold;
  f.experience = m.experience;
  return f;
}

// Gold and experience are left at zero.
TFoe FoeFromMaster(const TTrainerRec& m) {
  TFoe f;
  f.name = m.name;
  f.weapon = m.weapon;
  f.deathLine = m.beatenLine;
  f.strength = m.strength;
  f.hitPoints = m.hitPoints;
  return f;
}

namespace {

void ShowStanding(TGame& g, const TFoe& foe) {
  g.io.Line();
  g.io.Line(Format("  `7Your hit points: `0%lld`7    ", static_cast<long long>(g.player.hitPoints)) +
            foe.name + "`7's hit points: `@" + std::to_string(foe.hitPoints) + "`7");
}

// The foe's blow; true when it fells the player.
bool FoeStrikes(TGame& g, const TFoe& foe) {
  const int64_t defence = DefencePower(g.player, g.tables.armours);
  const int64_t damage = HitDamage(g.dice, foe.strength, defence);
  if (damage == 0) {
    g.io.Line("  `7" + foe.name + "`7 swings its " + foe.weapon + "`7 and misses you.");
    return false;
  }
  // Hit points are floored at 0, so a blow bigger than what is left never makes them negative.
  g.player.hitPoints = std::max<int64_t>(g.player.hitPoints - damage, 0);
  g.io.Line("  `7" + foe.name + "`7 hits you with its " + foe.weapon + "`7 for `@" +
            std::to_string(damage) + "`7 damage!");
  return g.player.hitPoints <= 0;
}

}  // namespace

TFightEnd RunFight(TGame& g, TFoe foe, bool mayFlee) {
  // A record with 0 or fewer hit points still gives a foe that must be hit once.
  foe.hitPoints = std::max<int64_t>(foe.hitPoints, 1);
  g.io.Line();
  g.io.Line("  `7You face `!" + foe.name + "`7, armed with " + foe.weapon + "`7!");
  while (g.Live()) {
    ShowStanding(g, foe);
    g.io.Write(mayFlee ? "  `$(A)`7ttack  `$(R)`7un away: " : "  `$(A)`7ttack: ");
    const int key = g.io.ReadChoice(mayFlee ? "AR" : "A");
    // 0 means the visit has ended; leaving the loop reports kLeft.
    if (key == 0) break;
    if (key == 'R') {
      // Escape needs a roll above 1; a failed attempt gives the foe a free blow, with no attack by
      // the player that round.
      if (g.dice.Roll(1, 3) > 1) {
        g.io.Line("  `7You slip away while " + foe.name + "`7 looks the other way.");
        return TFightEnd::kFled;
      }
      g.io.Line("  `7You try to run, but " + foe.name + "`7 blocks your way!");
      if (FoeStrikes(g, foe)) return TFightEnd::kLost;
      continue;
    }
    // The player's blow meets no defence (0) from the foe.
    const int64_t damage = HitDamage(g.dice, AttackPower(g.player, g.tables.weapons), 0);
    if (damage == 0) {
      g.io.Line("  `7You swing at " + foe.name + "`7 and miss.");
    } else {
      foe.hitPoints -= damage;
      g.io.Line("  `7You hit " + foe.name + "`7 for `0" + std::to_string(damage) + "`7 damage!");
    }
    if (foe.hitPoints <= 0) {
      if (!foe.deathLine.empty()) g.io.Line("  `%" + foe.deathLine + "`7");
      return TFightEnd::kWon;
    }
    // The foe answers only when it survived the player's blow.
    if (FoeStrikes(g, foe)) return TFightEnd::kLost;
  }
  return TFightEnd::kLeft;
}
