// Console detection and the close/shutdown notification on Windows. The
// system calls the control handler on a thread it creates for the purpose;
// for close, log-off and shutdown the process ends when the handler returns
// (or after the system's grace period of about five seconds).
#include "platform/console.h"

#include <windows.h>

#include <utility>

namespace plat {

namespace {

std::function<void()>& CloseCallback() {
  static std::function<void()> fn;
  return fn;
}

BOOL WINAPI ServerCtrlHandler(DWORD type) {
  if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT) return TRUE;  // swallowed
  // Close, log-off, shutdown: the server saves before we return.
  auto& fn = CloseCallback();
  if (fn) fn();
  return TRUE;
}

}  // namespace

bool StdIsConsole() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) &&
         GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode);
}

void IgnoreBrokenPipe() {}  // a broken pipe is an error result on Windows, never a signal

void InstallServerControlHandler(std::function<void()> onClose) {
  // Set once before any other thread runs, so the handler thread reads it
  // without a lock.
  CloseCallback() = std::move(onClose);
  SetConsoleCtrlHandler(ServerCtrlHandler, TRUE);
}

void WriteStdout(const char* data, size_t len) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
  while (len > 0) {
    DWORD chunk = len > 0x10000000 ? 0x10000000 : static_cast<DWORD>(len);
    DWORD written = 0;
    if (!WriteFile(out, data, chunk, &written, nullptr) || written == 0) return;
    data += written;
    len -= written;
  }
  // WriteFile leaves nothing buffered in this process. FlushFileBuffers is
  // not called: on a pipe it blocks until the reader has taken every byte.
}

}  // namespace plat
