// The full-screen console on Windows, through the console API. The screen is
// drawn in a screen buffer of its own, made active while the console runs,
// so the window's earlier contents and scroll-back come back untouched when
// it is handed back (the alternate screen of a terminal). The input and
// output modes, the active buffer and the title are put back whichever way
// the process ends: the destructor, exit() (atexit), or a crash; a close of
// the window ends the process through the control handler, which asks this
// screen to close (RequestClose) so that the ordinary path restores it.
#include "platform/conscreen.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/win32/conkeys.h"

namespace plat {

namespace {

// The console as it was before the screen took it over; read by the exit
// and crash paths, so plain data behind one lock.
struct TSavedConsole {
  std::mutex Lock;
  HANDLE In = nullptr;
  HANDLE Out = nullptr;     // the buffer that was active before ours
  HANDLE Screen = nullptr;  // ours
  DWORD InMode = 0;
  DWORD OutMode = 0;
  std::wstring Title;
  bool Taken = false;  // our modes and buffer are in force
};

TSavedConsole& Saved() {
  static TSavedConsole* s = new TSavedConsole();  // outlives every static destructor
  return *s;
}

std::atomic<bool> gOpen{false};
LPTOP_LEVEL_EXCEPTION_FILTER gPrevFilter = nullptr;

void GiveBackLocked(TSavedConsole& s) {
  if (!s.Taken) return;
  s.Taken = false;
  SetConsoleActiveScreenBuffer(s.Out);
  SetConsoleMode(s.In, s.InMode);
  SetConsoleMode(s.Out, s.OutMode);
  if (!s.Title.empty()) SetConsoleTitleW(s.Title.c_str());
}

void GiveBack() {
  TSavedConsole& s = Saved();
  std::lock_guard<std::mutex> hold(s.Lock);
  GiveBackLocked(s);
}

void AtExitRestore() { GiveBack(); }

LONG WINAPI RestoreOnCrash(EXCEPTION_POINTERS* info) {
  // A crash may hold the lock: the restore is then left to the system.
  TSavedConsole& s = Saved();
  if (s.Lock.try_lock()) {
    GiveBackLocked(s);
    s.Lock.unlock();
  }
  return gPrevFilter ? gPrevFilter(info) : EXCEPTION_CONTINUE_SEARCH;
}

// Window set-up: at least 80x25 within the largest window the console can
// show, at the top left, and the buffer exactly the window's size so there
// is no scroll-back.
void FitWindow(HANDLE screen, bool raise) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(screen, &info)) return;
  SHORT cols = static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1);
  SHORT rows = static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1);
  if (raise) {
    COORD largest = GetLargestConsoleWindowSize(screen);
    if (cols < 80) cols = largest.X > 0 && largest.X < 80 ? largest.X : 80;
    if (rows < 25) rows = largest.Y > 0 && largest.Y < 25 ? largest.Y : 25;
  }
  if (cols < 1 || rows < 1) return;
  COORD big = {info.dwSize.X > cols ? info.dwSize.X : cols,
               info.dwSize.Y > rows ? info.dwSize.Y : rows};
  if (big.X != info.dwSize.X || big.Y != info.dwSize.Y) SetConsoleScreenBufferSize(screen, big);
  SMALL_RECT win = {0, 0, static_cast<SHORT>(cols - 1), static_cast<SHORT>(rows - 1)};
  SetConsoleWindowInfo(screen, TRUE, &win);
  if (GetConsoleScreenBufferInfo(screen, &info) && (info.dwSize.X != cols || info.dwSize.Y != rows))
    SetConsoleScreenBufferSize(screen, COORD{cols, rows});
}

// Our modes: keys one at a time, no echo, Ctrl+C a plain key (no processed
// input), size changes reported; Quick Edit kept as the user set it.
bool TakeLocked(TSavedConsole& s) {
  DWORD mode = ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS | (s.InMode & ENABLE_QUICK_EDIT_MODE);
  if (!SetConsoleMode(s.In, mode)) return false;
  if (!SetConsoleActiveScreenBuffer(s.Screen)) {
    SetConsoleMode(s.In, s.InMode);
    return false;
  }
  s.Taken = true;
  return true;
}

class TWinConScreen : public TConScreen {
 public:
  TWinConScreen(HANDLE in, HANDLE screen, HANDLE closeEvent)
      : in_(in), screen_(screen), closeEvent_(closeEvent) {
    Size(&lastCols_, &lastRows_);
  }

