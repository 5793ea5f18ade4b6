// The forest: a fight a turn against a monster of the player's level, while
// the day's forest fights last; at the last level, the Gravewyrm once a day.
#pragma once
#include "game/fight.h"
#include "game/game.h"

// Until the player goes back to town, dies or the visit ends.
void Forest(TGame& g);

// Settles a fight the player lost in the forest: death, the gold left
// behind, the day's log. Saves the player.
void SettleDeath(TGame& g, const TFoe& foe);
