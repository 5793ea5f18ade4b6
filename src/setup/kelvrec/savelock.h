// The lock under which a set-up program rewrites a game file (kelv.ini, a
// table). Two sessions on one game take it in turn, so each one's save reads
// the file as the other left it and writes its own changes over that.
//
// The file itself cannot carry the lock: a save replaces it by a new file in
// one step, and a lock held on the old one would not stop a second session
// that opens the new one. The lock lives on a small companion file beside
// it, "<name>.lck", which is never replaced or removed (removing it while
// another session waits on it would let a third one in beside it).
#pragma once
#include <string>

#include "platform/reclock.h"

class TSaveLock {
 public:
  // Waits until no other session holds the lock of `path`. Raises EFileError
  // when the lock file cannot be opened or locked.
  explicit TSaveLock(const std::string& path);
  ~TSaveLock();
  TSaveLock(const TSaveLock&) = delete;
  TSaveLock& operator=(const TSaveLock&) = delete;

 private:
  plat::TSharedFile file_;
};