  ~TWinConScreen() override {
    GiveBack();
    {
      TSavedConsole& s = Saved();
      std::lock_guard<std::mutex> hold(s.Lock);
      s.Screen = nullptr;
    }
    CloseHandle(screen_);
    CloseHandle(closeEvent_);
    gOpen = false;
  }

  void Size(int* cols, int* rows) override {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(screen_, &info)) {
      *cols = info.srWindow.Right - info.srWindow.Left + 1;
      *rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    } else {
      *cols = 80;
      *rows = 25;
    }
  }

  bool ReadKey(int timeoutMs, TConKey* key) override {
    const uint64_t deadline = TickCount64() + static_cast<uint64_t>(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
      if (closing_ || inputGone_) {
        *key = {EConKey::Close, 0};
        return true;
      }
      if (SizeChanged()) {
        *key = {EConKey::Resize, 0};
        return true;
      }
      if (head_ < keys_.size()) {
        *key = keys_[head_++];
        return true;
      }
      keys_.clear();
      head_ = 0;
      uint64_t now = TickCount64();
      DWORD wait = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
      // The window's size is looked at this often: a console does not
      // report every change of the window as an event.
      if (wait > 100) wait = 100;
      HANDLE handles[2] = {closeEvent_, in_};
      DWORD r = WaitForMultipleObjects(2, handles, FALSE, wait);
      if (r == WAIT_OBJECT_0 + 1) {
        if (!TakeEvents()) inputGone_ = true;
        continue;
      }
      if (r == WAIT_FAILED) inputGone_ = true;
      if (r == WAIT_OBJECT_0 || r == WAIT_FAILED) continue;
      if (TickCount64() >= deadline) return false;
    }
  }

  void WriteAt(int row, int col, const std::string& text, int fg, int bg) override {
    int cols, rows;
    Size(&cols, &rows);
    // The last column stays unwritten, as on every console this draws on.
    if (row < 1 || col < 1 || row > rows || col >= cols) return;
    const size_t room = static_cast<size_t>(cols - col);
    std::wstring cells;
    for (size_t i = 0; i < text.size() && i < room; ++i)
      cells.push_back(static_cast<wchar_t>(win::Cp437Cell(static_cast<unsigned char>(text[i]))));
    if (cells.empty()) return;
    COORD at = {static_cast<SHORT>(col - 1), static_cast<SHORT>(row - 1)};
    DWORD done = 0;
    WriteConsoleOutputCharacterW(screen_, cells.data(), static_cast<DWORD>(cells.size()), at,
                                 &done);
    WORD attr = static_cast<WORD>((fg & 15) | ((bg & 15) << 4));
    FillConsoleOutputAttribute(screen_, attr, static_cast<DWORD>(cells.size()), at, &done);
  }

  void PlaceCursor(int row, int col) override {
    if (row < 1 || col < 1) return;
    SetConsoleCursorPosition(screen_,
                             COORD{static_cast<SHORT>(col - 1), static_cast<SHORT>(row - 1)});
  }

  void ShowCursor(bool visible) override {
    CONSOLE_CURSOR_INFO info;
    if (!GetConsoleCursorInfo(screen_, &info)) info.dwSize = 25;
    info.bVisible = visible ? TRUE : FALSE;
    SetConsoleCursorInfo(screen_, &info);
  }

  void SetTitle(const std::string& title) override {
    std::wstring w;
    for (size_t i = 0; i < title.size() && i < 200; ++i)
      w.push_back(static_cast<wchar_t>(win::Cp437Cell(static_cast<unsigned char>(title[i]))));
    SetConsoleTitleW(w.c_str());
  }

  void Clear() override {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(screen_, &info)) return;
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    DWORD done = 0;
    FillConsoleOutputCharacterW(screen_, L' ', cells, COORD{0, 0}, &done);
    FillConsoleOutputAttribute(screen_, 7, cells, COORD{0, 0}, &done);
    SetConsoleCursorPosition(screen_, COORD{0, 0});
  }

  // Every write above goes to the screen buffer at once.
  void Flush() override {}

  void Suspend() override { GiveBack(); }

  void Resume() override {
    TSavedConsole& s = Saved();
    std::lock_guard<std::mutex> hold(s.Lock);
    if (s.Taken) return;
    // The modes saved at the start stay the ones given back at the end,
    // whatever the program that ran meanwhile left behind.
    if (TakeLocked(s)) FitWindow(screen_, false);
    FlushConsoleInputBuffer(in_);
    keys_.clear();
    head_ = 0;
  }

  void RequestClose() override {
    closing_ = true;
    SetEvent(closeEvent_);
  }
  bool CloseRequested() const override { return closing_; }

 private:
  // A held key repeats within reason; the count is the console's to fill.
  static constexpr int kMaxRepeat = 32;
  static constexpr DWORD kMaxEvents = 64;

  bool SizeChanged() {
    int cols, rows;
    Size(&cols, &rows);
    if (cols == lastCols_ && rows == lastRows_ && !resized_) return false;
    resized_ = false;
    lastCols_ = cols;
    lastRows_ = rows;
    return true;
  }

  // Reads the waiting input events without blocking and queues their keys.
  // False when the console cannot be read.
  bool TakeEvents() {
    DWORD pending = 0;
    if (!GetNumberOfConsoleInputEvents(in_, &pending)) return false;
    if (pending == 0) return true;
    INPUT_RECORD records[kMaxEvents];
    DWORD got = 0;
    if (!ReadConsoleInputW(in_, records, pending < kMaxEvents ? pending : kMaxEvents, &got))
      return false;
    for (DWORD i = 0; i < got; ++i) {
      if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) {
        // A resize of the window may have grown the buffer: no scroll-back
        // again. A change this makes is reported once more and then settles.
        FitWindow(screen_, false);
        resized_ = true;
        continue;
      }
      if (records[i].EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& k = records[i].Event.KeyEvent;
      win::TConKeyEvent ev;
      ev.Down = k.bKeyDown != 0;
      ev.VirtualKey = k.wVirtualKeyCode;
      ev.Unicode = static_cast<char16_t>(k.uChar.UnicodeChar);
      TConKey key;
      if (!win::TranslateConKey(ev, &key)) continue;
      int repeat =
          k.wRepeatCount == 0 ? 1 : (k.wRepeatCount > kMaxRepeat ? kMaxRepeat : k.wRepeatCount);
      for (int r = 0; r < repeat; ++r) keys_.push_back(key);
    }
    return true;
  }

  HANDLE in_;
  HANDLE screen_;
  HANDLE closeEvent_;  // manual-reset: set by RequestClose, ends any wait
  std::atomic<bool> closing_{false};
  bool inputGone_ = false;
  bool resized_ = false;
  int lastCols_ = 0;
  int lastRows_ = 0;
  std::vector<TConKey> keys_;  // keys read but not yet returned, from head_
  size_t head_ = 0;
};

}  // namespace

