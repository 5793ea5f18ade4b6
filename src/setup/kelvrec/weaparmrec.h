// A weapon or an armour: one 28-byte record of weapon.bin or armour.bin.
#pragma once
#include <cstdint>
#include <string>

struct TWeapArmRec {
  std::string name;   // T(20)
  int64_t price = 0;  // U32
  int64_t bonus = 0;  // U32: strength bonus of a weapon, defence of an armour
};

constexpr int kWeapArmRecSize = 28;

void InitWeapArmRec(TWeapArmRec& rec);
std::string EncodeWeapArmRec(const TWeapArmRec& rec);
void DecodeWeapArmRec(const std::string& bytes, TWeapArmRec& rec);
