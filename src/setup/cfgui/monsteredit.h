// The forest monster editor (131 monsters, 15 to a page, saved whole as
// lenemy.bin) and the dragon editor (dragon.bin, one record).
#pragma once
#include "setup/cfgkit/fields.h"
#include "setup/kelvrec/gamefolder.h"
#include "setup/kelvrec/monsterrec.h"

// The fields of one monster, bound to `m`, as both editors show them.
void AddMonsterFields(TFields& fields, TMonsterRec& m);

void EditMonsters(TGameFolder& game);
void EditDragon(TGameFolder& game);
