// The player's own stats, and the list of every player in the game.
#pragma once
#include <vector>

#include "game/game.h"

void ShowStats(TGame& g);
void ListPlayers(TGame& g);

// Live players ranked for the list: most experience first, then by record.
std::vector<TPlayerRec> RankPlayers(std::vector<TPlayerRec> players);
