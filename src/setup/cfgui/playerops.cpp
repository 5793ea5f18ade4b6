#include "setup/cfgui/playerops.h"

#include "platform/fs.h"
#include "setup/kelvrec/gamefiles.h"

namespace {

// Releases the lock that ReadPlayer(n, true) kept, also when a write raises.
class TKeptLock {
 public:
  explicit TKeptLock(int n) : n_(n) {}
  ~TKeptLock() { UnlockPlayer(n_); }
  TKeptLock(const TKeptLock&) = delete;
  TKeptLock& operator=(const TKeptLock&) = delete;

 private:
  int n_;
};

}  // namespace

int64_t GameToday() { return StateFileAvailable() ? ReadState().daysRunning : 0; }

bool NewDayFor(int n, int64_t today) {
  TKeptLock hold(n);
  TPlayerRec rec = ReadPlayer(n, true);
  if (!rec.valid || rec.name.empty() || rec.name == "X" || rec.lastDay != today) return false;
  rec.lastDay = today < 1 ? 1 : today - 1;
  WritePlayer(rec, true);
  return true;
}

bool NewDayFor(int n) { return NewDayFor(n, GameToday()); }

std::string MailFileName(int n) { return "mail" + std::to_string(n) + ".kld"; }

bool DeletePlayer(int n) {
  {
    TKeptLock hold(n);
    TPlayerRec rec = ReadPlayer(n, true);
    if (!rec.valid) return false;
    rec.name = "X";
    rec.realName = "X";
    rec.onNow = false;
    WritePlayer(rec, true);
  }
  const std::string mail = GameFilePath(MailFileName(n));
  if (plat::FileExists(mail)) plat::RemoveFile(mail);
  return true;
}

int ClearOnNowMarks() {
  int cleared = 0;
  const int count = PlayerCount();
  for (int n = 0; n < count; ++n) {
    TKeptLock hold(n);
    TPlayerRec rec = ReadPlayer(n, true);
    if (!rec.valid || !rec.onNow) continue;
    rec.onNow = false;
    WritePlayer(rec, true);
    ++cleared;
  }
  return cleared;
}
