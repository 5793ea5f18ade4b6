// Files on Windows. Handles are opened without inheritance (no security
// attributes), so a started program never receives one. Files we read are
// opened sharing read, write and delete, so a reader never blocks a writer's
// atomic replace.
#include "platform/fs.h"

#include <windows.h>

#include <atomic>
#include <string>

#include "platform/win32/fs_acl.h"
#include "platform/win32/wide.h"

namespace plat {

const char kPathSep = '\\';

namespace {

using win::IsSep;
using win::Widen;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kMaxIo = 1u << 20;

void CloseKeepError(HANDLE h) {
  DWORD code = GetLastError();
  CloseHandle(h);
  SetLastError(code);
}

bool WriteAll(HANDLE h, const char* data, size_t len) {
  while (len > 0) {
    DWORD chunk = len > kMaxIo ? kMaxIo : static_cast<DWORD>(len);
    DWORD written = 0;
    if (!WriteFile(h, data, chunk, &written, nullptr)) return false;
    data += written;
    len -= written;
  }
  return true;
}

bool WriteWithDisposition(const std::string& path, const std::string& data, DWORD access,
                          DWORD disposition) {
  HANDLE h = CreateFileW(Widen(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = WriteAll(h, data.data(), data.size());
  if (!ok) {
    CloseKeepError(h);
    return false;
  }
  return CloseHandle(h) != 0;
}

DWORD Attributes(const std::string& path) {
  if (path.empty()) return INVALID_FILE_ATTRIBUTES;
  return GetFileAttributesW(Widen(path).c_str());
}

// A separator-free tail like "C:" names a drive's current folder, never
// something to create.
bool IsDriveOrRoot(const std::wstring& p) {
  if (p.empty()) return true;
  if (p.size() == 1 && IsSep(p[0])) return true;
  if (p.size() == 2 && p[1] == L':') return true;
  if (p.size() == 3 && p[1] == L':' && IsSep(p[2])) return true;
  return false;
}

bool CreateDirsW(std::wstring p) {
  while (p.size() > 1 && IsSep(p.back()) && !IsDriveOrRoot(p)) p.pop_back();
  DWORD attr = GetFileAttributesW(p.c_str());
  if (attr != INVALID_FILE_ATTRIBUTES) {
    if (attr & FILE_ATTRIBUTE_DIRECTORY) return true;
    SetLastError(ERROR_ALREADY_EXISTS);
    return false;
  }
  if (IsDriveOrRoot(p)) return false;
  size_t sep = p.find_last_of(L"\\/");
  if (sep != std::wstring::npos && sep > 0) {
    std::wstring parent = p.substr(0, sep);
    // "\\server\share" is the deepest a UNC path can be created from.
    bool uncTop = parent.size() > 2 && IsSep(parent[0]) && IsSep(parent[1]) &&
                  parent.find_first_of(L"\\/", 2) == std::wstring::npos;
    if (!uncTop && !CreateDirsW(parent)) return false;
  }
  if (!CreateDirectoryW(p.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  attr = GetFileAttributesW(p.c_str());
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

// Virus scanners and indexers open new files briefly without delete sharing;
// a rename over such a file fails for a moment and then works.
bool IsTransientShareError(DWORD code) {
  return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION ||
         code == ERROR_LOCK_VIOLATION;
}

}  // namespace

bool FileExists(const std::string& path) {
  DWORD attr = Attributes(path);
  return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirExists(const std::string& path) {
  DWORD attr = Attributes(path);
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

bool CreateDirs(const std::string& path) {
  if (path.empty()) return false;
  return CreateDirsW(Widen(path));
}

bool RemoveFile(const std::string& path) {
  std::wstring w = Widen(path);
  if (DeleteFileW(w.c_str())) return true;
  DWORD code = GetLastError();
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true;
  // A read-only file is still ours to delete, as unlink would.
  DWORD attr = GetFileAttributesW(w.c_str());
  if (code == ERROR_ACCESS_DENIED && attr != INVALID_FILE_ATTRIBUTES &&
      !(attr & FILE_ATTRIBUTE_DIRECTORY) && (attr & FILE_ATTRIBUTE_READONLY)) {
    SetFileAttributesW(w.c_str(), attr & ~FILE_ATTRIBUTE_READONLY);
    if (DeleteFileW(w.c_str())) return true;
    code = GetLastError();
  }
  SetLastError(code);
  return false;
}

bool ReadWholeFile(const std::string& path, std::string* out) {
  HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  std::string data;
  LARGE_INTEGER size;
  if (GetFileSizeEx(h, &size) && size.QuadPart > 0 && size.QuadPart < (1LL << 31))
    data.reserve(static_cast<size_t>(size.QuadPart));
  char buf[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h, buf, sizeof(buf), &got, nullptr)) {
      CloseKeepError(h);
      return false;
    }
    if (got == 0) break;
    data.append(buf, got);
  }
  CloseHandle(h);
  if (out) out->swap(data);
  return true;
}

bool WriteWholeFile(const std::string& path, const std::string& data) {
  return WriteWithDisposition(path, data, GENERIC_WRITE, CREATE_ALWAYS);
}

bool OverwriteFile(const std::string& path, const std::string& data) {
  HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  if (!WriteAll(h, data.data(), data.size()) || !SetEndOfFile(h)) {
    CloseKeepError(h);
    return false;
  }
  return CloseHandle(h) != 0;
}

bool AppendToFile(const std::string& path, const std::string& data) {
  // Append-only access: every write lands at the current end of the file,
  // even with other writers appending at the same time.
  return WriteWithDisposition(path, data, FILE_APPEND_DATA | SYNCHRONIZE, OPEN_ALWAYS);
}

namespace {

std::atomic<unsigned long> gTempCount{0};

std::string TempNameWithCount(const std::string& path, unsigned long count) {
  return path + ".tmp." + std::to_string(static_cast<unsigned long>(GetCurrentProcessId())) + "." + std::to_string(count);
}

}  // namespace

std::string TempFileName(const std::string& path) {
  return TempNameWithCount(path, gTempCount.load() + 1);
}

bool ReplaceFileAtomic(const std::string& path, const std::string& data, std::string* error,
                       bool ownerOnly) {
  auto fail = [&](const std::string& what, DWORD code) {
    if (error) *error = what + ": " + SysErrorText(static_cast<int>(code));
    SetLastError(code);
    return false;
  };
  const std::wstring wpath = Widen(path);
  DWORD attr = GetFileAttributesW(wpath.c_str());
  if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY))
    return fail(path, ERROR_ACCESS_DENIED);
  // A name of its own, made afresh: a leftover of a process that had the same
  // id long ago keeps its own ACL, so it is removed and the name tried again.
  const std::string tmp = TempNameWithCount(path, ++gTempCount);
  const std::wstring wtmp = Widen(tmp);
  HANDLE h = CreateFileW(wtmp.c_str(), GENERIC_WRITE | READ_CONTROL | WRITE_DAC, 0, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS &&
      DeleteFileW(wtmp.c_str()))
    h = CreateFileW(wtmp.c_str(), GENERIC_WRITE | READ_CONTROL | WRITE_DAC, 0, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(tmp, GetLastError());
  bool ok = true;
  if (ownerOnly)
    ok = win::SetOwnerOnlyHandle(h);
  else if (attr != INVALID_FILE_ATTRIBUTES)
    ok = win::CopyProtectedDacl(wpath, h);
  if (ok) ok = WriteAll(h, data.data(), data.size()) && FlushFileBuffers(h);
  DWORD code = ok ? ERROR_SUCCESS : GetLastError();
  if (!CloseHandle(h) && ok) {
    ok = false;
    code = GetLastError();
  }
  if (!ok) {
    DeleteFileW(wtmp.c_str());
    return fail(tmp, code);
  }
  // Someone reading the old file (another console's listing, a backup, a
  // virus scanner) makes the replace fail while it holds it open. Such holds
  // are short: try again in the gaps between them, for up to about 2 s.
  int pause = 1;
  int waited = 0;
  for (;;) {
    if (MoveFileExW(wtmp.c_str(), wpath.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return true;
    code = GetLastError();
    if (waited >= 2000 || !IsTransientShareError(code)) break;
    Sleep(static_cast<DWORD>(pause));
    waited += pause;
    pause = pause < 32 ? pause * 2 : 32;
  }
  DeleteFileW(wtmp.c_str());
  return fail(path, code);
}

bool FileSize(const std::string& path, long long* size) {
  WIN32_FILE_ATTRIBUTE_DATA info;
  if (!GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  if (size)
    *size = (static_cast<long long>(info.nFileSizeHigh) << 32) |
            static_cast<long long>(info.nFileSizeLow);
  return true;
}

bool RenameFile(const std::string& from, const std::string& to) {
  return MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool CopyFileBytes(const std::string& from, const std::string& to) {
  std::string data;
  if (!ReadWholeFile(from, &data)) return false;
  return WriteWholeFile(to, data);
}

std::string ExecutablePath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, &buf[0], static_cast<DWORD>(buf.size()));
    if (n == 0) return std::string();
    if (n < buf.size()) return win::Narrow(buf.data(), n);
    if (buf.size() >= 32768) return std::string();
    buf.resize(buf.size() * 2);
  }
}

std::string FullPath(const std::string& path) {
  std::wstring w = Widen(path);
  if (w.empty()) w = L".";
  DWORD need = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (need == 0) return path;
  std::wstring out(need, L'\0');
  DWORD n = GetFullPathNameW(w.c_str(), need, &out[0], nullptr);
  if (n == 0 || n >= need) return path;
  out.resize(n);
  return win::Narrow(out);
}

std::string SysErrorText(int code) {
  wchar_t buf[512];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(code), 0, buf, sizeof(buf) / sizeof(buf[0]), nullptr);
  // The system's texts end in ".\r\n"; ours are embedded in longer lines.
  while (n > 0 &&
         (buf[n - 1] == L'\r' || buf[n - 1] == L'\n' || buf[n - 1] == L' ' || buf[n - 1] == L'.'))
    --n;
  if (n == 0) return "error " + std::to_string(code);
  return win::Narrow(buf, n);
}

int LastSysError() { return static_cast<int>(GetLastError()); }

}  // namespace plat
