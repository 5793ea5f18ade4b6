/*
 * Loads the tables in force and keeps the game's shared record in state.bin. BeginGameDay,
 * SetLatestHero and AddLostGold each read the whole record, change their fields and write it all
 * back, so two such calls running at once would lose one change. A later date starts a new game
 * day and rotates the log, and AppendGameLog then writes to a fresh lognow.kld.
 */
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

TGameTables LoadGameTables(const TGameFolder& folder) {
  const TSettings& s = folder.settings;
  TGameTables t;
  t.weapons = LoadWeapArmTable(folder, TWeapArmKind::Weapons);
  t.armours = LoadWeapArmTable(folder, TWeapArmKind::Armours);
  t.masters = LoadMasters(folder);
  t.monsters = s.NoLEnemy ? StockMonsters() : LoadMonsters(folder);
  t.dragon = s.NoLEnemy ? StockDragon() : LoadDragon(folder);
  return t;
}

int64_t DateNumber(const plat::TLocalTime& t) {
  // The result is year*10000 + month*100 + day, so a later date always gives a larger number and
  // BeginGameDay can compare dates as plain integers.
  return int64_t(t.year) * 10000 + t.month * 100 + t.day;
}

namespace {

// state.bin's lostGold is a signed 32-bit field.
constexpr int64_t kLostGoldMax = 2147483647;

// The logs are for the sysop to read: a log that cannot be moved or written
// never costs a player their visit.
void RotateLogs(TGameFolder& folder) {
  const std::string today = GameFilePath(folder, kTodayLogFile);
  std::string content;
  // With no log for today, or one that cannot be read, nothing moves. Today's log is removed only
  // after the copy was written whole, so a failed copy keeps today's lines.
  if (!plat::FileExists(today) || !plat::ReadWholeFile(today, &content)) return;
  if (plat::ReplaceFileAtomic(GameFilePath(folder, kYesterdayLogFile), content, nullptr))
    plat::RemoveFile(today);
}

}  // namespace

int64_t BeginGameDay(TGameFolder& folder, int64_t date) {
  TStateRec state = ReadState(folder);
  // A date equal to or before state30 (such as a clock set back) keeps the current day and leaves
  // state.bin unwritten.
  if (date <= state.state30) return state.daysRunning;
  state.daysRunning += 1;
  state.state30 = date;
  WriteState(folder, state);
  RotateLogs(folder);
  return state.daysRunning;
}

void SetLatestHero(TGameFolder& folder, const std::string& name) {
  TStateRec state = ReadState(folder);
  state.latestHero = name;
  WriteState(folder, state);
}

void AddLostGold(TGameFolder& folder, int64_t gold) {
  TStateRec state = ReadState(folder);
  // Negative gold adds nothing, and the sum stops at the field's maximum: lostGold 2147483000 plus
  // 1000 stores 2147483647.
  state.lostGold = std::min<int64_t>(state.lostGold + std::max<int64_t>(gold, 0), kLostGoldMax);
  WriteState(folder, state);
}

bool AppendGameLog(TGameFolder& folder, const std::string& text, const plat::TLocalTime& t) {
  return plat::AppendToFile(GameFilePath(folder, kTodayLogFile),
                            FormatHourMin(t) + "  " + text + "\r\n");
}
