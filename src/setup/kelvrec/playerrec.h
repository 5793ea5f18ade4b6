// A player of the game: one 807-byte record of player.bin, record n being
// player number n. Every field is kept, also those the set-up program never
// edits, so that a read followed by a write changes nothing it did not mean to.
#pragma once
#include <cstdint>
#include <string>

struct TPlayerRec {
  std::string name;      // T(20); "X" marks a deleted record
  std::string realName;  // T(50); the BBS real name the game finds players by
  int64_t hitPoints;     // I16
  bool divorcedToday;
  bool hasAmulet;
  int64_t daysGone;        // I16
  int64_t maxHitPoints;    // I16
  int64_t weaponNum;       // I8, 0..15
  std::string weaponName;  // T(20)
  bool seenMaster;
  int64_t forestFights;  // I16
  int64_t playerFights;  // I16
  int64_t gold;          // I32
  int64_t bank;          // I32
  int64_t defence;       // I16
  int64_t strength;      // I16
  int64_t charm;         // I16
  bool seenDragon;
  bool flirtedInn;
  int64_t level;           // I8, 1..12
  int64_t lastDay;         // U32; a value below today's game day gives a new day
  std::string armourName;  // T(20)
  int64_t armourNum;       // I8, 0..15
  bool dead;
  bool atInn;
  int64_t gems;        // I16
  int64_t experience;  // I32
  std::string sex;     // T(1), "M" or "F"
  bool heardBard;
  int64_t reincarnatedDay;  // U32
  int64_t lays;             // I16
  bool flag162;             // carried through
  bool onNow;               // set by the game while the player is on line
  std::string timeText;     // T(5) "hh:nn"; carried through
  int64_t charClass;        // I8: 1 Death Knight, 2 Mystic, 3 Thief
  bool hasHorse;
  int64_t kids;         // I16
  int64_t dragonKills;  // I16
  // I8 each: [0..2] Death Knight, Mystical, Thieving skill (0..40);
  // [3..5] uses of each left today (0..100).
  int64_t skills[6];
  int64_t marriedTo;        // I16; spouse's record number, -1 none
  int64_t goldTransferred;  // I32
  int64_t playerKills;      // I16
  // [0] weird forest event due, [1] high spirits, [2] flirted with a player,
  // [3] met Maelis, [4] carried through.
  bool dayFlags[5];
  int64_t maelisCount;  // I8
  bool doneTower;
  bool flag196;         // carried through
  std::string text197;  // T(255), carried through
  std::string text452;  // T(255), carried through
  bool leftBank;
  std::string text708;  // T(99), carried through

  // In memory only: the record number it was read from (-1: never read) and
  // whether it was read from the file.
  int32_t recNo;
  bool valid;

  TPlayerRec();  // the defaults
};

constexpr int kPlayerRecSize = 807;

void InitPlayerRec(TPlayerRec& rec);  // the defaults; recNo -1, valid false
std::string EncodePlayerRec(const TPlayerRec& rec);
// Fills the fields from bytes (recNo and valid are left alone).
void DecodePlayerRec(const std::string& bytes, TPlayerRec& rec);
