// The console's log pane: the newest lines the console was shown (server
// log, command answers, its own messages), each in its colour, and how far
// back the operator has scrolled.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "server/srvtui/consolelayout.h"

class TLogPane {
 public:
  // Older lines are dropped beyond this many.
  static constexpr size_t kMaxLines = 3000;

  void Add(const std::string& text, int colour);
  void Clear();
  size_t Count() const { return lines_.size(); }

  // Lines back from the newest (0 follows the newest line). Positive
  // `lines` scrolls back in time.
  void Scroll(int lines) { offset_ += lines; }
  void ScrollToNewest() { offset_ = 0; }
  int Offset() const { return offset_; }

  // Limits the offset to what a pane of `rows` rows can scroll (0 to count -
  // rows), then gives the rows to show: the lines that end offset lines
  // before the newest, from the top; rows without a line are blank.
  std::vector<TRow> Visible(int rows, int width);

 private:
  struct TLine {
    std::string Text;
    int Colour;
  };
  std::deque<TLine> lines_;
  int offset_ = 0;
};
