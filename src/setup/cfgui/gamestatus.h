// The game status screen: days running, players, the latest hero, a winner
// and the marriages of the two townsfolk, from state.bin and player.bin.
#pragma once

// Looks only: a game without state.bin or player.bin gets neither file.
void ShowGameStatus();
