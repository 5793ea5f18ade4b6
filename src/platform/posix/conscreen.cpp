// The full-screen console on a POSIX terminal: termios raw mode, ANSI/VT
// output on the alternate screen, the size from TIOCGWINSZ and SIGWINCH, the
// title by OSC 0. The terminal is put back whichever way the process ends:
// the destructor, exit() (atexit), and fatal signals, whose handler restores
// it with async-signal-safe calls only and then dies of the same signal.
// SIGHUP and SIGTERM are the server's close events: its control handler
// thread takes them and asks the console to close (RequestClose), so the
// ordinary path restores the terminal; where no such handler runs they are
// fatal signals like the others.
#include "platform/conscreen.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/vtkeys.h"

namespace plat {

namespace {

// Read by signal handlers: plain data and lock-free atomics only.
struct termios gSaved;
std::atomic<bool> gRaw{false};         // raw mode and the alternate screen are on
std::atomic<bool> gOpen{false};        // a TPosixConScreen exists
std::atomic<int> gResized{0};    // SIGWINCH seen (a lock-free atomic: safe in a handler)
std::atomic<int> gContinued{0};  // SIGCONT seen: the shell may have reset the mode
static_assert(std::atomic<int>::is_always_lock_free, "set from signal handlers");

// Reset colours, show the cursor, leave the alternate screen, restore the
// saved title (xterm's title stack; terminals without one ignore it).
const char kLeaveScreen[] = "\x1b[0m\x1b[?25h\x1b[?1049l\x1b[23;0t";
const char kEnterScreen[] = "\x1b[22;0t\x1b[?1049h\x1b[0m\x1b[H\x1b[2J";

void WriteAll(const char* data, size_t len) { WriteStdout(data, len); }

void LeaveRaw() {
  if (!gRaw.exchange(false)) return;
  WriteAll(kLeaveScreen, sizeof(kLeaveScreen) - 1);
  tcsetattr(0, TCSADRAIN, &gSaved);
}

bool EnterRaw() {
  struct termios raw = gSaved;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
  // ISIG off: Ctrl+C and Ctrl+Z are keys here, as in a console window.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  // Output processing stays on, so a stray line written by anyone starts at
  // the left margin.
  if (tcsetattr(0, TCSADRAIN, &raw) != 0) return false;
  gRaw = true;
  WriteAll(kEnterScreen, sizeof(kEnterScreen) - 1);
  return true;
}

void OnFatalSignal(int sig) {
  int saved = errno;
  LeaveRaw();
  errno = saved;
  // Installed with SA_RESETHAND: the default action runs now.
  raise(sig);
}

void OnWinch(int) { gResized = 1; }
void OnCont(int) { gContinued = 1; }
void AtExitRestore() { LeaveRaw(); }

void InstallHandlers() {
  static bool done = false;
  if (done) return;
  done = true;
  atexit(AtExitRestore);
  struct sigaction sa;
  std::memset(&sa, 0, sizeof(sa));
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnWinch;
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, nullptr);
  sa.sa_handler = OnCont;
  sigaction(SIGCONT, &sa, nullptr);

  sigset_t blocked;
  pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
  sa.sa_handler = OnFatalSignal;
  sa.sa_flags = SA_RESETHAND;
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGHUP, SIGTERM}) {
    // A signal blocked here belongs to a handler thread (sigwait) and one
    // set to be ignored stays ignored: neither must become fatal.
    if (sigismember(&blocked, sig)) continue;
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    if (old.sa_handler != SIG_DFL) continue;
    sigaction(sig, &sa, nullptr);
  }
}

// Colour numbers of the console (blue = 1, red = 4) to ANSI's (red = 1,
// blue = 4); the high bit picks the bright range.
int AnsiColour(int c) {
  static const int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kMap[c & 7];
}

// Length of a valid UTF-8 sequence starting at s[i], or 0.
size_t Utf8Length(const std::string& s, size_t i) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

// At most maxCols cells of `text`: control bytes and bytes that are not
// UTF-8 become '?'. A multi-byte character is followed by blanks for its
// extra bytes, so that a row takes as many cells as it has bytes, which is
// how the screen's callers count.
std::string CellText(const std::string& text, size_t maxCols) {
  std::string out;
  size_t cols = 0;
  for (size_t i = 0; i < text.size() && cols < maxCols;) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b >= 0x80) {
      size_t n = Utf8Length(text, i);
      if (n > 0 && cols + n <= maxCols) {
        out.append(text, i, n);
        out.append(n - 1, ' ');
        cols += n;
        i += n;
        continue;
      }
      b = '?';
    } else if (b < 32 || b == 127) {
      b = '?';
    }
    out.push_back(static_cast<char>(b));
    ++cols;
    ++i;
  }
  return out;
}

