// The town's shops: Brannoc's weapons, Sefa's armour and the healer.
//
// The weapon and armour shops read their table again on every visit to the
// shop, so a row the sysop renamed or repriced in the set-up program is
// what the next customer sees. A purchase trades in what the player
// carries for half its price.
#pragma once
#include "game/game.h"
#include "setup/kelvrec/tables.h"

void GearShop(TGame& g, TWeapArmKind kind);
void Healer(TGame& g);
