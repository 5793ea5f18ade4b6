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

namespace {

// A line wider than the pane goes on over further rows, indented by two, so
// that no answer or log line is cut off.
constexpr size_t kIndent = 2;

size_t RowsOf(const std::string& text, size_t room) {
  if (text.size() <= room || room <= kIndent) return 1;
  const size_t rest = room - kIndent;
  return 1 + (text.size() - room + rest - 1) / rest;
}

std::string RowText(const std::string& text, size_t room, size_t k) {
  if (k == 0) return text.substr(0, room);
  const size_t from = room + (k - 1) * (room - kIndent);
  return std::string(kIndent, ' ') + text.substr(from, room - kIndent);
}

}  // namespace

std::vector<TRow> TLogPane::Visible(int rows, int width) {
  const size_t room = width > 1 ? static_cast<size_t>(width - 1) : 0;
  long long total = 0;
  for (const TLine& line : lines_) total += static_cast<long long>(RowsOf(line.Text, room));
  offset_ = static_cast<int>(std::max<long long>(0, std::min<long long>(offset_, total - rows)));
  // From the newest row back: skip the rows scrolled past, take a pane full.
  std::vector<TRow> out;
  int skip = offset_;
  for (auto it = lines_.rbegin(); it != lines_.rend() && static_cast<int>(out.size()) < rows;
       ++it) {
    for (size_t k = RowsOf(it->Text, room); k-- > 0 && static_cast<int>(out.size()) < rows;) {
      if (skip > 0) {
        --skip;
        continue;
      }
      out.push_back(FitRow(RowText(it->Text, room, k), width, it->Colour, kBlack));
    }
  }
  std::reverse(out.begin(), out.end());
  while (static_cast<int>(out.size()) < rows) out.push_back(FitRow("", width, kLightGrey, kBlack));
  return out;
}
