// The built-in tables the game uses when no override file replaces them.
#pragma once
#include <vector>

#include "setup/kelvrec/monsterrec.h"
#include "setup/kelvrec/trainerrec.h"
#include "setup/kelvrec/weaparmrec.h"

constexpr int kWeapArmRows = 16;   // row 0: bare hands / no armour
constexpr int kMasterRows = 11;    // levels 1..11
constexpr int kMonsterRows = 131;  // monster i is of level i / 11 + 1
constexpr int kMonstersPerLevel = 11;

const std::vector<TWeapArmRec>& StockWeapons();
const std::vector<TWeapArmRec>& StockArmours();
const std::vector<TTrainerRec>& StockMasters();  // [0] is level 1
const std::vector<TMonsterRec>& StockMonsters();
const TMonsterRec& StockDragon();
