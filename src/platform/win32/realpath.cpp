#include "platform/realpath.h"

#include <windows.h>

#include "platform/fs.h"
#include "platform/win32/wide.h"

namespace plat {

namespace {

// The final path of an existing file or folder, junctions and links followed.
bool FinalPath(const std::wstring& path, std::wstring* out) {
  HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  wchar_t buf[32768];
  DWORD n = GetFinalPathNameByHandleW(h, buf, 32768, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  CloseHandle(h);
  if (n == 0 || n >= 32768) return false;
  std::wstring r(buf, n);
  if (r.compare(0, 8, L"\\\\?\\UNC\\") == 0)
    r = L"\\\\" + r.substr(8);
  else if (r.compare(0, 4, L"\\\\?\\") == 0)
    r = r.substr(4);
  *out = r;
  return true;
}

bool IsSepChar(char c) { return c == '\\' || c == '/'; }

// Windows names ignore case (ASCII letters are enough for the prefix test).
bool SameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool ResolvedPath(const std::string& path, std::string* out) {
  std::string full = FullPath(path);
  for (char& c : full)
    if (c == '/') c = '\\';
  while (full.size() > 3 && IsSepChar(full.back())) full.pop_back();
  std::string head = full, tail;
  for (;;) {
    std::wstring r;
    if (FinalPath(win::Widen(head), &r)) {
      std::string s = win::Narrow(r);
      if (!tail.empty()) s += (IsSepChar(s.back()) ? "" : "\\") + tail;
      *out = s;
      return true;
    }
    size_t sep = head.find_last_of('\\');
    if (sep == std::string::npos || sep + 1 >= head.size() || head.size() <= 3) return false;
    std::string name = head.substr(sep + 1);
    tail = tail.empty() ? name : name + "\\" + tail;
    head = head.substr(0, sep == 2 ? 3 : sep);
  }
}

bool PathIsInside(const std::string& path, const std::string& folder) {
  std::string p, f;
  if (!ResolvedPath(path, &p) || !ResolvedPath(folder, &f)) return false;
  if (SameNoCase(p, f)) return true;
  if (!IsSepChar(f.back())) f += "\\";
  return p.size() > f.size() && SameNoCase(p.substr(0, f.size()), f);
}

}  // namespace plat
