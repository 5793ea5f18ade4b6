// Folder listings, case-insensitive name lookup, temporary folders and tree
// removal on Windows.
#include <windows.h>

#include "platform/crypto.h"
#include "platform/fs.h"
#include "platform/win32/wide.h"

namespace plat {

namespace {

using win::JoinPath;
using win::Narrow;
using win::Widen;

// True only for "." and "..", which a listing can include; skipping them keeps the removal
// recursion from walking into the folder itself or its parent.
bool IsDotEntry(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// Calls fn(entry) for every entry of dir except "." and ".."; fn returns
// false to stop. False when the folder cannot be listed.
template <typename Fn>
bool ForEachEntry(const std::wstring& dir, Fn fn) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(JoinPath(dir, L"*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return false;
  do {
    // Inside a do-while, continue jumps to the loop condition, so FindNextFileW still moves on to
    // the next entry.
    if (IsDotEntry(fd.cFileName)) continue;
    if (!fn(fd)) break;
  } while (FindNextFileW(h, &fd));
  // Also true when fn stopped early or the listing ended on an error part-way; only a folder that
  // cannot be opened gives false.
  FindClose(h);
  return true;
}

wchar_t LowerAscii(wchar_t c) {
  // Folds only A to Z, by adding 32 (L'A' is 65, L'a' is 97); every other character must match
  // exactly.
  return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
}

bool SameNameNoCase(const wchar_t* a, const std::wstring& b) {
  size_t i = 0;
  for (; a[i] != L'\0'; ++i) {
    if (i >= b.size() || LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  // Rejects a b that is longer than a: for a "ab" and b "abc" the loop ends at i 2, and 2 is not
  // 3.
  return i == b.size();
}

bool ClearReadOnly(const std::wstring& path, DWORD attr) {
  // DeleteFileW and RemoveDirectoryW refuse read-only items, so only that bit is cleared and every
  // other attribute is kept.
  if (!(attr & FILE_ATTRIBUTE_READONLY)) return true;
  return SetFileAttributesW(path.c_str(), attr & ~FILE_ATTRIBUTE_READONLY) != 0;
}

bool RemoveTreeW(const std::wstring& path) {
  DWORD attr = GetFileAttributesW(path.c_str());
  if (attr == INVALID_FILE_ATTRIBUTES) {
    DWORD code = GetLastError();
    // A path that is already gone counts as removed, so a second removal, or a child that vanished
    // meanwhile, still succeeds.
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
  }
  ClearReadOnly(path, attr);
  if (!(attr & FILE_ATTRIBUTE_DIRECTORY)) return DeleteFileW(path.c_str()) != 0;
  bool ok = true;
  // A junction or folder link is removed itself; what it points at is not ours.
  if (!(attr & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // One failed child does not stop the rest: ok records the failure and the callback keeps
    // returning true.
    ForEachEntry(path, [&](const WIN32_FIND_DATAW& fd) {
      if (!RemoveTreeW(JoinPath(path, fd.cFileName))) ok = false;
      return true;
    });
  }
  // Tried even after a failed child; it then fails because entries remain, so ok stays false.
  if (!RemoveDirectoryW(path.c_str())) ok = false;
  return ok;
}

}  // namespace

std::vector<std::string> ListFiles(const std::string& dir) {
  std::vector<std::string> names;
  if (dir.empty()) return names;
  ForEachEntry(Widen(dir), [&](const WIN32_FIND_DATAW& fd) {
    // Folder links and junctions also carry the directory bit, so they are left out with folders.
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(Narrow(fd.cFileName));
    return true;
  });
  return names;
}

bool FindNameNoCase(const std::string& dir, const std::string& name, std::string* realName) {
  // Separators and wildcards are refused so the name can only ever match one entry of dir.
  if (name.empty() || name.find_first_of("/\\*?") != std::string::npos) return false;
  const std::wstring wname = Widen(name);
  std::wstring found;
  bool exact = false;
  // The listing is compared by hand: the file system's own lookup also
  // matches short 8.3 aliases and would not say which spelling is real.
  ForEachEntry(Widen(dir.empty() ? std::string(".") : dir), [&](const WIN32_FIND_DATAW& fd) {
    if (wname == fd.cFileName) {
      found = fd.cFileName;
      exact = true;
      return false;
    }
    // Only the first case-insensitive match is kept; an exact spelling found later still replaces
    // it.
    if (found.empty() && SameNameNoCase(fd.cFileName, wname)) found = fd.cFileName;
    return true;
  });
  if (!exact && found.empty()) return false;
  if (realName) *realName = Narrow(found);
  return true;
}

std::string MakeTempDir(const std::string& prefix) {
  wchar_t base[MAX_PATH + 2];
  DWORD n = GetTempPathW(MAX_PATH + 1, base);
  // A result above MAX_PATH is the size the path would need, so the buffer was too small.
  if (n == 0 || n > MAX_PATH) return std::string();
  std::wstring dir(base, n);
  while (dir.size() > 3 && win::IsSep(dir.back())) dir.pop_back();
  const std::wstring stem = Widen(prefix.empty() ? std::string("kelv") : prefix);
  static const wchar_t kHex[] = L"0123456789abcdef";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char r[6];
    if (!RandomBytes(r, sizeof(r))) return std::string();
    std::wstring name = stem;
    // Each of the 6 random bytes adds two hex digits, e.g. 0xA7 gives "a7", so the stem gets 12
    // characters.
    for (unsigned char b : r) {
      name += kHex[b >> 4];
      name += kHex[b & 15];
    }
    std::wstring path = JoinPath(dir, name);
    if (CreateDirectoryW(path.c_str(), nullptr)) return Narrow(path);
    // Only a name collision earns another try, at most 100 in all; any other error ends at once.
    if (GetLastError() != ERROR_ALREADY_EXISTS) return std::string();
  }
  return std::string();
}

bool RemoveTree(const std::string& path) {
  // An empty path fails rather than reaching the Win32 calls with an empty name.
  if (path.empty()) return false;
  std::wstring w = Widen(path);
  while (w.size() > 3 && win::IsSep(w.back())) w.pop_back();
  return RemoveTreeW(w);
}

}  // namespace plat
