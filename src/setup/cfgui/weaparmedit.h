// The weapons and the armour editor (one screen, given the kind): the 15
// shop rows as the game sees them, saved whole as weapon.bin or armour.bin.
#pragma once
#include "setup/kelvrec/gamefolder.h"
#include "setup/kelvrec/tables.h"

void EditWeapArm(TGameFolder& game, TWeapArmKind kind);
