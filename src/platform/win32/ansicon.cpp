// ANSI escape sequences carried out through console calls, for consoles
// without virtual-terminal processing. Rows and columns of a sequence count
// from the top-left of the visible window; erasing writes blanks in the
// current attribute; after each sequence the cursor is kept in the window.
#include "platform/win32/ansicon.h"

#include "platform/win32/ansiparse.h"

namespace plat {
namespace win {

namespace {

// Keeps v within lo..hi; with a window whose right edge is 79, Clamp(90, 0, 79) gives 79.
SHORT Clamp(int v, int lo, int hi) { return static_cast<SHORT>(v < lo ? lo : (v > hi ? hi : v)); }

// Carries out what the parser reports on one console; the colours and saved cursor are references
// to AnsiConsoleWrite's statics, so they last beyond each short-lived screen.
class TConsoleScreen : public TAnsiOps {
 public:
  TConsoleScreen(HANDLE out, TAnsiColours& colours, COORD& saved)
      : out_(out), colours_(colours), saved_(saved) {}

  bool Text(const char* data, size_t len) override {
    while (len > 0) {
      // Writes at most 64 KiB at a time so the count fits a DWORD, and steps on by what was
      // actually written.
      DWORD chunk = len > 65536 ? 65536 : static_cast<DWORD>(len);
      DWORD written = 0;
      // A write of zero bytes counts as refused; without this the loop would never end.
      if (!WriteFile(out_, data, chunk, &written, nullptr) || written == 0) return false;
      data += written;
      len -= written;
    }
    return true;
  }

  bool Sequence(char final, const std::string& params) override {
    if (final == 'm') {
      colours_.Select(params);
      return SetConsoleTextAttribute(out_, static_cast<WORD>(colours_.Attribute())) != 0;
    }
    // Every other sequence works from the current cursor and window, in buffer coordinates.
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(out_, &info)) return false;
    const SMALL_RECT win = info.srWindow;
    const WORD attr = info.wAttributes;
    const int width = info.dwSize.X;
    int x = info.dwCursorPosition.X, y = info.dwCursorPosition.Y;
    switch (final) {
      case 'A':
        y -= AnsiParam(params, 0, 1);
        break;
      case 'B':
        y += AnsiParam(params, 0, 1);
        break;
      case 'C':
        x += AnsiParam(params, 0, 1);
        break;
      case 'D':
        x -= AnsiParam(params, 0, 1);
        break;
      case 'H':
      case 'f':
        // Rows and columns count from 1 at the window's top-left: "5;10" with win.Top 100 and
        // win.Left 0 puts the cursor at y 104, x 9.
        y = win.Top + AnsiParam(params, 0, 1) - 1;
        x = win.Left + AnsiParam(params, 1, 1) - 1;
        break;
      case 'J':
        // 0 erases from the cursor to the window's bottom, 1 from the window's top through the
        // cursor, and any other value the whole window, homing the cursor.
        switch (AnsiParam(params, 0, 0)) {
          case 0:
            Erase(x, y, width - x, attr);
            for (int row = y + 1; row <= win.Bottom; ++row) Erase(0, row, width, attr);
            break;
          case 1:
            for (int row = win.Top; row < y; ++row) Erase(0, row, width, attr);
            Erase(0, y, x + 1, attr);
            break;
          default:
            for (int row = win.Top; row <= win.Bottom; ++row) Erase(0, row, width, attr);
            x = win.Left;
            y = win.Top;
        }
        break;
      case 'K':
        switch (AnsiParam(params, 0, 0)) {
          case 0:
            Erase(x, y, width - x, attr);
            break;
          case 1:
            Erase(0, y, x + 1, attr);
            break;
          default:
            Erase(0, y, width, attr);
        }
        break;
      case 's':
        saved_ = info.dwCursorPosition;
        // Returns before the clamp, since a save leaves the cursor where it is.
        return true;
      case 'u':
        x = saved_.X;
        y = saved_.Y;
        break;
      default:
        return true;  // not one the screens send: dropped
    }
    COORD cur;
    // Keeps the cursor inside the visible window; "ESC[5A" on the window's top row leaves it
    // there.
    cur.X = Clamp(x, win.Left, win.Right);
    cur.Y = Clamp(y, win.Top, win.Bottom);
    SetConsoleCursorPosition(out_, cur);
    return true;
  }

 private:
  void Erase(int x, int y, int count, WORD attr) {
    // A count of zero or less writes nothing.
    if (count <= 0) return;
    COORD at;
    at.X = static_cast<SHORT>(x);
    at.Y = static_cast<SHORT>(y);
    DWORD done = 0;
    FillConsoleOutputCharacterA(out_, ' ', static_cast<DWORD>(count), at, &done);
    FillConsoleOutputAttribute(out_, attr, static_cast<DWORD>(count), at, &done);
  }

  HANDLE out_;
  TAnsiColours& colours_;
  COORD& saved_;
};

}  // namespace

bool AnsiConsoleWrite(HANDLE out, const char* data, size_t len) {
  // Process-wide, so a sequence split between writes, the colours and the saved cursor carry over
  // from one call to the next.
  static TAnsiParser parser;
  static TAnsiColours colours;
  static COORD saved = {0, 0};
  TConsoleScreen screen(out, colours, saved);
  return parser.Feed(data, len, screen);
}

}  // namespace win
}  // namespace plat
