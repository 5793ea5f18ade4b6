#include "game/gamelocks.h"

#include "platform/clock.h"
#include "platform/fs.h"

namespace {

constexpr int64_t kGameLockByte = 0;
int64_t PlayerLockByte(int n) { return 1 + static_cast<int64_t>(n); }

}  // namespace

bool TGameLocks::Open(const std::string& path, std::string* error) {
  int code = 0;
  if (file_.Open(path, &code)) return true;
  if (error) *error = "Cannot open " + path + ": " + plat::SysErrorText(code);
  return false;
}

bool TGameLocks::LockGame(int timeoutMs) {
  // Tried without blocking, so that a node stuck holding the lock costs the
  // others a message, not their visit.
  const uint64_t end = plat::TickCount64() + static_cast<uint64_t>(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    if (file_.LockRange(kGameLockByte, 1, false)) return true;
    if (plat::TickCount64() >= end) return false;
    plat::SleepMs(2);
  }
}

void TGameLocks::UnlockGame() { file_.UnlockRange(kGameLockByte, 1); }

bool TGameLocks::HoldPlayer(int n) { return file_.LockRange(PlayerLockByte(n), 1, false); }

void TGameLocks::ReleasePlayer(int n) { file_.UnlockRange(PlayerLockByte(n), 1); }
