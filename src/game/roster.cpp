/*
 * Finds, checks and writes the records of the player file. Lookups scan every record number from 0
 * to the current count and skip records that are invalid or not live. Text comparisons ignore
 * letter case. SavePlayer reads a record with its lock taken and writes only when the stored key
 * still matches, unlocking afterwards on both paths.
 */
#include "game/roster.h"

#include "common/text.h"
#include "game/colours.h"
#include "setup/kelvrec/gamefiles.h"

namespace {

constexpr size_t kRealNameWidth = 50;

}  // namespace

bool IsLivePlayer(const TPlayerRec& rec) { return !rec.name.empty() && rec.name != "X"; }

// Keys are cut to 50 characters, so two real names that share their first 50 characters map to the
// same key.
std::string PlayerKey(const std::string& realName) { return realName.substr(0, kRealNameWidth); }

int FindPlayerByKey(TGameFolder& folder, const std::string& realName) {
  const std::string key = PlayerKey(realName);
  const int count = PlayerCount(folder);
  for (int n = 0; n < count; ++n) {
    const TPlayerRec rec = ReadPlayer(folder, n);
    if (rec.valid && IsLivePlayer(rec) && SameText(rec.realName, key)) return n;
  }
  return -1;
}

bool NameInUse(TGameFolder& folder, const std::string& name, int except) {
  // Colour codes are stripped from both sides, so a name that differs from a taken one only in
  // colour counts as taken.
  const std::string wanted = StripColourCodes(name);
  const int count = PlayerCount(folder);
  for (int n = 0; n < count; ++n) {
    if (n == except) continue;
    const TPlayerRec rec = ReadPlayer(folder, n);
    if (rec.valid && IsLivePlayer(rec) && SameText(StripColourCodes(rec.name), wanted)) return true;
  }
  return false;
}

void AppendPlayer(TGameFolder& folder, TPlayerRec& rec) {
  rec.realName = PlayerKey(rec.realName);
  // The new record number is the current count, one past the last: with 7 records the new one is
  // number 7.
  rec.recNo = PlayerCount(folder);
  WritePlayer(folder, rec);
  // valid is set only on the in-memory copy, after the write.
  rec.valid = true;
}

bool SavePlayer(TGameFolder& folder, const TPlayerRec& rec) {
  if (rec.recNo < 0) return false;
  // Read with the record locked (the third argument), and the lock is held through the write
  // below.
  const TPlayerRec stored = ReadPlayer(folder, rec.recNo, true);
  const bool ours = stored.valid && IsLivePlayer(stored) && SameText(stored.realName, rec.realName);
  if (ours) WritePlayer(folder, rec, true);
  UnlockPlayer(folder, rec.recNo);
  return ours;
}

std::vector<TPlayerRec> LivePlayers(TGameFolder& folder) {
  std::vector<TPlayerRec> out;
  const int count = PlayerCount(folder);
  for (int n = 0; n < count; ++n) {
    TPlayerRec rec = ReadPlayer(folder, n);
    if (rec.valid && IsLivePlayer(rec)) out.push_back(rec);
  }
  return out;
}
