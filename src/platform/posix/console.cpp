// Console detection and the close/shutdown notification on POSIX: SIGHUP
// (terminal closed, log-off) and SIGTERM (shutdown, service stop) are the
// close events; SIGINT is swallowed like Ctrl+C on the Windows console.
#include "platform/console.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "platform/posix/sigpipe.h"

namespace plat {

bool StdIsConsole() { return isatty(0) == 1 && isatty(1) == 1; }

namespace {
std::atomic<bool> gBrokenPipeIgnored{false};
}  // namespace

namespace posix {
bool BrokenPipeIgnored() { return gBrokenPipeIgnored.load(std::memory_order_relaxed); }
}  // namespace posix

void IgnoreBrokenPipe() {
  signal(SIGPIPE, SIG_IGN);
  gBrokenPipeIgnored = true;
}

void InstallServerControlHandler(std::function<void()> onClose) {
  signal(SIGINT, SIG_IGN);
  // Blocked here, inherited by every thread started later, so the signals
  // are only ever taken by the sigwait thread below.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set, onClose]() {
    for (;;) {
      int sig = 0;
      if (sigwait(&set, &sig) != 0) continue;
      if (onClose) onClose();
    }
  }).detach();
}

void WriteStdout(const char* data, size_t len) {
  while (len > 0) {
    ssize_t n = write(1, data, len);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return;
    }
    data += n;
    len -= static_cast<size_t>(n);
  }
}

}  // namespace plat
