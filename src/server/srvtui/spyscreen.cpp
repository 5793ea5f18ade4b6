/*
 * Opens a spy channel on one node through the admin link and replays the node's output into an
 * ANSI screen model. That model is mirrored onto the console between a status row at the top and
 * one at the bottom. Each pass of Run reads output with a short wait, resets the model when the
 * node asks, and redraws. It then drains the keys, which either leave, toggle typing, or become
 * bytes that NodeSend forwards to the caller. shown_ holds what each console row last got, so only
 * rows that differ are rewritten. DrawAll empties shown_ to force a full repaint, and it serves as
 * the console's redraw callback while Run lasts.
 */
#include "server/srvtui/spyscreen.h"

#include <algorithm>

#include "common/text.h"
#include "platform/concell.h"

namespace {

// ASCII control codes as key.Ch reports them.
constexpr unsigned char kCtrlT = 20;
constexpr unsigned char kCtrlBracket = 29;
constexpr unsigned char kEscape = 27;

}  // namespace

TSpyScreen::TSpyScreen(TConsoleScreen& screen, TAdminLink& link, int node)
    : screen_(screen), link_(link), node_(node) {}

std::string TSpyScreen::KeyBytes(const plat::TConKey& key) {
  using plat::EConKey;
  switch (key.Kind) {
    case EConKey::Char:
      return std::string(1, static_cast<char>(key.Ch));
    case EConKey::Up:
      return "\x1b[A";
    case EConKey::Down:
      return "\x1b[B";
    case EConKey::Right:
      return "\x1b[C";
    case EConKey::Left:
      return "\x1b[D";
    case EConKey::Home:
      return "\x1b[H";
    case EConKey::End:
      return "\x1b[K";
    case EConKey::Delete:
      return "\x7f";
    default:
      // A key kind not listed sends nothing, so while typing it adds no bytes.
      return std::string();
  }
}

void TSpyScreen::DrawTop() {
  const std::string text =
      typing_ ? Format(" Node %d: you type to the caller   Ctrl-T gives the keyboard back   "
                       "Ctrl-] leaves",
                       node_)
              : Format(" Node %d: watching   Esc or Ctrl-] leaves   Ctrl-T types to the caller",
                       node_);
  // The row is red while the sysop's keys go to the caller and blue while only watching.
  screen_.DrawRow(1, FitRow(text, screen_.Width(), kWhite, typing_ ? kRed : kBlue));
}

void TSpyScreen::DrawBottom() {
  std::string text = note_;
  // A send failure in note_ outranks the dropped count, which outranks the screen size; dropped_
  // adds up over the whole session.
  if (text.empty() && dropped_ > 0)
    text = Format(" %llu bytes of output dropped: the console fell behind (the caller was not "
                  "slowed).",
                  dropped_);
  if (text.empty())
    text = Format(" The caller's screen is %dx%d.", picture_.Cols(), picture_.Rows());
  screen_.DrawRow(screen_.Height(), FitRow(text, screen_.Width(), kDarkGrey, kBlack));
}

void TSpyScreen::DrawRowCells(int consoleRow, int pictureRow) {
  const int width = screen_.Width() - 1;  // the last column is never written
  std::vector<TCell> cells(static_cast<size_t>(std::max(width, 0)));
  if (pictureRow >= 0 && pictureRow < picture_.Rows())
    for (int c = 0; c < width && c < picture_.Cols(); ++c)
      cells[static_cast<size_t>(c)] = picture_.At(pictureRow, c);
  std::vector<TCell>& shown = shown_[static_cast<size_t>(consoleRow - 1)];
  // After DrawAll empties shown_, every row of nonzero width differs from it and is written.
  if (shown == cells) return;
  shown = cells;
  plat::TConScreen& term = screen_.Term();
  // Runs of one colour in plain ASCII go in one write; each character of
  // the upper half of CP437 goes alone, as the console wants it written.
  int c = 0;
  while (c < width) {
    const TCell& first = cells[static_cast<size_t>(c)];
    if (first.Ch >= 128) {
      term.WriteAt(consoleRow, c + 1, plat::ConsoleCellText(first.Ch), first.Fg, first.Bg);
      ++c;
      continue;
    }
    std::string run;
    int end = c;
    // Cells "ab" in white on black followed by a red "c" take two writes: "ab" at column c+1, then
    // "c".
    while (end < width) {
      const TCell& cell = cells[static_cast<size_t>(end)];
      if (cell.Ch >= 128 || cell.Fg != first.Fg || cell.Bg != first.Bg) break;
      run.push_back(static_cast<char>(cell.Ch));
      ++end;
    }
    term.WriteAt(consoleRow, c + 1, run, first.Fg, first.Bg);
    c = end;
  }
}

