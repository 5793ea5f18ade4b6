// A fight between the player and one foe (a forest monster, a master or the
// dragon), blow for blow, the player choosing each round.
#pragma once
#include <cstdint>
#include <string>

#include "game/game.h"
#include "setup/kelvrec/monsterrec.h"
#include "setup/kelvrec/trainerrec.h"

struct TFoe {
  std::string name;
  std::string weapon;
  std::string deathLine;  // shown when it falls; may be empty
  int64_t strength = 0;
  int64_t hitPoints = 1;
  int64_t gold = 0;
  int64_t experience = 0;
};

TFoe FoeFromMonster(const TMonsterRec& m);
TFoe FoeFromMaster(const TTrainerRec& m);

enum class TFightEnd {
  kWon,
  kLost,   // the player's hit points ran out (they are left at 0)
  kFled,
  kLeft,   // the visit ended in the middle of the fight
};

// Rounds until one side falls, the player runs away (when mayFlee) or the
// visit ends. Changes only g.player's hit points; the caller settles the
// outcome and saves.
TFightEnd RunFight(TGame& g, TFoe foe, bool mayFlee);
