// The built-in weapons and armours. Prices grow by about 2.6 times a row and
// bonuses by about 1.45, so each row is worth buying at the level where its
// price is within reach. Row 0 is never stored in a file.
#include "setup/kelvrec/stock.h"

namespace {

struct TGearRow {
  const char* name;
  int64_t price;
  int64_t bonus;
};

std::vector<TWeapArmRec> MakeRows(const TGearRow (&rows)[kWeapArmRows]) {
  std::vector<TWeapArmRec> out;
  for (const TGearRow& r : rows) {
    TWeapArmRec rec;
    rec.name = r.name;
    rec.price = r.price;
    rec.bonus = r.bonus;
    out.push_back(rec);
  }
  return out;
}

const TGearRow kWeapons[kWeapArmRows] = {
    {"Fists", 0, 0},
    {"Stick", 250, 4},
    {"Skinning Knife", 650, 7},
    {"Woodsman's Hatchet", 1700, 12},
    {"Iron Cudgel", 4400, 18},
    {"Falchion", 11000, 27},
    {"Bearded Axe", 30000, 40},
    {"Bastard Sword", 77000, 58},
    {"War Pick", 200000, 85},
    {"Ranseur", 520000, 125},
    {"Flanged Mace", 1300000, 180},
    {"Runed Claymore", 3500000, 260},
    {"Thunder Maul", 9100000, 380},
    {"Frostbrand", 24000000, 550},
    {"Emberglaive", 62000000, 800},
    {"Wyrmbane", 160000000, 1150},
};

const TGearRow kArmours[kWeapArmRows] = {
    {"Nothing", 0, 0},
    {"Coat", 200, 2},
    {"Padded Jerkin", 520, 4},
    {"Hide Vest", 1400, 7},
    {"Boiled Leather", 3500, 11},
    {"Studded Leather", 9100, 17},
    {"Ring Mail", 24000, 26},
    {"Scale Hauberk", 62000, 38},
    {"Chain Shirt", 160000, 56},
    {"Brigandine", 420000, 82},
    {"Splint Mail", 1100000, 120},
    {"Half Plate", 2800000, 175},
    {"Knight's Plate", 7300000, 255},
    {"Mithral Weave", 19000000, 370},
    {"Dragonscale Mail", 49000000, 540},
    {"Aegis of Dawn", 130000000, 790},
};

}  // namespace

const std::vector<TWeapArmRec>& StockWeapons() {
  static const std::vector<TWeapArmRec> rows = MakeRows(kWeapons);
  return rows;
}

const std::vector<TWeapArmRec>& StockArmours() {
  static const std::vector<TWeapArmRec> rows = MakeRows(kArmours);
  return rows;
}
