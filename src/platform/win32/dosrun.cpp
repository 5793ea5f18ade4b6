// The DOS prompt's system calls on Windows: LOCALAPPDATA, a search of PATH,
// and a program started in a console window of its own and waited for.
#include "platform/dosrun.h"

#include <windows.h>

#include "platform/fs.h"
#include "platform/win32/startfree.h"
#include "platform/win32/wide.h"

namespace plat {

const char kExeSuffix[] = ".exe";

namespace {

std::wstring EnvText(const wchar_t* name) {
  DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return std::wstring();
  std::wstring v(n, L'\0');
  n = GetEnvironmentVariableW(name, &v[0], n);
  v.resize(n);
  return v;
}

std::string StripSep(std::string path) {
  while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return path;
}

}  // namespace

std::string LocalDataDir() {
  std::wstring v = EnvText(L"LOCALAPPDATA");
  if (!v.empty()) return StripSep(win::Narrow(v));
  wchar_t tmp[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, tmp);
  if (n == 0 || n > MAX_PATH) return std::string(".");
  return StripSep(win::Narrow(tmp, n));
}

std::string FindOnPath(const std::string& name) {
  if (name.empty()) return std::string();
  std::wstring wname = win::Widen(name);
  wchar_t found[MAX_PATH + 1];
  DWORD n = SearchPathW(nullptr, wname.c_str(), L".exe", MAX_PATH + 1, found, nullptr);
  if (n == 0 || n > MAX_PATH) return std::string();
  return win::Narrow(found, n);
}

bool RunInOwnWindow(const std::string& program, const std::vector<std::string>& args,
                    const std::string& workDir, int* exitCode, std::string* error) {
  *exitCode = -1;
  // No handle of ours is inherited: a set-up program on a pipe relay keeps
  // its pipes to itself.
  HANDLE process = win::StartWithNoHandles(program, args, workDir, CREATE_NEW_CONSOLE, error);
  if (!process) return false;
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  if (GetExitCodeProcess(process, &code)) *exitCode = static_cast<int>(code);
  CloseHandle(process);
  return true;
}

unsigned long OwnProcessId() { return GetCurrentProcessId(); }

}  // namespace plat
