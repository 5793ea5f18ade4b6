// The process's console: detection and the close/shutdown notification.
#pragma once
#include <functional>

namespace plat {

// True when both standard input and standard output are consoles (terminals).
bool StdIsConsole();

// Ignores broken-pipe signals (a caller who vanishes must not kill us).
void IgnoreBrokenPipe();

// Installs the server's control handling: Ctrl+C / Ctrl+Break (SIGINT) are
// swallowed; close, log-off and shutdown (SIGHUP, SIGTERM) call onClose on a
// thread of its own. onClose may block for a while (it waits for the server to
// save); the process does not end until it returns. Call before starting
// other threads.
void InstallServerControlHandler(std::function<void()> onClose);

// Writes bytes to standard output and flushes them.
void WriteStdout(const char* data, size_t len);

}  // namespace plat
