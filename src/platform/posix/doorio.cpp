// Standard input and output of a door program on POSIX: termios raw mode on a
// terminal, poll() for waiting, signals turned into the hang-up flag.
//
// A signal handler only sets a flag and writes one byte into a self-pipe that
// every wait also polls, so a signal that arrives just before poll() starts
// still ends the wait at once.
#include "platform/doorio.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/clock.h"

namespace plat {

namespace {

volatile sig_atomic_t gHangup = 0;
volatile sig_atomic_t gRawActive = 0;
int gWake[2] = {-1, -1};
struct termios gSavedModes;
bool gOpened = false;

// Async-signal-safe: tcsetattr is on the POSIX list.
void RestoreModes() {
  if (gRawActive) {
    tcsetattr(0, TCSANOW, &gSavedModes);
    gRawActive = 0;
  }
}

void OnCloseSignal(int) {
  int saved = errno;
  gHangup = 1;
  if (gWake[1] >= 0) {
    ssize_t ignored = write(gWake[1], "x", 1);
    (void)ignored;
  }
  errno = saved;
}

// The handler is installed with SA_RESETHAND, so the re-raised signal meets the
// default action once this returns.
void OnFatalSignal(int sig) {
  RestoreModes();
  raise(sig);
}

void RestoreAtExit() { RestoreModes(); }

void Install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof(sa));
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

void EnterRawMode() {
  if (isatty(0) != 1 || tcgetattr(0, &gSavedModes) != 0) return;
  struct termios raw = gSavedModes;
  // Input bytes as typed: CR stays CR, Ctrl+S/Ctrl+Q/Ctrl+C are plain keys.
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  gRawActive = 1;  // before the change, so a signal in between still restores
  if (tcsetattr(0, TCSANOW, &raw) != 0) gRawActive = 0;
}

bool DrainWakePipe() {
  if (gWake[0] < 0) return false;
  char buf[16];
  bool any = false;
  while (read(gWake[0], buf, sizeof(buf)) > 0) any = true;
  return any;
}

bool ContainsUtf8Name(const char* value) {
  std::string v(value);
  for (char& c : v) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return v.find("utf-8") != std::string::npos || v.find("utf8") != std::string::npos;
}

}  // namespace

void DoorIoOpen() {
  if (gOpened) return;
  gOpened = true;
  if (pipe2(gWake, O_CLOEXEC | O_NONBLOCK) != 0) gWake[0] = gWake[1] = -1;
  signal(SIGPIPE, SIG_IGN);
  for (int sig : {SIGHUP, SIGTERM, SIGINT}) Install(sig, OnCloseSignal, 0);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT})
    Install(sig, OnFatalSignal, SA_RESETHAND);
  // A parent may have started us with these blocked; they must reach us.
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGHUP, SIGTERM, SIGINT}) sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  std::atexit(RestoreAtExit);
  EnterRawMode();
}

void DoorIoClose() {
  if (gRawActive) {
    // Let what is written reach the screen in the modes it was written for.
    tcdrain(1);
    RestoreModes();
  }
}

TDoorWait DoorWaitInput(int timeoutMs) {
  uint64_t deadline = TickCount64() + static_cast<uint64_t>(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    if (gHangup) return TDoorWait::kHangup;
    int wait = -1;
    if (timeoutMs >= 0) {
      uint64_t now = TickCount64();
      wait = now >= deadline ? 0 : static_cast<int>(deadline - now);
    }
    struct pollfd fds[2];
    fds[0].fd = 0;
    fds[0].events = POLLIN;
    fds[0].revents = 0;
    fds[1].fd = gWake[0];
    fds[1].events = POLLIN;
    fds[1].revents = 0;
    int n = poll(fds, 2, wait);
    if (n < 0) {
      if (errno == EINTR) continue;
      return TDoorWait::kHangup;
    }
    if (fds[1].revents != 0 && DrainWakePipe() && gHangup) return TDoorWait::kHangup;
    if (fds[0].revents & POLLNVAL) return TDoorWait::kHangup;
    // POLLHUP and POLLERR too: the read then sees the end or the error.
    if (fds[0].revents != 0) return TDoorWait::kInput;
    if (n == 0 && wait == 0 && timeoutMs >= 0) return TDoorWait::kTimeout;
  }
}

size_t DoorReadInput(char* buf, size_t len) {
  for (;;) {
    ssize_t n = read(0, buf, len);
    if (n > 0) return static_cast<size_t>(n);
    if (n < 0 && errno == EINTR) continue;
    return 0;
  }
}

bool DoorWriteOutput(const char* data, size_t len) {
  while (len > 0) {
    ssize_t n = write(1, data, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (gHangup) return false;
        struct pollfd pfd;
        pfd.fd = 1;
        pfd.events = POLLOUT;
        pfd.revents = 0;
        poll(&pfd, 1, 1000);
        continue;
      }
      return false;
    }
    if (n == 0) return false;
    data += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

bool DoorHangupSignalled() { return gHangup != 0; }

bool DoorStdoutIsTerminal() { return isatty(1) == 1; }

bool DoorOutputIsUtf8Terminal() {
  if (!DoorStdoutIsTerminal()) return false;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(name);
    if (v && *v) return ContainsUtf8Name(v);
  }
  return false;
}

}  // namespace plat
