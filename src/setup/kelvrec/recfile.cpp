/*
 * Wraps one shared file of fixed-size records. ReadRec and WriteRec address record n at byte n ×
 * recSize. LockRec and UnlockRec take byte-range locks placed far past the data, at kLockBase + n
 * × recSize. held_ lists the locks this object took, so IsLocked, a repeated LockRec and the
 * destructor answer from it without asking the system. Every I/O failure is raised as EFileError.
 */
#include "setup/kelvrec/recfile.h"

#include <algorithm>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "setup/kelvrec/fileerror.h"

// A failed open raises with the system code and its text, so no object exists without an open
// file.
TRecFile::TRecFile(const std::string& path, int recSize) : path_(path), recSize_(recSize) {
  int code = 0;
  if (!file_.Open(path, &code)) throw EFileError(
        Format("%d opening '%s' (%s)", code, path.c_str(), plat::SysErrorText(code).c_str()));
}

TRecFile::~TRecFile() {
  // Each lock taken through this object is released before the close, in the order it was taken.
  for (int n : held_) file_.UnlockRange(LockOffset(n), recSize_);
  held_.clear();
  file_.Close();
}

// For recSize 807, record 3's lock starts at 2^62 + 2421.
int64_t TRecFile::LockOffset(int n) const { return kLockBase + int64_t(n) * recSize_; }

int TRecFile::Count() {
  int64_t size = 0;
  // A record size of zero or less would divide by zero below, so it counts as an empty file.
  if (recSize_ <= 0 || !file_.Size(&size) || size < 0) return 0;
  // A 2000-byte file of 807-byte records holds 2; the 386 bytes left over are not a record.
  return static_cast<int>(std::min<int64_t>(size / recSize_, INT32_MAX));
}

std::string TRecFile::ReadRec(int n) {
  // The buffer starts as zeros, so a read that stops at end of file leaves the rest zero; the
  // count in got is not used.
  std::string buf(static_cast<size_t>(recSize_), '\0');
  size_t got = 0;
  int code = 0;
  if (!file_.ReadAt(int64_t(n) * recSize_, &buf[0], buf.size(), &got, &code)) {
    throw EFileError(Format("read error %d on %s", code, path_.c_str()));
  }
  // Past the end of the file the rest stays zero.
  return buf;
}

void TRecFile::WriteRec(int n, const std::string& data) {
  std::string buf = data.substr(0, static_cast<size_t>(recSize_));
  // Longer data is cut and shorter data zero-padded, so exactly one record's bytes are written.
  buf.resize(static_cast<size_t>(recSize_), '\0');
  size_t written = 0;
  int code = 0;
  // A short write counts as a failure, the same as an error.
  if (!file_.WriteAt(int64_t(n) * recSize_, buf.data(), buf.size(), &written, &code) ||
      written < buf.size()) {
    throw EFileError(Format("write error %d on %s", code, path_.c_str()));
  }
}

bool TRecFile::LockRec(int n, int timeoutSeconds) {
  // A second LockRec on a held record fails rather than stacking, so one UnlockRec releases it.
  if (IsLocked(n)) return false;
  const uint64_t deadline =
      plat::TickCount64() + static_cast<uint64_t>(std::max(timeoutSeconds, 0)) * 1000;
  for (;;) {
    if (file_.LockRange(LockOffset(n), recSize_, false)) {
      held_.push_back(n);
      return true;
    }
    // With a timeout of 0 or less the first failed attempt returns false at once.
    if (timeoutSeconds <= 0 || plat::TickCount64() >= deadline) return false;
    plat::SleepMs(1);
  }
}

void TRecFile::UnlockRec(int n) {
  auto it = std::find(held_.begin(), held_.end(), n);
  if (it == held_.end()) return;
  file_.UnlockRange(LockOffset(n), recSize_);
  held_.erase(it);
}

bool TRecFile::IsLocked(int n) const {
  return std::find(held_.begin(), held_.end(), n) != held_.end();
}
