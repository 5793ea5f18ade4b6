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
// that no answer or log line is cut off. Rows break after a word where one
// ends in reach (a word longer than a row is broken where the row ends).
constexpr size_t kIndent = 2;

std::vector<std::string> WrapRows(const std::string& text, size_t room) {
  if (text.size() <= room || room <= kIndent + 1) return {text.substr(0, room)};
  std::vector<std::string> rows;
  size_t at = 0;
  while (at < text.size()) {
    const std::string indent = rows.empty() ? "" : std::string(kIndent, ' ');
    const size_t width = room - indent.size();
    if (text.size() - at <= width) {
      rows.push_back(indent + text.substr(at));
      break;
    }
    size_t cut = text.rfind(' ', at + width);
    size_t next;
    if (cut == std::string::npos || cut <= at) {
      cut = at + width;
      next = cut;
    } else {
      next = cut + 1;
    }
    rows.push_back(indent + text.substr(at, cut - at));
    at = next;
    while (at < text.size() && text[at] == ' ' && !rows.empty()) ++at;
  }
  return rows;
}

}  // namespace

std::vector<TRow> TLogPane::Visible(int rows, int width) {
  const size_t room = width > 1 ? static_cast<size_t>(width - 1) : 0;
  long long total = 0;
  for (const TLine& line : lines_) total += static_cast<long long>(WrapRows(line.Text, room).size());
  offset_ = static_cast<int>(std::max<long long>(0, std::min<long long>(offset_, total - rows)));
  // From the newest row back: skip the rows scrolled past, take a pane full.
  std::vector<TRow> out;
  int skip = offset_;
  for (auto it = lines_.rbegin(); it != lines_.rend() && static_cast<int>(out.size()) < rows;
       ++it) {
    const std::vector<std::string> wrapped = WrapRows(it->Text, room);
    for (size_t k = wrapped.size(); k-- > 0 && static_cast<int>(out.size()) < rows;) {
      if (skip > 0) {
        --skip;
        continue;
      }
      out.push_back(FitRow(wrapped[k], width, it->Colour, kBlack));
    }
  }
  std::reverse(out.begin(), out.end());
  while (static_cast<int>(out.size()) < rows) out.push_back(FitRow("", width, kLightGrey, kBlack));
  return out;
}
