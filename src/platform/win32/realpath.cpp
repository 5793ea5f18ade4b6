// GetFinalPathNameByHandle for the part of a path that exists: symbolic
// links and junctions are followed. Names compare ignoring case.
#include <windows.h>

#include <string>

#include "platform/win32/wide.h"

namespace plat {

std::string RealPathOfExisting(const std::string& path) {
  // FILE_FLAG_BACKUP_SEMANTICS opens folders too; no access is needed to ask
  // for the name.
  HANDLE h = CreateFileW(win::Widen(path).c_str(), 0,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::string();
  std::wstring buf(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h, &buf[0], static_cast<DWORD>(buf.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n >= buf.size()) {
    buf.assign(n + 1, L'\0');
    n = GetFinalPathNameByHandleW(h, &buf[0], static_cast<DWORD>(buf.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  CloseHandle(h);
  if (n == 0 || n >= buf.size()) return std::string();
  buf.resize(n);
  // "\\?\C:\dir" and "\\?\UNC\server\share" back to their usual spellings.
  if (buf.compare(0, 8, L"\\\\?\\UNC\\") == 0)
    buf = L"\\\\" + buf.substr(8);
  else if (buf.compare(0, 4, L"\\\\?\\") == 0)
    buf = buf.substr(4);
  return win::Narrow(buf);
}

bool SameNameChar(char a, char b) {
  auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  return up(a) == up(b);
}

}  // namespace plat
