// The masters editor: Halvard's eleven trainers, one per level, saved whole
// as trainers.bin.
#pragma once

#include "setup/kelvrec/gamefolder.h"

void EditMasters(TGameFolder& game);