void TSpyScreen::DrawPicture() {
  const int room = screen_.Height() - 2;
  // A caller's screen taller than the room shows the part with the cursor.
  int top = 0;
  if (picture_.Rows() > room)
    top = std::min(std::max(picture_.CursorRow() - room + 1, 0), picture_.Rows() - room);
  for (int r = 0; r < room; ++r) DrawRowCells(r + 2, top + r);
  const int cursorRow = picture_.CursorRow() - top + 2;
  const int cursorCol = std::min(picture_.CursorCol() + 1, screen_.Width() - 1);
  // The cursor is placed only inside the picture area, with its column clipped to the last usable
  // one.
  if (cursorRow >= 2 && cursorRow < screen_.Height()) screen_.Term().PlaceCursor(cursorRow, cursorCol);
  screen_.Term().Flush();
}

void TSpyScreen::DrawAll() {
  shown_.assign(static_cast<size_t>(screen_.Height()), std::vector<TCell>());
  DrawTop();
  DrawBottom();
  DrawPicture();
}

std::vector<std::string> TSpyScreen::Run() {
  TNodeOpened opened;
  const TResult open = link_.NodeOpen(ENodeChannel::Spy, node_, &opened);
  if (!open.ok()) return {open.Sentence()};
  picture_.Reset(opened.Rows, opened.Cols);
  picture_.Feed(opened.Screen);
  screen_.ClearAll();
  // Lets the console repaint the spy on its own; it is cleared before Run returns, so the lambda
  // never outlives this object.
  screen_.SetRedraw([this] { DrawAll(); });
  DrawAll();
  std::string ending = Format("You stopped watching node %d.", node_);
  for (;;) {
    TNodeRead got;
    if (!link_.NodeRead(opened.Id, ReadWaitMs, &got)) {
      ending = Format("Watching node %d ended: the server did not answer.", node_);
      break;
    }
    // The model is rebuilt on a resync or a size change, before any new data is fed into it.
    if (got.Resync || got.Rows != picture_.Rows() || got.Cols != picture_.Cols())
      picture_.Reset(got.Rows, got.Cols);
    if (got.Dropped > 0) {
      dropped_ += got.Dropped;
      DrawBottom();
    }
    // A resync repaints even when it brings no data, so the blank model shows.
    if (!got.Data.empty() || got.Resync) {
      picture_.Feed(got.Data);
      DrawPicture();
    }
    if (got.Ended) {
      ending = Format("The caller on node %d has left.", node_);
      break;
    }
    plat::TConKey key;
    bool leave = false;
    std::string keys;
    // The read waits KeyWaitMs only while nothing is queued; once a key yields bytes, later reads
    // return at once, so a burst goes in one NodeSend.
    while (screen_.ReadKey(keys.empty() ? KeyWaitMs : 0, &key)) {
      if (key.Kind == plat::EConKey::Close ||
          (key.Kind == plat::EConKey::Char &&
           (key.Ch == kCtrlBracket || (key.Ch == kEscape && !typing_)))) {
        leave = true;
        break;
      }
      if (key.Kind == plat::EConKey::Char && key.Ch == kCtrlT) {
        typing_ = !typing_;
        DrawTop();
        DrawPicture();
        continue;
      }
      if (typing_) keys += KeyBytes(key);
    }
    // Keys collected before a leave key are still sent.
    if (!keys.empty()) {
      const TResult sent = link_.NodeSend(opened.Id, keys);
      if (!sent.ok()) {
        // note_ is never cleared, so the failure stays on the bottom row for the rest of the
        // session.
        note_ = " " + sent.Sentence();
        DrawBottom();
        DrawPicture();
      }
    }
    if (leave) break;
  }
  // The channel is closed on every way out of the loop.
  link_.NodeClose(opened.Id);
  screen_.SetRedraw(nullptr);
  return {ending};
}
