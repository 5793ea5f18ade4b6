// Shared data files on Windows. Reads and writes name their offset in an
// OVERLAPPED on a synchronous handle, so no shared file position is involved.
// Record locks are LockFileEx ranges: they belong to this handle, so two
// objects in one process exclude each other, and closing the handle drops
// them. Windows locks are mandatory (a locked range refuses other handles'
// reads and writes), which is why callers put their lock ranges far beyond
// the data.
#include "platform/reclock.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace plat {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// One system call moves at most this much; larger requests loop.
constexpr DWORD kMaxIo = 1u << 20;

HANDLE AsHandle(long long h) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(h)); }

OVERLAPPED At(int64_t offset) {
  OVERLAPPED ov = {};
  const uint64_t u = static_cast<uint64_t>(offset);
  ov.Offset = static_cast<DWORD>(u & 0xFFFFFFFFu);
  ov.OffsetHigh = static_cast<DWORD>(u >> 32);
  return ov;
}

DWORD Chunk(size_t left) { return left > kMaxIo ? kMaxIo : static_cast<DWORD>(left); }

bool Fail(DWORD code, size_t done, size_t* count, int* errorCode) {
  if (errorCode) *errorCode = static_cast<int>(code);
  if (count) *count = done;
  return false;
}

}  // namespace

TSharedFile::~TSharedFile() { Close(); }

bool TSharedFile::Open(const std::string& path, int* errorCode) {
  Close();
  // No security attributes: the handle is not inherited by started programs.
  // A folder's name fails here with ERROR_ACCESS_DENIED (no backup semantics).
  HANDLE h = CreateFileW(win::Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (errorCode) *errorCode = static_cast<int>(GetLastError());
    return false;
  }
  handle_ = static_cast<long long>(reinterpret_cast<intptr_t>(h));
  return true;
}

void TSharedFile::Close() {
  if (handle_ == -1) return;
  CloseHandle(AsHandle(handle_));
  handle_ = -1;
}

bool TSharedFile::ReadAt(int64_t offset, void* buf, size_t len, size_t* got, int* errorCode) {
  if (handle_ == -1) return Fail(ERROR_INVALID_HANDLE, 0, got, errorCode);
  if (offset < 0) return Fail(ERROR_NEGATIVE_SEEK, 0, got, errorCode);
  size_t done = 0;
  char* p = static_cast<char*>(buf);
  while (done < len) {
    OVERLAPPED ov = At(offset + static_cast<int64_t>(done));
    DWORD n = 0;
    if (!ReadFile(AsHandle(handle_), p + done, Chunk(len - done), &n, &ov)) {
      DWORD code = GetLastError();
      if (code == ERROR_HANDLE_EOF) break;
      return Fail(code, done, got, errorCode);
    }
    if (n == 0) break;
    done += n;
  }
  if (got) *got = done;
  return true;
}

bool TSharedFile::WriteAt(int64_t offset, const void* data, size_t len, size_t* written,
                          int* errorCode) {
  if (handle_ == -1) return Fail(ERROR_INVALID_HANDLE, 0, written, errorCode);
  // A negative offset would reach WriteFile as 0xFFFFFFFF:FFFFFFFF, which
  // means "append at the end": refuse it rather than write somewhere else.
  if (offset < 0) return Fail(ERROR_NEGATIVE_SEEK, 0, written, errorCode);
  size_t done = 0;
  const char* p = static_cast<const char*>(data);
  while (done < len) {
    OVERLAPPED ov = At(offset + static_cast<int64_t>(done));
    DWORD n = 0;
    if (!WriteFile(AsHandle(handle_), p + done, Chunk(len - done), &n, &ov))
      return Fail(GetLastError(), done, written, errorCode);
    if (n == 0) break;
    done += n;
  }
  if (written) *written = done;
  return true;
}

bool TSharedFile::Size(int64_t* size) {
  LARGE_INTEGER li;
  if (handle_ == -1 || !GetFileSizeEx(AsHandle(handle_), &li)) return false;
  *size = static_cast<int64_t>(li.QuadPart);
  return true;
}

bool TSharedFile::LockRange(int64_t offset, int64_t len, bool wait) {
  if (handle_ == -1 || offset < 0 || len <= 0) return false;
  OVERLAPPED ov = At(offset);
  const uint64_t n = static_cast<uint64_t>(len);
  DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  // On a synchronous handle the waiting form returns only once the range is
  // ours.
  return LockFileEx(AsHandle(handle_), flags, 0, static_cast<DWORD>(n & 0xFFFFFFFFu),
                    static_cast<DWORD>(n >> 32), &ov) != 0;
}

bool TSharedFile::UnlockRange(int64_t offset, int64_t len) {
  if (handle_ == -1 || offset < 0 || len <= 0) return false;
  OVERLAPPED ov = At(offset);
  const uint64_t n = static_cast<uint64_t>(len);
  return UnlockFileEx(AsHandle(handle_), 0, static_cast<DWORD>(n & 0xFFFFFFFFu),
                      static_cast<DWORD>(n >> 32), &ov) != 0;
}

}  // namespace plat
