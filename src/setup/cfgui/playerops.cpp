/*
 * Changes single player records under a lock. Each operation reads a record with its lock kept,
 * changes it and writes it back before the lock is released. It also provides the game's current
 * day number and the mail file name of a record. TKeptLock unlocks in its destructor, so early
 * returns and exceptions also release the record.
 */
#include "setup/cfgui/playerops.h"

#include "platform/fs.h"
#include "setup/kelvrec/gamefiles.h"

namespace {

// Releases the lock that ReadPlayer(game, n, true) kept, also when a write raises.
class TKeptLock {
 public:
  TKeptLock(TGameFolder& game, int n) : game_(game), n_(n) {}
  ~TKeptLock() { UnlockPlayer(game_, n_); }
  TKeptLock(const TKeptLock&) = delete;
  TKeptLock& operator=(const TKeptLock&) = delete;

 private:
  TGameFolder& game_;
  int n_;
};

}  // namespace

int64_t GameToday(TGameFolder& game) {
  // Day 0 when no state file is available.
  return StateFileAvailable(game) ? ReadState(game).daysRunning : 0;
}

bool NewDayFor(TGameFolder& game, int n, int64_t today) {
  TKeptLock hold(game, n);
  TPlayerRec rec = ReadPlayer(game, n, true);
  // Only live records last played today qualify. Deleted records are named "X".
  if (!rec.valid || rec.name.empty() || rec.name == "X" || rec.lastDay != today) return false;
  // The record is moved back a day, e.g. day 12 becomes 11, so the next login counts as a new day.
  rec.lastDay = today < 1 ? 1 : today - 1;
  WritePlayer(game, rec, true);
  return true;
}

bool NewDayFor(TGameFolder& game, int n) { return NewDayFor(game, n, GameToday(game)); }

std::string MailFileName(int n) { return "mail" + std::to_string(n) + ".kld"; }

bool DeletePlayer(TGameFolder& game, int n) {
  {
    // The inner block releases the lock before the mail file is removed.
    TKeptLock hold(game, n);
    TPlayerRec rec = ReadPlayer(game, n, true);
    if (!rec.valid) return false;
    rec.name = "X";
    rec.realName = "X";
    rec.onNow = false;
    WritePlayer(game, rec, true);
  }
  const std::string mail = GameFilePath(game, MailFileName(n));
  if (plat::FileExists(mail)) plat::RemoveFile(mail);
  return true;
}

int ClearOnNowMarks(TGameFolder& game) {
  int cleared = 0;
  const int count = PlayerCount(game);
  for (int n = 0; n < count; ++n) {
    // Each record is locked only while it is read and written.
    TKeptLock hold(game, n);
    TPlayerRec rec = ReadPlayer(game, n, true);
    if (!rec.valid || !rec.onNow) continue;
    rec.onNow = false;
    WritePlayer(game, rec, true);
    ++cleared;
  }
  return cleared;
}
