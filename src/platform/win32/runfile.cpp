// The run file on Windows: the file opened with no sharing at all. While we
// hold the handle no other process (or other open in this process) can open
// it, so holding the handle is the lock.
#include "platform/runfile.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace plat {

namespace {

HANDLE AsHandle(long long h) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(h)); }

}  // namespace

TRunFile::~TRunFile() { Release(); }

bool TRunFile::Acquire(const std::string& path) {
  Release();
  // DELETE access lets ReleaseAndDelete remove the file through this handle:
  // with no sharing granted, no other open could.
  HANDLE h = CreateFileW(win::Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  handle_ = static_cast<long long>(reinterpret_cast<intptr_t>(h));
  path_ = path;
  return true;
}

void TRunFile::Release() {
  if (handle_ == -1) return;
  CloseHandle(AsHandle(handle_));
  handle_ = -1;
  path_.clear();
}

void TRunFile::ReleaseAndDelete() {
  if (handle_ == -1) return;
  // Marked for deletion while still held: the name disappears as the handle
  // closes, and until then nobody else can open it, so no other process can
  // be left holding a file that is about to vanish.
  FILE_DISPOSITION_INFO info;
  info.DeleteFile = TRUE;
  bool marked =
      SetFileInformationByHandle(AsHandle(handle_), FileDispositionInfo, &info, sizeof(info)) != 0;
  std::string path = path_;
  Release();
  if (!marked) DeleteFileW(win::Widen(path).c_str());
}

}  // namespace plat
