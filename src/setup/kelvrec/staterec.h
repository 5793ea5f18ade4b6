// The game's global state: the one 40-byte record of state.bin.
#pragma once
#include <cstdint>
#include <string>

struct TStateRec {
  std::string latestHero;   // T(20)
  int64_t odanMarriedTo;    // I16; record number, -1 none
  int64_t linnetMarriedTo;  // I16; record number, -1 none
  int64_t daysRunning;      // U32; today's game day
  int64_t wonBy;            // I16; record number of the winner, -1 none
  int64_t state30;          // U32; carried through
  int64_t state34;          // I16; carried through
  int64_t lostGold;         // I32; lost forest gold

  TStateRec();
};

constexpr int kStateRecSize = 40;

void InitStateRec(TStateRec& rec);
std::string EncodeStateRec(const TStateRec& rec);
void DecodeStateRec(const std::string& bytes, TStateRec& rec);
