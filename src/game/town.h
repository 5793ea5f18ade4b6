// The town square: the game's main menu, from which every place is reached.
#pragma once
#include "game/game.h"

// Until the player quits, dies or the visit ends.
void Town(TGame& g);