std::unique_ptr<TConScreen> OpenConScreen() {
  if (gOpen.exchange(true)) return nullptr;
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD inMode = 0, outMode = 0;
  if (in == nullptr || in == INVALID_HANDLE_VALUE || out == nullptr ||
      out == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &inMode) ||
      !GetConsoleMode(out, &outMode)) {
    gOpen = false;
    return nullptr;
  }
  HANDLE screen =
      CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (screen == INVALID_HANDLE_VALUE) {
    gOpen = false;
    return nullptr;
  }
  HANDLE closeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (closeEvent == nullptr) {
    CloseHandle(screen);
    gOpen = false;
    return nullptr;
  }
  TSavedConsole& s = Saved();
  {
    std::lock_guard<std::mutex> hold(s.Lock);
    static bool installed = false;
    if (!installed) {
      installed = true;
      std::atexit(AtExitRestore);
      gPrevFilter = SetUnhandledExceptionFilter(RestoreOnCrash);
    }
    s.In = in;
    s.Out = out;
    s.Screen = screen;
    s.InMode = inMode;
    s.OutMode = outMode;
    wchar_t title[1024];
    DWORD n = GetConsoleTitleW(title, 1024);
    s.Title.assign(title, n < 1024 ? n : 0);
    if (!TakeLocked(s)) {
      CloseHandle(closeEvent);
      CloseHandle(screen);
      s.Screen = nullptr;
      gOpen = false;
      return nullptr;
    }
  }
  FitWindow(screen, true);
  SetConsoleTitleW(L"KELV Server");
  FlushConsoleInputBuffer(in);
  return std::unique_ptr<TConScreen>(new TWinConScreen(in, screen, closeEvent));
}

}  // namespace plat
