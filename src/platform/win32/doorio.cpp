// Standard input and output of a door program on Windows: a console (its
// modes and output code page set for the door and put back at the end), or
// pipes from the program that started us, or anything else a handle can be.
//
// Console keys are read as input events and turned into bytes here: the
// characters of key-down events in code page 437, and, for cursor keys that
// the console did not turn into escape sequences itself, the usual ones.
//
// Pipe input is read by a thread of its own, one chunk ahead of the
// program: a synchronous pipe cannot be waited on, and asking it how many
// bytes wait every few milliseconds would add that much to every key's way
// through a relay. Any other input (a file, the null device) is always
// ready.
//
// The control handler only sets the hang-up flag and its event; every wait
// also waits on that event, so a close or an interrupt ends it at once.
#include "platform/doorio.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/clock.h"
#include "platform/win32/ansicon.h"

namespace plat {

namespace {

constexpr DWORD kPipeChunk = 4096;
constexpr DWORD kMaxEvents = 64;
constexpr DWORD kMaxIo = 1u << 20;

std::atomic<bool> gHangup{false};
LPTOP_LEVEL_EXCEPTION_FILTER gPrevFilter = nullptr;

// Set with the hang-up flag; every wait for input also waits on it.
HANDLE HangupEvent() {
  static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

// The thread that reads a pipe input ahead. It reads one chunk, hands it
// over, and reads the next only once the program has taken all of it.
class TPipeReader {
 public:
  explicit TPipeReader(HANDLE in) : in_(in) {
    ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    wantMore_ = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    HANDLE thread = ready_ && wantMore_ ? CreateThread(nullptr, 0, Run, this, 0, nullptr) : nullptr;
    if (thread) {
      CloseHandle(thread);
    } else {
      ended_ = true;  // cannot read at all: the input counts as gone
      if (ready_) SetEvent(ready_);
    }
  }
  // Set while bytes wait or the input has ended.
  HANDLE Ready() const { return ready_; }
  bool HasInput() {
    std::lock_guard<std::mutex> lock(mu_);
    return ended_ || !data_.empty();
  }
  // Waits for bytes; 0 once the input has ended.
  size_t Take(char* buf, size_t len) {
    if (ready_) WaitForSingleObject(ready_, INFINITE);
    std::lock_guard<std::mutex> lock(mu_);
    const size_t n = len < data_.size() ? len : data_.size();
    data_.copy(buf, n);
    data_.erase(0, n);
    if (data_.empty() && !ended_) {
      ResetEvent(ready_);
      SetEvent(wantMore_);
    }
    return n;
  }

 private:
  static DWORD WINAPI Run(void* self) {
    static_cast<TPipeReader*>(self)->Loop();
    return 0;
  }
  void Loop() {
    char buf[kPipeChunk];
    for (;;) {
      WaitForSingleObject(wantMore_, INFINITE);
      DWORD got = 0;
      const bool ok = ReadFile(in_, buf, sizeof(buf), &got, nullptr) != 0;
      if (ok && got == 0) {
        SetEvent(wantMore_);  // a zero-byte write, not the end
        continue;
      }
      std::lock_guard<std::mutex> lock(mu_);
      if (ok)
        data_.append(buf, got);
      else
        ended_ = true;  // broken pipe: the other side is gone
      SetEvent(ready_);
      if (ended_) return;
    }
  }

  HANDLE in_;
  HANDLE ready_ = nullptr;
  HANDLE wantMore_ = nullptr;
  std::mutex mu_;
  std::string data_;
  bool ended_ = false;
};

enum class TInKind { kConsole, kPipe, kOther };

struct TStdState {
  HANDLE in = INVALID_HANDLE_VALUE;
  HANDLE out = INVALID_HANDLE_VALUE;
  TInKind inKind = TInKind::kOther;
  bool consoleOut = false;
  bool vtOutput = true;  // the console carries out escape sequences itself
  bool opened = false;
  bool inModeSaved = false, outModeSaved = false, cpSaved = false;
  DWORD savedInMode = 0, savedOutMode = 0;
  UINT savedOutCp = 0;
  std::string keys;  // console keys turned into bytes, not yet read
  // Made on first use and never freed: its thread may be inside a read at exit.
  TPipeReader* reader = nullptr;
};

// The handles are looked at once, on first use, so that reads and waits also
// work without DoorIoOpen.
TStdState& Io() {
  static TStdState io = []() {
    TStdState d;
    d.in = GetStdHandle(STD_INPUT_HANDLE);
    d.out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (d.in != nullptr && d.in != INVALID_HANDLE_VALUE) {
      if (GetConsoleMode(d.in, &mode))
        d.inKind = TInKind::kConsole;
      else if (GetFileType(d.in) == FILE_TYPE_PIPE)
        d.inKind = TInKind::kPipe;
    }
    d.consoleOut =
        d.out != nullptr && d.out != INVALID_HANDLE_VALUE && GetConsoleMode(d.out, &mode);
    return d;
  }();
  return io;
}

void SignalHangup() {
  gHangup = true;
  SetEvent(HangupEvent());
}

TPipeReader& Reader(TStdState& io) {
  if (!io.reader) io.reader = new TPipeReader(io.in);
  return *io.reader;
}

// Waits for `h` or a hang-up: true when `h` was signalled.
bool WaitUnlessHangup(HANDLE h, DWORD ms) {
  HANDLE handles[2] = {h, HangupEvent()};
  return WaitForMultipleObjects(handles[1] ? 2 : 1, handles, FALSE, ms) == WAIT_OBJECT_0;
}

BOOL WINAPI DoorCtrlHandler(DWORD type) {
  SignalHangup();
  // For a closing window, a log-off or a shutdown the system ends the
  // process as soon as this returns. Holding on gives the program its grace
  // period to notice the hang-up and end in order; its own exit ends this
  // thread too.
  if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT)
    Sleep(INFINITE);
  return TRUE;
}

void RestoreConsole() {
  TStdState& io = Io();
  if (io.inModeSaved) SetConsoleMode(io.in, io.savedInMode);
  if (io.outModeSaved) SetConsoleMode(io.out, io.savedOutMode);
  if (io.cpSaved) SetConsoleOutputCP(io.savedOutCp);
  io.inModeSaved = io.outModeSaved = io.cpSaved = false;
}

void RestoreAtExit() { RestoreConsole(); }

// A crash must not leave the user's console in our modes; the crash then
// takes its course.
LONG WINAPI RestoreOnCrash(EXCEPTION_POINTERS* info) {
  RestoreConsole();
  return gPrevFilter ? gPrevFilter(info) : EXCEPTION_CONTINUE_SEARCH;
}

void AppendCp437(std::string* out, wchar_t ch, int repeat) {
  char byte = '?';
  if (ch < 0x80) {
    byte = static_cast<char>(ch);
  } else {
    char buf[4];
    BOOL lossy = FALSE;
    int n = WideCharToMultiByte(437, 0, &ch, 1, buf, sizeof(buf), nullptr, &lossy);
    if (n == 1 && !lossy) byte = buf[0];
  }
  out->append(static_cast<size_t>(repeat), byte);
}

// The sequence a cursor key sends on a terminal.
const char* KeySequence(WORD vk) {
  switch (vk) {
    case VK_UP:
      return "\033[A";
    case VK_DOWN:
      return "\033[B";
    case VK_RIGHT:
      return "\033[C";
    case VK_LEFT:
      return "\033[D";
    case VK_HOME:
      return "\033[H";
    case VK_END:
      return "\033[F";
    case VK_INSERT:
      return "\033[2~";
    case VK_DELETE:
      return "\033[3~";
    case VK_PRIOR:
      return "\033[5~";
    case VK_NEXT:
      return "\033[6~";
    default:
      return nullptr;
  }
}

// Takes the console's pending input events (up to 64) and keeps the bytes
// of their key presses. False when the console cannot be read.
bool TakeConsoleEvents(TStdState& io) {
  DWORD pending = 0;
  if (!GetNumberOfConsoleInputEvents(io.in, &pending)) return false;
  if (pending == 0) return true;
  INPUT_RECORD records[kMaxEvents];
  DWORD got = 0;
  if (!ReadConsoleInputW(io.in, records, pending < kMaxEvents ? pending : kMaxEvents, &got))
    return false;
  for (DWORD i = 0; i < got; ++i) {
    if (records[i].EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
    if (!key.bKeyDown) continue;
    // A held key's repeats, within reason: the count is the console's to fill.
    const int repeat = key.wRepeatCount == 0 ? 1 : (key.wRepeatCount > 32 ? 32 : key.wRepeatCount);
    if (key.uChar.UnicodeChar != 0) {
      AppendCp437(&io.keys, key.uChar.UnicodeChar, repeat);
    } else if (const char* seq = KeySequence(key.wVirtualKeyCode)) {
      // A console in virtual-terminal input mode sends these keys as
      // characters already; one that does not (older Windows, or Wine,
      // which accepts the mode but ignores it) leaves them to us.
      for (int r = 0; r < repeat; ++r) io.keys += seq;
    }
  }
  return true;
}

DWORD MsLeft(int timeoutMs, uint64_t deadline) {
  if (timeoutMs < 0) return INFINITE;
  const uint64_t now = TickCount64();
  return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
}

}  // namespace

void DoorIoOpen() {
  TStdState& io = Io();
  if (io.opened) return;
  io.opened = true;
  HangupEvent();
  SetConsoleCtrlHandler(DoorCtrlHandler, TRUE);
  if (io.inKind == TInKind::kConsole && GetConsoleMode(io.in, &io.savedInMode)) {
    io.inModeSaved = true;
    // Keys as they are typed: no line editing, no echo, Ctrl+C a plain key.
    if (!SetConsoleMode(io.in, ENABLE_VIRTUAL_TERMINAL_INPUT)) SetConsoleMode(io.in, 0);
  }
  if (io.consoleOut && GetConsoleMode(io.out, &io.savedOutMode)) {
    io.outModeSaved = true;
    SetConsoleMode(io.out,
                   io.savedOutMode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    DWORD now = 0;
    io.vtOutput = GetConsoleMode(io.out, &now) && (now & ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    io.savedOutCp = GetConsoleOutputCP();
    io.cpSaved = io.savedOutCp != 0;
    SetConsoleOutputCP(437);
  }
  std::atexit(RestoreAtExit);
  gPrevFilter = SetUnhandledExceptionFilter(RestoreOnCrash);
}

void DoorIoClose() { RestoreConsole(); }

TDoorWait DoorWaitInput(int timeoutMs) {
  TStdState& io = Io();
  const uint64_t deadline = TickCount64() + static_cast<uint64_t>(timeoutMs > 0 ? timeoutMs : 0);
  for (;;) {
    if (gHangup) return TDoorWait::kHangup;
    if (!io.keys.empty()) return TDoorWait::kInput;
    DWORD wait = MsLeft(timeoutMs, deadline);
    if (io.inKind == TInKind::kConsole) {
      if (!TakeConsoleEvents(io)) {
        SignalHangup();
        return TDoorWait::kHangup;
      }
      if (!io.keys.empty()) return TDoorWait::kInput;
      if (wait == 0) return TDoorWait::kTimeout;
      WaitUnlessHangup(io.in, wait);
      continue;
    }
    if (io.inKind != TInKind::kPipe) return TDoorWait::kInput;  // a file: the read tells
    // An ended input counts as input: the read reports it.
    TPipeReader& reader = Reader(io);
    if (reader.HasInput()) return TDoorWait::kInput;
    if (wait == 0) return TDoorWait::kTimeout;
    WaitUnlessHangup(reader.Ready(), wait);
  }
}

size_t DoorReadInput(char* buf, size_t len) {
  TStdState& io = Io();
  if (len == 0) return 0;
  if (io.inKind == TInKind::kConsole) {
    while (io.keys.empty()) {
      if (gHangup || !TakeConsoleEvents(io)) return 0;
      if (!io.keys.empty()) break;
      WaitUnlessHangup(io.in, INFINITE);
    }
  }
  if (io.inKind == TInKind::kPipe) return Reader(io).Take(buf, len);
  if (!io.keys.empty()) {
    const size_t n = len < io.keys.size() ? len : io.keys.size();
    io.keys.copy(buf, n);
    io.keys.erase(0, n);
    return n;
  }
  DWORD got = 0;
  if (!ReadFile(io.in, buf, len > kMaxIo ? kMaxIo : static_cast<DWORD>(len), &got, nullptr))
    return 0;
  return got;
}

bool DoorWriteOutput(const char* data, size_t len) {
  TStdState& io = Io();
  if (io.consoleOut && !io.vtOutput) return win::AnsiConsoleWrite(io.out, data, len);
  while (len > 0) {
    DWORD chunk = len > kMaxIo ? kMaxIo : static_cast<DWORD>(len);
    DWORD written = 0;
    if (!WriteFile(io.out, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    len -= written;
  }
  return true;
}

bool DoorHangupSignalled() { return gHangup; }

bool DoorStdoutIsTerminal() { return Io().consoleOut; }

// The console was set to code page 437; one that kept UTF-8 gets UTF-8.
bool DoorOutputIsUtf8Terminal() { return Io().consoleOut && GetConsoleOutputCP() == CP_UTF8; }

}  // namespace plat
