/*
 * Reads and rewrites the old game's 236-byte player record at fixed offsets, with integers stored
 * little-endian. WalkOldPlayer names each field once. TOldDecode reads fields out of the record,
 * and TOldEncode writes them back clamped to the editor's bounds. Encoding starts from the
 * record's original bytes, so any byte the walk does not name is kept. SetOldLastDay and
 * SetOldPlayingNow patch a single field without a full decode.
 */
#include "setup/oldtools/oldrec.h"

namespace {

int64_t Clamp(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Byte i is shifted left by 8 * i. For example, bytes 0x34 0x12 read as 0x1234.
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
  // Sign-extends the value. For width 2, top is 0x8000, so 0xFFFF reads as 65535 - 65536 = -1.
  return u >= top ? u - 2 * top : u;
}

void Put(std::string& b, size_t at, int width, int64_t v) {
  const uint64_t u = static_cast<uint64_t>(v);
  // Only the low `width` bytes are stored, so out-of-range values wrap. Callers clamp before
  // calling.
  for (int i = 0; i < width; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(u >> (8 * i));
}

std::string GetText(const std::string& b, size_t at, size_t maxLen) {
  // A text field is a length byte followed by up to maxLen characters, taking maxLen + 1 bytes in
  // all. For example, name takes bytes 0..20 and realName starts at 21.
  size_t len = static_cast<unsigned char>(b[at]);
  if (len > maxLen) len = maxLen;
  return b.substr(at + 1, len);
}

// The bytes after the text stay as they were.
void PutText(std::string& b, size_t at, size_t maxLen, const std::string& s) {
  // Text longer than maxLen is cut to maxLen characters.
  const size_t len = s.size() < maxLen ? s.size() : maxLen;
  b[at] = static_cast<char>(len);
  // The replaced span has the same length as the inserted text, so the record's size never
  // changes.
  b.replace(at + 1, len, s.substr(0, len));
}

// How a yes-or-no field reads: equal to the value it is written as ("five-
// flags" and the horse), or any byte but zero (marks the game sets itself).
enum class TOldYes { kEquals, kNonZero };

constexpr int64_t kBig = 2000000000, kSmall = 32000;
// The walk and the two Set functions share these offsets, so they must stay the same.
constexpr size_t kLastDayAt = 129, kPlayingNowAt = 170;

// Reads each field of the walk from the record's bytes.
struct TOldDecode {
  const std::string& b;
  void Text(size_t at, size_t maxLen, std::string& s) { s = GetText(b, at, maxLen); }
  // The bounds are used only when encoding, so decoding returns whatever value the file holds.
  void Int(size_t at, int width, bool isSigned, int64_t& v, int64_t, int64_t) {
    v = isSigned ? GetSigned(b, at, width) : GetUnsigned(b, at, width);
  }
  void Flag(size_t at, int width, int64_t yes, TOldYes read, bool& v) {
    const int64_t u = GetUnsigned(b, at, width);
    // With kEquals and yes = 5, a byte of 5 reads true and a byte of 1 reads false. With kNonZero,
    // both read true.
    v = read == TOldYes::kEquals ? u == yes : u != 0;
  }
  // A second place the field is written to; it is read from its first.
  void Copy(size_t, int, int64_t, int64_t, int64_t) {}
};

// Puts each field of the walk back into the record's bytes, clamped.
struct TOldEncode {
  std::string& b;
  void Text(size_t at, size_t maxLen, const std::string& s) { PutText(b, at, maxLen, s); }
  void Int(size_t at, int width, bool, int64_t v, int64_t lo, int64_t hi) {
    // For example, level 20 is written as 12, and a gold value of -5 is written as 0.
    Put(b, at, width, Clamp(v, lo, hi));
  }
  // True is always written as `yes`, including for kNonZero fields, and false as 0.
  void Flag(size_t at, int width, int64_t yes, TOldYes, bool v) { Put(b, at, width, v ? yes : 0); }
  void Copy(size_t at, int width, int64_t v, int64_t lo, int64_t hi) {
    // Writes the value to its second position as well. Decoding reads only from the first
    // position.
    Put(b, at, width, Clamp(v, lo, hi));
  }
};

constexpr bool S = true, U = false;
constexpr TOldYes kEq = TOldYes::kEquals, kAny = TOldYes::kNonZero;

// The record's fields, each once: offset, width, how it reads, and the
// bounds the editor writes it within.
template <typename TCoder, typename TRec>
void WalkOldPlayer(TCoder& c, TRec& p) {
  c.Text(0, 20, p.name);
  c.Text(21, 50, p.realName);
  c.Int(72, 2, S, p.hitPoints, 0, kSmall);
  c.Int(78, 2, S, p.maxHitPoints, 1, kSmall);
  c.Int(80, 2, S, p.weaponNum, 0, 15);
  c.Text(82, 20, p.weaponName);
  c.Flag(103, 2, 5, kEq, p.seenMaster);
  c.Int(105, 2, S, p.forestFights, 0, kSmall);
  c.Int(107, 2, S, p.playerFights, 0, kSmall);
  c.Int(109, 4, S, p.gold, 0, kBig);
  c.Int(113, 4, S, p.bank, 0, kBig);
  c.Int(117, 2, S, p.defence, 0, kSmall);
  c.Int(119, 2, S, p.strength, 0, kSmall);
  c.Int(121, 2, S, p.charm, 0, kSmall);
  c.Flag(123, 2, 5, kEq, p.seenDragon);
  c.Flag(125, 2, 5, kEq, p.flirtedInn);
  c.Int(127, 2, S, p.level, 1, 12);
  c.Int(kLastDayAt, 2, U, p.lastDay, 0, 65535);
  c.Text(131, 20, p.armourName);
  c.Int(152, 2, S, p.armourNum, 0, 15);
  c.Flag(154, 1, 5, kEq, p.dead);
  c.Flag(155, 1, 5, kEq, p.sleepingAtInn);
  c.Int(156, 2, S, p.gems, 0, kSmall);
  c.Int(158, 4, S, p.experience, 0, kBig);
  c.Flag(162, 1, 5, kEq, p.female);
  c.Flag(163, 1, 5, kEq, p.heardBard);
  c.Int(164, 2, S, p.lastReincarnated, 0, kSmall);
  c.Int(166, 2, S, p.lays, 0, kSmall);
  c.Flag(kPlayingNowAt, 1, 1, kAny, p.playingNow);
  c.Int(179, 1, S, p.classNum, 1, 3);
  c.Flag(180, 2, 1, kEq, p.horse);
  // marriedTo is written both here and at 221. A bound of -1 lets the editor store -1 here.
  c.Copy(208, 2, p.marriedTo, -1, kSmall);  // read from 221
  c.Int(210, 2, S, p.kids, 0, kSmall);
  c.Int(212, 2, S, p.dragonKills, 0, kSmall);
  c.Int(214, 1, U, p.skillDK, 0, 40);
  c.Int(215, 1, U, p.skillMystic, 0, 40);
  c.Int(216, 1, U, p.skillThief, 0, 40);
  c.Int(217, 1, U, p.usesDK, 0, 100);
  c.Int(218, 1, U, p.usesMystic, 0, 100);
  c.Int(219, 1, U, p.usesThief, 0, 100);
  c.Int(221, 2, S, p.marriedTo, -1, kSmall);
  c.Flag(229, 2, 5, kEq, p.weirdEventDue);
  c.Flag(231, 1, 1, kAny, p.specialDone);
  c.Flag(232, 1, 5, kEq, p.flirtedPlayer);
}

}  // namespace

TOldPlayer DecodeOldPlayer(const std::string& bytes) {
  std::string b = bytes;
  // Short input is padded with zero bytes so every field read stays inside the record, and longer
  // input is cut to one record.
  b.resize(kOldRecSize, '\0');
  TOldPlayer p;
  TOldDecode d{b};
  WalkOldPlayer(d, p);
  return p;
}

std::string EncodeOldPlayer(const TOldPlayer& p, const std::string& original) {
  // Bytes outside the walk's fields come from `original` unchanged.
  std::string b = original;
  b.resize(kOldRecSize, '\0');
  TOldEncode e{b};
  WalkOldPlayer(e, p);
  return b;
}

void SetOldLastDay(std::string& bytes, int64_t day) {
  bytes.resize(kOldRecSize, '\0');
  // The day is clamped to the unsigned 2-byte range before being stored.
  Put(bytes, kLastDayAt, 2, Clamp(day, 0, 65535));
}

void SetOldPlayingNow(std::string& bytes, bool on) {
  bytes.resize(kOldRecSize, '\0');
  // Writes 1 or 0, the values the kNonZero reading of this field accepts.
  Put(bytes, kPlayingNowAt, 1, on ? 1 : 0);
}
