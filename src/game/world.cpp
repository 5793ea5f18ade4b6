#include "game/world.h"

#include <algorithm>

#include "common/dates.h"
#include "platform/fs.h"
#include "setup/kelvrec/gamefiles.h"
#include "setup/kelvrec/stock.h"
#include "setup/kelvrec/tables.h"

const char* const kTodayLogFile = "lognow.kld";
const char* const kYesterdayLogFile = "logold.kld";
const char* const kLockFile = "online.lock";

TGameTables LoadGameTables(const TSettings& s) {
  TGameTables t;
  t.weapons = LoadWeapArmTable(TWeapArmKind::Weapons);
  t.armours = LoadWeapArmTable(TWeapArmKind::Armours);
  t.masters = LoadMasters();
  t.monsters = s.NoLEnemy ? StockMonsters() : LoadMonsters();
  t.dragon = s.NoLEnemy ? StockDragon() : LoadDragon();
  return t;
}

int64_t DateNumber(const plat::TLocalTime& t) {
  return int64_t(t.year) * 10000 + t.month * 100 + t.day;
}

namespace {

// state.bin's lostGold is a signed 32-bit field.
constexpr int64_t kLostGoldMax = 2147483647;

// The logs are for the sysop to read: a log that cannot be moved or written
// never costs a player their visit.
void RotateLogs() {
  const std::string today = GameFilePath(kTodayLogFile);
  std::string content;
  if (!plat::FileExists(today) || !plat::ReadWholeFile(today, &content)) return;
  if (plat::ReplaceFileAtomic(GameFilePath(kYesterdayLogFile), content, nullptr))
    plat::RemoveFile(today);
}

}  // namespace

int64_t BeginGameDay(int64_t date) {
  TStateRec state = ReadState();
  if (date <= state.state30) return state.daysRunning;
  state.daysRunning += 1;
  state.state30 = date;
  WriteState(state);
  RotateLogs();
  return state.daysRunning;
}

void SetLatestHero(const std::string& name) {
  TStateRec state = ReadState();
  state.latestHero = name;
  WriteState(state);
}

void AddLostGold(int64_t gold) {
  TStateRec state = ReadState();
  state.lostGold = std::min<int64_t>(state.lostGold + std::max<int64_t>(gold, 0), kLostGoldMax);
  WriteState(state);
}

bool AppendGameLog(const std::string& text, const plat::TLocalTime& t) {
  return plat::AppendToFile(GameFilePath(kTodayLogFile), FormatHourMin(t) + "  " + text + "\r\n");
}
