// The locks that the game's nodes take among themselves, in the file
// online.lock beside player.bin (a reset deletes it with the other *.lock
// files). The file holds no data; only byte-range locks on it count:
//
//   byte 0      the game lock: held for a moment while a node makes a new
//               player, starts a new game day, changes the state record or
//               writes the day's log, so that two nodes never do so at once
//   byte 1 + n  held for a whole visit by the node that has player n on
//               line; the system releases it when the node's process ends
//               in any way, so a player marked as on line whose byte is free
//               was left so by a node that crashed
//
// The set-up program does not take these locks; player records themselves
// are guarded by player.bin's record locks.
#pragma once
#include <string>

#include "platform/reclock.h"

class TGameLocks {
 public:
  // Opens (creates) the lock file; false and a message when it cannot.
  bool Open(const std::string& path, std::string* error);

  // Waits up to timeoutMs for the game lock; false when another node still
  // held it then.
  bool LockGame(int timeoutMs);
  void UnlockGame();

  // Takes player n's on-line lock without waiting; false when another node
  // holds it.
  bool HoldPlayer(int n);
  void ReleasePlayer(int n);

 private:
  plat::TSharedFile file_;
};

// Holds the game lock for a scope.
class TGameLockScope {
 public:
  TGameLockScope(TGameLocks& locks, int timeoutMs) : locks_(locks) {
    held_ = locks_.LockGame(timeoutMs);
  }
  ~TGameLockScope() {
    if (held_) locks_.UnlockGame();
  }
  TGameLockScope(const TGameLockScope&) = delete;
  TGameLockScope& operator=(const TGameLockScope&) = delete;
  bool Held() const { return held_; }

 private:
  TGameLocks& locks_;
  bool held_;
};

// How long a node waits for another node's moment with the game lock before
// it gives up and says the game is busy.
constexpr int kGameLockWaitMs = 10000;
