#include "platform/findprog.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace plat {

const char kProgramSuffix[] = ".exe";

bool FindOnPath(const std::string& name, std::string* found) {
  if (name.empty() || name.find_first_of("\\/:") != std::string::npos) return false;
  // The PATH alone: SearchPath with a null path would also look in the
  // program's and the current folder.
  DWORD need = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (need == 0) return false;
  std::wstring path(need, L'\0');
  path.resize(GetEnvironmentVariableW(L"PATH", &path[0], need));
  wchar_t buf[MAX_PATH];
  DWORD n = SearchPathW(path.c_str(), win::Widen(name).c_str(), L".exe", MAX_PATH, buf, nullptr);
  if (n == 0 || n >= MAX_PATH) return false;
  if (found) *found = win::Narrow(buf, n);
  return true;
}

}  // namespace plat
