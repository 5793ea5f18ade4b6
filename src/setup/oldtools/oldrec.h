// A player of the older DOS edition (KELV 4.06): one 236-byte record of its
// PLAYER.DAT, little-endian integers, texts with a length byte in front, and
// "five-flags" that hold 5 for yes and 0 for no. Only the fields below are
// read; every other byte of a record is written back as it was read.
#pragma once
#include <cstdint>
#include <string>

constexpr int kOldRecSize = 236;

struct TOldPlayer {
  std::string name;      // 20; empty marks an empty record
  std::string realName;  // 50, the BBS's name for the caller
  int64_t hitPoints = 0, maxHitPoints = 0;
  int64_t weaponNum = 0;
  std::string weaponName;  // 20
  bool seenMaster = false;
  int64_t forestFights = 0, playerFights = 0;
  int64_t gold = 0, bank = 0;
  int64_t defence = 0, strength = 0, charm = 0;
  bool seenDragon = false, flirtedInn = false;
  int64_t level = 0;
  int64_t lastDay = 0;  // a TIME.DAT day number
  std::string armourName;  // 20
  int64_t armourNum = 0;
  bool dead = false, sleepingAtInn = false;
  int64_t gems = 0, experience = 0;
  bool female = false, heardBard = false;
  int64_t lastReincarnated = 0, lays = 0;
  bool playingNow = false;  // set by the game while the player is on line
  int64_t classNum = 1;     // 1 Death Knight, 2 Mystic, 3 Thief
  bool horse = false;
  int64_t kids = 0, dragonKills = 0;
  int64_t skillDK = 0, skillMystic = 0, skillThief = 0;
  int64_t usesDK = 0, usesMystic = 0, usesThief = 0;
  int64_t marriedTo = -1;  // record number, -1 none
  bool weirdEventDue = false, specialDone = false, flirtedPlayer = false;
};

// The fields of a record's 236 bytes (a shorter string reads as zeros).
TOldPlayer DecodeOldPlayer(const std::string& bytes);
// `original` (236 bytes) with the fields put back: texts cut to their
// length, numbers clamped to the bounds the editor allows, yes-or-no fields
// as 5/0 (or 1/0 where the game stores them so), married-to in both places.
std::string EncodeOldPlayer(const TOldPlayer& p, const std::string& original);

// Single-field changes that leave every other byte of the record alone (a
// new day, a cleared "playing now" mark), so values the game wrote outside
// the editor's bounds survive them.
void SetOldLastDay(std::string& bytes, int64_t day);
void SetOldPlayingNow(std::string& bytes, bool on);
