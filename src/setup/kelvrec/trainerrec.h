// A master (trainer) of one level: one 214-byte record of trainers.bin.
#pragma once
#include <cstdint>
#include <string>

struct TTrainerRec {
  std::string name;        // T(30)
  std::string weapon;      // T(20)
  std::string beatenLine;  // T(50): what the master says when beaten
  std::string readyLine1;  // T(50): "&PWE" stands for the player's weapon
  std::string readyLine2;  // T(50)
  int64_t strength;        // I16
  int64_t hitPoints;       // I16
  // What the player gains on beating the master (I16 each).
  int64_t hpGained;
  int64_t strGained;
  int64_t defGained;
  int64_t expNeeded;  // I32: experience needed to challenge

  TTrainerRec();
};

constexpr int kTrainerRecSize = 214;

void InitTrainerRec(TTrainerRec& rec);
std::string EncodeTrainerRec(const TTrainerRec& rec);
void DecodeTrainerRec(const std::string& bytes, TTrainerRec& rec);
