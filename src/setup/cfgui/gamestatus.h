// The game status screen: days running, players, the latest hero, a winner
// and the marriages of the two townsfolk, from state.bin and player.bin.
#pragma once

#include "setup/kelvrec/gamefolder.h"

// Looks only: a game without state.bin or player.bin gets neither file.
void ShowGameStatus(TGameFolder& game);
