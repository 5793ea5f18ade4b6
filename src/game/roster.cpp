#include "game/roster.h"

#include "common/text.h"
#include "game/colours.h"
#include "setup/kelvrec/gamefiles.h"

namespace {

constexpr size_t kRealNameWidth = 50;

}  // namespace

bool IsLivePlayer(const TPlayerRec& rec) { return !rec.name.empty() && rec.name != "X"; }

std::string PlayerKey(const std::string& realName) { return realName.substr(0, kRealNameWidth); }

int FindPlayerByKey(const std::string& realName) {
  const std::string key = PlayerKey(realName);
  const int count = PlayerCount();
  for (int n = 0; n < count; ++n) {
    const TPlayerRec rec = ReadPlayer(n);
    if (rec.valid && IsLivePlayer(rec) && SameText(rec.realName, key)) return n;
  }
  return -1;
}

bool NameInUse(const std::string& name, int except) {
  const std::string wanted = StripColourCodes(name);
  const int count = PlayerCount();
  for (int n = 0; n < count; ++n) {
    if (n == except) continue;
    const TPlayerRec rec = ReadPlayer(n);
    if (rec.valid && IsLivePlayer(rec) && SameText(StripColourCodes(rec.name), wanted)) return true;
  }
  return false;
}

void AppendPlayer(TPlayerRec& rec) {
  rec.realName = PlayerKey(rec.realName);
  rec.recNo = PlayerCount();
  WritePlayer(rec);
  rec.valid = true;
}

bool SavePlayer(const TPlayerRec& rec) {
  if (rec.recNo < 0) return false;
  const TPlayerRec stored = ReadPlayer(rec.recNo, true);
  const bool ours = stored.valid && IsLivePlayer(stored) && SameText(stored.realName, rec.realName);
  if (ours) WritePlayer(rec, true);
  UnlockPlayer(rec.recNo);
  return ours;
}

std::vector<TPlayerRec> LivePlayers() {
  std::vector<TPlayerRec> out;
  const int count = PlayerCount();
  for (int n = 0; n < count; ++n) {
    TPlayerRec rec = ReadPlayer(n);
    if (rec.valid && IsLivePlayer(rec)) out.push_back(rec);
  }
  return out;
}
