/*
 * Runs a sysop's chat with one node over a node channel of the admin link. Run opens the channel,
 * then loops reading the caller's bytes and the sysop's keys until Esc, a console close, the
 * caller leaving or a failed read. Caller bytes are split into lines through partial_ and kept in
 * caller_, and the lines the sysop sends are kept in sysop_; each half keeps its newest 200 lines.
 * DrawAll is installed as the screen's redraw and removed again before Run returns.
 */
#include "server/srvtui/chat.h"

#include <algorithm>

#include "common/text.h"

namespace {

constexpr size_t kKeptLines = 200;

void Keep(std::deque<std::string>* half, const std::string& line) {
  half->push_back(line);
  // Dropping the oldest line once a half passes kKeptLines keeps each half's memory bounded.
  if (half->size() > kKeptLines) half->pop_front();
}

}  // namespace

TChatScreen::TChatScreen(TConsoleScreen& screen, TAdminLink& link, int node)
    : screen_(screen), link_(link), node_(node) {}

void TChatScreen::DrawHalves() {
  const int w = screen_.Width();
  const int h = screen_.Height();
  const int mid = h / 2;
  // Each half shows the newest lines that fit, the oldest of them first, and blanks its remaining
  // rows; a row count of zero or less shows nothing.
  auto drawHalf = [&](int top, int rows, const std::deque<std::string>& lines, int fg) {
    const size_t shown = std::min(static_cast<size_t>(std::max(rows, 0)), lines.size());
    for (int r = 0; r < rows; ++r) {
      const size_t k = static_cast<size_t>(r);
      const std::string text = k < shown ? " " + lines[lines.size() - shown + k] : std::string();
      screen_.DrawRow(top + r, FitRow(text, w, fg, kBlack));
    }
  };
  // For a height of 25, mid is 12: caller lines fill rows 3..11 and sysop lines rows 13..23. The
  // headers sit on rows 2 and 12, and the typed line is on row 25.
  drawHalf(3, mid - 3, caller_, kLightCyan);
  drawHalf(mid + 1, h - mid - 2, sysop_, kYellow);
}

void TChatScreen::DrawTyped() {
  const int w = screen_.Width();
  screen_.DrawRow(screen_.Height(), CommandRow(typed_, w));
  screen_.PlaceCursor(screen_.Height(), CommandCursorColumn(typed_, w));
}

void TChatScreen::DrawAll() {
  const int w = screen_.Width();
  screen_.DrawRow(1, FitRow(Format(" Chat with node %d   Esc ends the chat", node_), w, kWhite,
                            kBlue));
  screen_.DrawRow(2, FitRow(" Caller", w, kBlack, kCyan));
  screen_.DrawRow(screen_.Height() / 2, FitRow(" You", w, kBlack, kCyan));
  screen_.DrawRow(screen_.Height() - 1, FitRow("", w, kLightGrey, kBlack));
  DrawHalves();
  DrawTyped();
}

std::vector<std::string> TChatScreen::Run() {
  TNodeOpened opened;
  const TResult open = link_.NodeOpen(ENodeChannel::Chat, node_, &opened);
  // A refused open returns the failure's sentence at once, before the screen is touched.
  if (!open.ok()) return {open.Sentence()};
  screen_.ClearAll();
  screen_.SetRedraw([this] { DrawAll(); });
  DrawAll();
  std::string ending = Format("The chat with node %d ended.", node_);
  for (;;) {
    TNodeRead got;
    if (!link_.NodeRead(opened.Id, ReadWaitMs, &got)) {
      ending = Format("The chat with node %d ended: the server did not answer.", node_);
      break;
    }
    if (!got.Data.empty()) {
      // A line may arrive in pieces; only complete lines are kept, and the rest waits in partial_
      // for its newline.
      partial_ += got.Data;
      size_t nl;
      while ((nl = partial_.find('\n')) != std::string::npos) {
        Keep(&caller_, partial_.substr(0, nl));
        partial_.erase(0, nl + 1);
      }
      DrawHalves();
      DrawTyped();
    }
    if (got.Ended) {
      ending = Format("The caller on node %d has left the chat.", node_);
      break;
    }
    plat::TConKey key;
    bool leave = false;
    // All waiting keys are handled before the next read, each wait lasting at most KeyWaitMs.
    while (!leave && screen_.ReadKey(KeyWaitMs, &key)) {
      if (key.Kind == plat::EConKey::Close) {
        leave = true;
      } else if (key.Kind == plat::EConKey::Char) {
        const unsigned char c = key.Ch;
        if (c == 27) {
          leave = true;
        } else if (c == 13) {
          // Enter sends the typed line even when it is empty. A failed send is still shown in the
          // sysop's half, as the reason in parentheses, and the line is cleared either way.
          const TResult sent = link_.NodeSend(opened.Id, typed_);
          if (!sent.ok()) {
            Keep(&sysop_, "(" + sent.Sentence() + ")");
          } else {
            Keep(&sysop_, typed_);
          }
          typed_.clear();
          DrawHalves();
        } else if (c == 8 || c == 127) {
          if (!typed_.empty()) typed_.pop_back();
        } else if (c >= 32 && typed_.size() < kChatLineLength) {
          typed_.push_back(static_cast<char>(c));
        }
      }
      DrawTyped();
    }
    if (leave) break;
  }
  // The channel is closed on every way out of the loop.
  link_.NodeClose(opened.Id);
  screen_.SetRedraw(nullptr);
  return {ending};
}
