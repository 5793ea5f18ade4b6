#include "server/srvtui/logpane.h"

#include <algorithm>

void TLogPane::Add(const std::string& text, int colour) {
  lines_.push_back({text, colour});
  while (lines_.size() > kMaxLines) lines_.pop_front();
}

void TLogPane::Clear() {
  lines_.clear();
  offset_ = 0;
}

std::vector<TRow> TLogPane::Visible(int rows, int width) {
  const int count = static_cast<int>(lines_.size());
  offset_ = std::max(0, std::min(offset_, count - rows));
  const int end = count - offset_;  // one past the last line shown
  const int first = std::max(0, end - rows);
  std::vector<TRow> out;
  for (int r = 0; r < rows; ++r) {
    int i = first + r;
    if (i < end) {
      const TLine& line = lines_[static_cast<size_t>(i)];
      out.push_back(FitRow(line.Text, width, line.Colour, kBlack));
    } else {
      out.push_back(FitRow("", width, kLightGrey, kBlack));
    }
  }
  return out;
}
