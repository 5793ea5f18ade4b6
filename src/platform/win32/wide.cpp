// UTF-8 <-> UTF-16 through the system's converter, and path joining.
#include "platform/win32/wide.h"

#include <windows.h>

#include <climits>

namespace plat {
namespace win {

std::wstring Widen(const std::string& utf8) {
  // Empty input, or input too long for the int the API takes, gives an empty result.
  if (utf8.empty() || utf8.size() > INT_MAX) return std::wstring();
  const int inLen = static_cast<int>(utf8.size());
  // The first call, with no buffer, returns the length needed and the second fills it. The
  // explicit input length means no terminator is converted.
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), inLen, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), inLen, &out[0], n);
  return out;
}

std::string Narrow(const wchar_t* utf16, size_t len) {
  if (len == 0 || len > INT_MAX) return std::string();
  const int inLen = static_cast<int>(len);
  int n = WideCharToMultiByte(CP_UTF8, 0, utf16, inLen, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16, inLen, &out[0], n, nullptr, nullptr);
  return out;
}

std::string Narrow(const std::wstring& utf16) { return Narrow(utf16.data(), utf16.size()); }

std::wstring JoinPath(const std::wstring& dir, const std::wstring& name) {
  if (dir.empty()) return name;
  // "C:" joins without a separator, since "C:x" is relative to the drive's current folder. A
  // separator already at the end is not doubled.
  if (IsSep(dir.back()) || (dir.size() == 2 && dir[1] == L':')) return dir + name;
  return dir + L"\\" + name;
}

}  // namespace win
}  // namespace plat
