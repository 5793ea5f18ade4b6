// The game tables menu: weapons, armour, masters, forest monsters and the
// dragon, each edited as an override file in the game folder.
#pragma once

#include "setup/kelvrec/gamefolder.h"

void EditGameTables(TGameFolder& game);
