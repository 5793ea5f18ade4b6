// The console's screen over the platform's terminal: the layout for the
// current size, a cache of what each row shows (a row is written only when
// its text or colours change), the log pane, and the Yes/No question. Used
// by the main console, the settings editor and the launches, one at a time,
// all on the console thread.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/conscreen.h"
#include "server/srvtui/consolelayout.h"
#include "server/srvtui/logpane.h"

// 1 yes (Y either case), 0 no (N, Enter, Esc; a close request), -1 a key the
// question ignores (other keys, every extended key).
int YesNoAnswer(const plat::TConKey& key);

class TConsoleScreen {
 public:
  explicit TConsoleScreen(plat::TConScreen& term);

  plat::TConScreen& Term() { return term_; }
  const TConsoleLayout& Layout() const { return layout_; }
  int Width() const { return layout_.Width; }
  int Height() const { return layout_.Height; }
  TLogPane& Pane() { return pane_; }
  void AddLine(const std::string& text, int colour) { pane_.Add(text, colour); }

  // Draws the whole screen again; set by whoever owns the screen now (the
  // console, the settings editor). Called after a resize.
  void SetRedraw(std::function<void()> redraw) { redraw_ = std::move(redraw); }

  // Writes a row unless the cache says it already shows exactly that.
  void DrawRow(int row, const TRow& r);
  void PlaceCursor(int row, int col);
  // Clears the window and forgets the cache (every row is written again).
  void ClearAll();
  // Reads the window's size again; a changed size clears the window.
  void UpdateSize();

  // One key within timeoutMs. A resize is handled here (new size, cleared
  // window, the owner's redraw) and also handed on. A close request is
  // remembered: Closing() stays true afterwards.
  bool ReadKey(int timeoutMs, plat::TConKey* key);
  bool Closing() const { return closing_; }

  // Shows text + " (Y/N) " on the bottom row in light red and waits for an
  // answer. The caller redraws the bottom row afterwards.
  bool YesNo(const std::string& question);

  // Hands the terminal to a program run in the foreground, and takes it back
  // with the whole screen drawn again.
  void Suspend();
  void Resume();

 private:
  plat::TConScreen& term_;
  TConsoleLayout layout_;
  std::vector<TRow> cache_;  // index = row - 1
  std::vector<bool> known_;
  TLogPane pane_;
  std::function<void()> redraw_;
  bool closing_ = false;
  // Where the cursor was put last; a row written since has moved it.
  int cursorRow_ = 0, cursorCol_ = 0;
  bool cursorMoved_ = true;
};
