// The operator's full-screen console: the terminal (or console window) taken
// over for a screen of coloured rows and single key presses. Rows and
// columns count from 1; colours are the 16 console colours (0 black, 1 blue,
// 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, 8 dark grey, 9 to
// 15 their light forms, 14 yellow, 15 white).
#pragma once
#include <memory>
#include <string>

namespace plat {

enum class EConKey {
  None,
  Char,  // an ordinary key: Enter 13, Esc 27, Backspace 8 or 127, Tab 9, bytes
  Up,
  Down,
  Left,
  Right,
  PgUp,
  PgDn,
  Home,
  End,
  Insert,
  Delete,
  F1,
  OtherExtended,  // any other function or cursor key
  Resize,         // the window changed size (or the screen must be drawn again)
  Close,          // the console was asked to close (see RequestClose)
};

struct TConKey {
  EConKey Kind = EConKey::None;
  unsigned char Ch = 0;  // for Char
};

class TConScreen {
 public:
  virtual ~TConScreen() = default;  // restores the terminal

  // The window's size in characters.
  virtual void Size(int* cols, int* rows) = 0;
  // Waits up to timeoutMs (0: just look) for one key; false when none came.
  virtual bool ReadKey(int timeoutMs, TConKey* key) = 0;
  // Writes text at a position in a colour pair, without moving to the next
  // row: text beyond the window's last column but one is cut off. Control
  // bytes are shown as '?', never sent to the terminal as they are.
  virtual void WriteAt(int row, int col, const std::string& text, int fg, int bg) = 0;
  virtual void PlaceCursor(int row, int col) = 0;
  virtual void ShowCursor(bool visible) = 0;
  virtual void SetTitle(const std::string& title) = 0;
  virtual void Clear() = 0;
  // Sends what the writes above buffered.
  virtual void Flush() = 0;
  // Hands the terminal back for a program run in the foreground (ordinary
  // mode, the screen as it was before), and takes it again afterwards.
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
  // Thread-safe: ReadKey returns Close from now on, within 100 ms even while
  // it waits. For the close and shutdown notifications of the process.
  virtual void RequestClose() = 0;
  virtual bool CloseRequested() const = 0;
};

// Takes over the console of standard input and output; null when there is
// none or it cannot be put into the needed mode. The terminal is restored
// when the object is destroyed, when the process exits, and when it dies of a
// fatal signal.
std::unique_ptr<TConScreen> OpenConScreen();

}  // namespace plat
