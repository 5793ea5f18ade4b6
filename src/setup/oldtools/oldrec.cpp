#include "setup/oldtools/oldrec.h"

namespace {

int64_t Clamp(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

int64_t GetUnsigned(const std::string& b, size_t at, int width) {
  uint64_t u = 0;
  for (int i = 0; i < width; ++i)
    u |= static_cast<uint64_t>(static_cast<unsigned char>(b[at + static_cast<size_t>(i)]))
         << (8 * i);
  return static_cast<int64_t>(u);
}

int64_t GetSigned(const std::string& b, size_t at, int width) {
  int64_t u = GetUnsigned(b, at, width);
  const int64_t top = int64_t(1) << (8 * width - 1);
  return u >= top ? u - 2 * top : u;
}

void Put(std::string& b, size_t at, int width, int64_t v) {
  const uint64_t u = static_cast<uint64_t>(v);
  for (int i = 0; i < width; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(u >> (8 * i));
}

std::string GetText(const std::string& b, size_t at, size_t maxLen) {
  size_t len = static_cast<unsigned char>(b[at]);
  if (len > maxLen) len = maxLen;
  return b.substr(at + 1, len);
}

// The bytes after the text stay as they were.
void PutText(std::string& b, size_t at, size_t maxLen, const std::string& s) {
  const size_t len = s.size() < maxLen ? s.size() : maxLen;
  b[at] = static_cast<char>(len);
  b.replace(at + 1, len, s.substr(0, len));
}

bool GetFive(const std::string& b, size_t at, int width) { return GetUnsigned(b, at, width) == 5; }
void PutFive(std::string& b, size_t at, int width, bool v) { Put(b, at, width, v ? 5 : 0); }

}  // namespace

TOldPlayer DecodeOldPlayer(const std::string& bytes) {
  std::string b = bytes;
  b.resize(kOldRecSize, '\0');
  TOldPlayer p;
  p.name = GetText(b, 0, 20);
  p.realName = GetText(b, 21, 50);
  p.hitPoints = GetSigned(b, 72, 2);
  p.maxHitPoints = GetSigned(b, 78, 2);
  p.weaponNum = GetSigned(b, 80, 2);
  p.weaponName = GetText(b, 82, 20);
  p.seenMaster = GetFive(b, 103, 2);
  p.forestFights = GetSigned(b, 105, 2);
  p.playerFights = GetSigned(b, 107, 2);
  p.gold = GetSigned(b, 109, 4);
  p.bank = GetSigned(b, 113, 4);
  p.defence = GetSigned(b, 117, 2);
  p.strength = GetSigned(b, 119, 2);
  p.charm = GetSigned(b, 121, 2);
  p.seenDragon = GetFive(b, 123, 2);
  p.flirtedInn = GetFive(b, 125, 2);
  p.level = GetSigned(b, 127, 2);
  p.lastDay = GetUnsigned(b, 129, 2);
  p.armourName = GetText(b, 131, 20);
  p.armourNum = GetSigned(b, 152, 2);
  p.dead = GetFive(b, 154, 1);
  p.sleepingAtInn = GetFive(b, 155, 1);
  p.gems = GetSigned(b, 156, 2);
  p.experience = GetSigned(b, 158, 4);
  p.female = GetFive(b, 162, 1);
  p.heardBard = GetFive(b, 163, 1);
  p.lastReincarnated = GetSigned(b, 164, 2);
  p.lays = GetSigned(b, 166, 2);
  p.playingNow = b[170] != 0;
  p.classNum = GetSigned(b, 179, 1);
  p.horse = GetUnsigned(b, 180, 2) == 1;
  p.kids = GetSigned(b, 210, 2);
  p.dragonKills = GetSigned(b, 212, 2);
  p.skillDK = GetUnsigned(b, 214, 1);
  p.skillMystic = GetUnsigned(b, 215, 1);
  p.skillThief = GetUnsigned(b, 216, 1);
  p.usesDK = GetUnsigned(b, 217, 1);
  p.usesMystic = GetUnsigned(b, 218, 1);
  p.usesThief = GetUnsigned(b, 219, 1);
  p.marriedTo = GetSigned(b, 221, 2);
  p.weirdEventDue = GetFive(b, 229, 2);
  p.specialDone = b[231] != 0;
  p.flirtedPlayer = GetFive(b, 232, 1);
  return p;
}

std::string EncodeOldPlayer(const TOldPlayer& p, const std::string& original) {
  std::string b = original;
  b.resize(kOldRecSize, '\0');
  const int64_t kBig = 2000000000, kSmall = 32000;
  PutText(b, 0, 20, p.name);
  PutText(b, 21, 50, p.realName);
  Put(b, 72, 2, Clamp(p.hitPoints, 0, kSmall));
  Put(b, 78, 2, Clamp(p.maxHitPoints, 1, kSmall));
  Put(b, 80, 2, Clamp(p.weaponNum, 0, 15));
  PutText(b, 82, 20, p.weaponName);
  PutFive(b, 103, 2, p.seenMaster);
  Put(b, 105, 2, Clamp(p.forestFights, 0, kSmall));
  Put(b, 107, 2, Clamp(p.playerFights, 0, kSmall));
  Put(b, 109, 4, Clamp(p.gold, 0, kBig));
  Put(b, 113, 4, Clamp(p.bank, 0, kBig));
  Put(b, 117, 2, Clamp(p.defence, 0, kSmall));
  Put(b, 119, 2, Clamp(p.strength, 0, kSmall));
  Put(b, 121, 2, Clamp(p.charm, 0, kSmall));
  PutFive(b, 123, 2, p.seenDragon);
  PutFive(b, 125, 2, p.flirtedInn);
  Put(b, 127, 2, Clamp(p.level, 1, 12));
  Put(b, 129, 2, Clamp(p.lastDay, 0, 65535));
  PutText(b, 131, 20, p.armourName);
  Put(b, 152, 2, Clamp(p.armourNum, 0, 15));
  PutFive(b, 154, 1, p.dead);
  PutFive(b, 155, 1, p.sleepingAtInn);
  Put(b, 156, 2, Clamp(p.gems, 0, kSmall));
  Put(b, 158, 4, Clamp(p.experience, 0, kBig));
  PutFive(b, 162, 1, p.female);
  PutFive(b, 163, 1, p.heardBard);
  Put(b, 164, 2, Clamp(p.lastReincarnated, 0, kSmall));
  Put(b, 166, 2, Clamp(p.lays, 0, kSmall));
  Put(b, 170, 1, p.playingNow ? 1 : 0);
  Put(b, 179, 1, Clamp(p.classNum, 1, 3));
  Put(b, 180, 2, p.horse ? 1 : 0);
  const int64_t married = Clamp(p.marriedTo, -1, kSmall);
  Put(b, 208, 2, married);
  Put(b, 210, 2, Clamp(p.kids, 0, kSmall));
  Put(b, 212, 2, Clamp(p.dragonKills, 0, kSmall));
  Put(b, 214, 1, Clamp(p.skillDK, 0, 40));
  Put(b, 215, 1, Clamp(p.skillMystic, 0, 40));
  Put(b, 216, 1, Clamp(p.skillThief, 0, 40));
  Put(b, 217, 1, Clamp(p.usesDK, 0, 100));
  Put(b, 218, 1, Clamp(p.usesMystic, 0, 100));
  Put(b, 219, 1, Clamp(p.usesThief, 0, 100));
  Put(b, 221, 2, married);
  PutFive(b, 229, 2, p.weirdEventDue);
  Put(b, 231, 1, p.specialDone ? 1 : 0);
  PutFive(b, 232, 1, p.flirtedPlayer);
  return b;
}

void SetOldLastDay(std::string& bytes, int64_t day) {
  bytes.resize(kOldRecSize, '\0');
  Put(bytes, 129, 2, Clamp(day, 0, 65535));
}

void SetOldPlayingNow(std::string& bytes, bool on) {
  bytes.resize(kOldRecSize, '\0');
  Put(bytes, 170, 1, on ? 1 : 0);
}
