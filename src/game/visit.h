// One visit from start to end: the game day, the player found by the drop
// file's real name (or a new character made), marked as on line, the town,
// and on every way out (quit, death, end of input, time up, a file error)
// the player saved with the on-line mark cleared.
#pragma once
#include "game/gameargs.h"
#include "game/gameio.h"
#include "game/rules.h"
#include "setup/kelvrec/gamefolder.h"

// Runs the visit in the game folder, loading its kelv.ini into
// folder.settings first. Answers the exit code: 0, or 1 when the game's
// files failed it.
int RunVisit(TGameFolder& folder, TGameIo& io, const TDropInfo& drop, TDice& dice);