class TPosixConScreen : public TConScreen {
 public:
  ~TPosixConScreen() override {
    Flush();
    LeaveRaw();
    gOpen = false;
  }

  void Size(int* cols, int* rows) override {
    struct winsize ws;
    if (ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      *cols = ws.ws_col;
      *rows = ws.ws_row;
    } else {
      *cols = 80;
      *rows = 25;
    }
  }

  bool ReadKey(int timeoutMs, TConKey* key) override {
    Flush();
    const uint64_t deadline = TickCount64() + static_cast<uint64_t>(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
      if (closing_ || inputGone_) {
        *key = {EConKey::Close, 0};
        return true;
      }
      if (gContinued) {
        // Back from a stop: whoever had the terminal meanwhile may have reset it.
        gContinued = 0;
        gRaw = false;
        EnterRaw();
        gResized = 1;
      }
      if (gResized) {
        gResized = 0;
        *key = {EConKey::Resize, 0};
        return true;
      }
      if (decoder_.Next(false, key)) return true;
      uint64_t now = TickCount64();
      // A lone ESC waits a moment for the rest of a sequence.
      int wait = decoder_.Pending() ? 30 : now >= deadline ? 0 : static_cast<int>(deadline - now);
      if (wait > 50) wait = 50;  // close requests and resizes are looked at this often
      struct pollfd p = {0, POLLIN, 0};
      int r = poll(&p, 1, wait);
      if (r > 0) {
        char buf[64];
        ssize_t n = read(0, buf, sizeof(buf));
        if (n > 0) {
          decoder_.Feed(buf, static_cast<size_t>(n));
          continue;
        }
        if (n == 0 || (errno != EINTR && errno != EAGAIN)) inputGone_ = true;
        continue;
      }
      if (r == 0 && decoder_.Pending() && decoder_.Next(true, key)) return true;
      if (TickCount64() >= deadline) return false;
    }
  }

  void WriteAt(int row, int col, const std::string& text, int fg, int bg) override {
    int cols, rows;
    Size(&cols, &rows);
    // The last column is never written: a write there would scroll the
    // screen on terminals that wrap at once.
    if (row < 1 || col < 1 || row > rows || col >= cols) return;
    out_ += "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
    out_ += "\x1b[0;" + std::to_string((fg & 8 ? 90 : 30) + AnsiColour(fg)) + ";" +
            std::to_string((bg & 8 ? 100 : 40) + AnsiColour(bg)) + "m";
    out_ += CellText(text, static_cast<size_t>(cols - col));
  }

  void PlaceCursor(int row, int col) override {
    out_ += "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
  }

  void ShowCursor(bool visible) override { out_ += visible ? "\x1b[?25h" : "\x1b[?25l"; }

  void SetTitle(const std::string& title) override {
    out_ += "\x1b]0;" + CellText(title, 200) + "\x07";
  }

  void Clear() override { out_ += "\x1b[0m\x1b[H\x1b[2J"; }

  void Flush() override {
    if (out_.empty()) return;
    WriteAll(out_.data(), out_.size());
    out_.clear();
  }

  void Suspend() override {
    Flush();
    LeaveRaw();
  }

  void Resume() override {
    if (!gRaw) EnterRaw();
    decoder_ = TVtKeyDecoder();
  }

  void RequestClose() override { closing_ = true; }
  bool CloseRequested() const override { return closing_; }

 private:
  std::string out_;
  TVtKeyDecoder decoder_;
  std::atomic<bool> closing_{false};
  bool inputGone_ = false;
};

}  // namespace

std::unique_ptr<TConScreen> OpenConScreen() {
  if (!StdIsConsole() || gOpen) return nullptr;
  // A process in the background of its terminal would be stopped by the
  // first mode change; it has no console of its own to take over.
  if (tcgetpgrp(0) != getpgrp()) return nullptr;
  if (tcgetattr(0, &gSaved) != 0) return nullptr;
  InstallHandlers();
  if (!EnterRaw()) return nullptr;
  gOpen = true;
  return std::unique_ptr<TConScreen>(new TPosixConScreen());
}

}  // namespace plat
