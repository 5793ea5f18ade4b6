/*
 * Keeps terminal writes down to what changed: DrawRow compares each row with a per-row cache, and
 * PlaceCursor skips a move already made unless a row was written since. A new size or a resize key
 * clears the window and the cache and calls the owner's redraw. Keys come in through ReadKey,
 * which latches a close request so every later read returns Close.
 */
#include "server/srvtui/consolescreen.h"

int YesNoAnswer(const plat::TConKey& key) {
  if (key.Kind == plat::EConKey::Close) return 0;
  if (key.Kind != plat::EConKey::Char) return -1;
  switch (key.Ch) {
    case 'Y':
    case 'y':
      return 1;
    case 'N':
    case 'n':
    // Enter (13) and Esc (27) answer no, as N does.
    case 13:
    case 27:
      return 0;
    default:
      return -1;
  }
}

TConsoleScreen::TConsoleScreen(plat::TConScreen& term) : term_(term) { UpdateSize(); }

void TConsoleScreen::DrawRow(int row, const TRow& r) {
  if (row < 1 || row > layout_.Height) return;
  size_t i = static_cast<size_t>(row - 1);
  // After ClearAll known_ is false, so even a blank row equal to the default TRow is written.
  if (known_[i] && cache_[i] == r) return;
  term_.WriteAt(row, 1, r.Text, r.Fg, r.Bg);
  cache_[i] = r;
  known_[i] = true;
  // Writing moves the terminal's cursor, so the next PlaceCursor must really place it.
  cursorMoved_ = true;
}

void TConsoleScreen::PlaceCursor(int row, int col) {
  if (!cursorMoved_ && row == cursorRow_ && col == cursorCol_) return;
  term_.PlaceCursor(row, col);
  cursorRow_ = row;
  cursorCol_ = col;
  cursorMoved_ = false;
}

void TConsoleScreen::ClearAll() {
  term_.Clear();
  cursorMoved_ = true;
  known_.assign(static_cast<size_t>(layout_.Height), false);
  cache_.assign(static_cast<size_t>(layout_.Height), TRow());
}

void TConsoleScreen::UpdateSize() {
  int cols = 0, rows = 0;
  term_.Size(&cols, &rows);
  TConsoleLayout l = MakeConsoleLayout(cols, rows);
  // The first call, with an empty cache, always clears; an unchanged size leaves the window as it
  // is.
  if (!cache_.empty() && l.Width == layout_.Width && l.Height == layout_.Height) return;
  layout_ = l;
  ClearAll();
}

bool TConsoleScreen::ReadKey(int timeoutMs, plat::TConKey* key) {
  if (closing_) {
    *key = {plat::EConKey::Close, 0};
    return true;
  }
  if (!term_.ReadKey(timeoutMs, key)) return false;
  if (key->Kind == plat::EConKey::Close) closing_ = true;
  if (key->Kind == plat::EConKey::Resize) {
    // The terminal may have lost what it showed even when the size stayed.
    UpdateSize();
    ClearAll();
    if (redraw_) redraw_();
  }
  return true;
}

bool TConsoleScreen::YesNo(const std::string& question) {
  // A question too long for the bottom row starts on the row above, broken
  // at a space, so that it and its "(Y/N)" are read whole; that row is put
  // back afterwards.
  const size_t room = static_cast<size_t>(layout_.Width - 1);
  std::string first, text = question + " (Y/N) ";
  if (text.size() > room) {
    size_t cut = question.rfind(' ', room);
    // The split is taken only when the tail plus " (Y/N) " (7 characters) fits on one row;
    // otherwise the whole text stays on the bottom row and FitRow cuts it.
    if (cut != std::string::npos && cut > 0 && question.size() - cut + 7 <= room) {
      first = question.substr(0, cut);
      text = question.substr(cut + 1) + " (Y/N) ";
    }
  }
  const int above = layout_.Height - 1;
  const size_t aboveIndex = static_cast<size_t>(above - 1);
  // Saved before DrawRow overwrites the cached row above.
  const TRow kept = cache_[aboveIndex];
  const bool wasKnown = known_[aboveIndex];
  bool yes = false;
  for (;;) {
    if (!first.empty()) DrawRow(above, FitRow(first, layout_.Width, kLightRed, kBlack));
    DrawRow(layout_.Height, FitRow(text, layout_.Width, kLightRed, kBlack));
    int col = static_cast<int>(text.size()) + 1;
    PlaceCursor(layout_.Height, col < layout_.Width ? col : layout_.Width - 1);
    plat::TConKey key;
    // A timeout asks again; the redraw costs nothing since the cache skips unchanged rows.
    if (!ReadKey(1000, &key)) continue;
    int answer = YesNoAnswer(key);
    if (answer < 0) continue;
    yes = answer == 1;
    break;
  }
  // The row above is put back from the cache only when its content was known before the question.
  if (!first.empty() && wasKnown) DrawRow(above, kept);
  return yes;
}

void TConsoleScreen::Suspend() { term_.Suspend(); }

void TConsoleScreen::Resume() {
  term_.Resume();
  UpdateSize();
  ClearAll();
  if (redraw_) redraw_();
}
