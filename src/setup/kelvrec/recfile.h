// One open record file: fixed-size records numbered from 0 at offset
// n x recSize, read and written in place while other programs (the game on
// several nodes) do the same.
//
// Record locks: the lock on record n covers recSize bytes at offset
// 2^62 + n x recSize, a range beyond any real data, so plain reads and
// writes are never blocked by it and only programs that take the same locks
// exclude each other. Two TRecFile objects exclude each other as two
// programs do.
//
// I/O failures raise EFileError with the texts "%d opening '%s'",
// "read error %d on %s" and "write error %d on %s" (system error code, path).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/reclock.h"

class TRecFile {
 public:
  // Opens the file for shared reading and writing, creating an empty one
  // when there is none.
  TRecFile(const std::string& path, int recSize);
  ~TRecFile();  // releases every lock this object holds, then closes
  TRecFile(const TRecFile&) = delete;
  TRecFile& operator=(const TRecFile&) = delete;

  // Whole records in the file (a partial last record is not counted); 0 when
  // the size cannot be read.
  int Count();
  // Record n's bytes, always recSize long: zeros past the end of the file.
  std::string ReadRec(int n);
  // Writes recSize bytes (data is cut or zero-padded) at record n.
  void WriteRec(int n, const std::string& data);

  // Takes the lock on record n, retrying every millisecond for up to
  // timeoutSeconds (0: one attempt). False at once when this object already
  // holds it.
  bool LockRec(int n, int timeoutSeconds);
  void UnlockRec(int n);  // nothing for a record not held
  bool IsLocked(int n) const;

  const std::string& Path() const { return path_; }
  int RecSize() const { return recSize_; }

  static constexpr int64_t kLockBase = int64_t(1) << 62;

 private:
  int64_t LockOffset(int n) const;

  plat::TSharedFile file_;
  std::string path_;
  int recSize_;
  std::vector<int> held_;  // in the order taken
};
