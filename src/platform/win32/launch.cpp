// Operator launches on Windows: the set-up program in a console window of
// its own, DOSBox-X on its own, and directory junctions made by the command
// interpreter's mklink /J.
#include "platform/launch.h"

#include <windows.h>

#include "platform/fs.h"
#include "platform/win32/cmdline.h"
#include "platform/win32/startfree.h"
#include "platform/win32/wide.h"

namespace plat {

const bool kOperatorRunOpensWindow = true;

namespace win {

namespace {

// The one CreateProcess of these starts: no handles inherited, the
// process's main thread let go at once. Null and *error when it cannot
// start.
HANDLE StartCommandLine(const wchar_t* application, std::wstring cmdLine, const wchar_t* workDir,
                        DWORD flags, std::string* error) {
  STARTUPINFOW si;
  ZeroMemory(&si, sizeof(si));
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi;
  ZeroMemory(&pi, sizeof(pi));
  if (!CreateProcessW(application, &cmdLine[0], nullptr, nullptr, FALSE,
                      flags | CREATE_UNICODE_ENVIRONMENT, nullptr, workDir, &si, &pi)) {
    if (error) *error = SysErrorText(static_cast<int>(GetLastError()));
    return nullptr;
  }
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

}  // namespace

void* StartWithNoHandles(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workDir, unsigned long flags, std::string* error) {
  std::vector<std::wstring> wargs;
  for (const std::string& a : args) wargs.push_back(Widen(a));
  std::wstring cmdLine;
  if (!BuildCommandLine(Widen(program), wargs, &cmdLine, error)) return nullptr;
  const std::wstring wdir = Widen(workDir);
  return StartCommandLine(nullptr, cmdLine, workDir.empty() ? nullptr : wdir.c_str(), flags,
                          error);
}

}  // namespace win

namespace {

// Starts a program nobody waits for.
bool StartFree(const std::string& program, const std::vector<std::string>& args,
               const std::string& workDir, DWORD flags, std::string* error) {
  HANDLE process = win::StartWithNoHandles(program, args, workDir, flags, error);
  if (!process) return false;
  CloseHandle(process);
  return true;
}

}  // namespace

bool RunForOperator(const std::string& program, const std::vector<std::string>& args,
                    const std::string& workDir, int* exitCode, std::string* error,
                    const std::function<bool()>&) {
  *exitCode = -1;
  return StartFree(program, args, workDir, CREATE_NEW_CONSOLE, error);
}

bool StartDetached(const std::string& program, const std::vector<std::string>& args,
                   const std::string& workDir, std::string* error) {
  return StartFree(program, args, workDir, 0, error);
}

bool MakeFolderLink(const std::string& link, const std::string& target, std::string* error) {
  wchar_t comspec[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"ComSpec", comspec, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) {
    if (error) *error = "ComSpec is not set";
    return false;
  }
  // "<ComSpec>" /c mklink /J "<link>" "<target>", without a window; a
  // junction needs no administrator rights, unlike a symbolic link.
  std::wstring cmdLine = L"\"" + std::wstring(comspec) + L"\" /c mklink /J \"" + win::Widen(link) +
                         L"\" \"" + win::Widen(target) + L"\"";
  HANDLE process = win::StartCommandLine(comspec, cmdLine, nullptr, CREATE_NO_WINDOW, error);
  if (!process) return false;
  WaitForSingleObject(process, 30000);
  CloseHandle(process);
  if (DirExists(link)) return true;
  if (error) *error = "mklink /J did not make the junction";
  return false;
}

bool RemoveFolderLink(const std::string& path) {
  std::wstring w = win::Widen(path);
  // RemoveDirectory takes away a junction itself, never its target, and
  // refuses a folder that has content.
  RemoveDirectoryW(w.c_str());
  return GetFileAttributesW(w.c_str()) == INVALID_FILE_ATTRIBUTES;
}

}  // namespace plat
