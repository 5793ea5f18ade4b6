// Halvard's training ground: the master of the player's level tells how
// much experience is still wanting and, once a day, takes a challenge.
// Beating the master is the only way to the next level. A master does not
// kill: a beaten player is sent home with 1 hit point.
#pragma once
#include "game/game.h"

void MasterHall(TGame& g);
