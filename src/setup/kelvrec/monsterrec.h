// A forest monster or the dragon: one 236-byte record of lenemy.bin or
// dragon.bin. Names and texts may hold back-quote colour codes.
#pragma once
#include <cstdint>
#include <string>

struct TMonsterRec {
  std::string name;       // T(60)
  int64_t strength;       // I32
  int64_t gold;           // I32
  std::string weapon;     // T(60)
  int64_t experience;     // I32
  int64_t hitPoints;      // I32
  std::string deathLine;  // T(100): shown when it dies

  TMonsterRec();
};

constexpr int kMonsterRecSize = 236;

void InitMonsterRec(TMonsterRec& rec);
std::string EncodeMonsterRec(const TMonsterRec& rec);
void DecodeMonsterRec(const std::string& bytes, TMonsterRec& rec);
