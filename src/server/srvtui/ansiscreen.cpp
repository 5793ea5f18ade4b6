/*
 * Builds the spy's picture of a caller's screen by running each byte through a three-state parser:
 * plain text, after ESC, and inside ESC [. Text bytes land in cells_ through Put, coloured by
 * FgNow and BgNow from the current SGR state. LineFeed scrolls the grid up once the cursor is on
 * the bottom row. A finished CSI sequence goes to Csi, which turns params_ into values_ before it
 * moves the cursor, erases, or changes colours through Sgr. The parser state carries over between
 * Feed calls, so a sequence split across two sends still works.
 */
#include "server/srvtui/ansiscreen.h"

#include <algorithm>

namespace {

// The values of state_: kText draws bytes, kEsc follows a lone ESC, and kCsi collects parameter
// bytes until a final byte in 0x40..0x7E.
enum : int { kText = 0, kEsc = 1, kCsi = 2 };
// A sequence longer than this is not one a terminal would act on: dropped.
constexpr size_t kMaxParams = 32;
// ANSI colour order (black red green yellow blue magenta cyan white) as the
// console's colour numbers.
const uint8_t kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

TAnsiScreen::TAnsiScreen(int rows, int cols) { Reset(rows, cols); }

void TAnsiScreen::Reset(int rows, int cols) {
  // The size is clamped to 1..kMaxRows by 1..kMaxCols, so a zero or negative size still gives one
  // cell: Reset(0, 1000) gives a 1 x 400 grid. The saved cursor and every colour flag also go back
  // to their defaults, which ESC c relies on.
  rows_ = std::min(std::max(rows, 1), kMaxRows);
  cols_ = std::min(std::max(cols, 1), kMaxCols);
  cells_.assign(static_cast<size_t>(rows_ * cols_), TCell());
  row_ = col_ = savedRow_ = savedCol_ = 0;
  fg_ = 7;
  bg_ = 0;
  bold_ = brightBg_ = reverse_ = false;
  state_ = kText;
  params_.clear();
}

// Reverse video swaps both the colour numbers and the brightness flag that applies. With fg_ 1
// bold and bg_ 4, the normal foreground is kPcColour[1] | 8 = 12; reversed, it is kPcColour[4] =
// 1, because brightBg_ is false.
uint8_t TAnsiScreen::FgNow() const {
  const int f = reverse_ ? bg_ : fg_;
  return static_cast<uint8_t>(kPcColour[f & 7] | ((reverse_ ? brightBg_ : bold_) ? 8 : 0));
}

uint8_t TAnsiScreen::BgNow() const {
  const int b = reverse_ ? fg_ : bg_;
  return static_cast<uint8_t>(kPcColour[b & 7] | ((reverse_ ? bold_ : brightBg_) ? 8 : 0));
}

void TAnsiScreen::LineFeed() {
  if (row_ + 1 < rows_) {
    ++row_;
    return;
  }
  // The bottom row: everything moves up one.
  cells_.erase(cells_.begin(), cells_.begin() + cols_);
  TCell blank;
  blank.Bg = BgNow();
  cells_.insert(cells_.end(), static_cast<size_t>(cols_), blank);
}

void TAnsiScreen::Put(unsigned char b) {
  // Wrapping is deferred: after the last column col_ equals cols_, and the wrap, with any scroll,
  // happens only when the next printable byte comes. So exactly cols_ characters followed by CR LF
  // leave no empty line.
  if (col_ >= cols_) {
    col_ = 0;
    LineFeed();
  }
  TCell& c = cells_[static_cast<size_t>(row_ * cols_ + col_)];
  c.Ch = b;
  c.Fg = FgNow();
  c.Bg = BgNow();
  ++col_;
}

void TAnsiScreen::Erase(int fromRow, int fromCol, int toRow, int toCol) {
  TCell blank;
  blank.Bg = BgNow();
  // Works on linear cell indexes, so a range from one row's column to a later row's column covers
  // the rest of the first row, every row between, and the start of the last row. The indexes are
  // clamped to the grid.
  const int from = fromRow * cols_ + fromCol, to = toRow * cols_ + toCol;
  for (int i = std::max(from, 0); i <= to && i < rows_ * cols_; ++i)
    cells_[static_cast<size_t>(i)] = blank;
}

int TAnsiScreen::Param(size_t i, int def) const {
  // A missing or zero parameter counts as the default, so ESC [ 0 A moves up one row, as ESC [ A
  // does.
  return i < values_.size() && values_[i] > 0 ? values_[i] : def;
}

void TAnsiScreen::Sgr() {
  // An empty list (ESC [ m) acts as a reset. Codes 90..97 give a bright foreground through bold_,
  // and 100..107 a bright background through brightBg_. Any code not listed is ignored.
  if (values_.empty()) values_.push_back(0);
  for (int v : values_) {
    if (v == 0) {
      fg_ = 7;
      bg_ = 0;
      bold_ = brightBg_ = reverse_ = false;
    } else if (v == 1) {
      bold_ = true;
    } else if (v == 22) {
      bold_ = false;
    } else if (v == 7) {
      reverse_ = true;
    } else if (v == 27) {
      reverse_ = false;
    } else if (v >= 30 && v <= 37) {
      fg_ = v - 30;
    } else if (v == 39) {
      fg_ = 7;
    } else if (v >= 40 && v <= 47) {
      bg_ = v - 40;
      brightBg_ = false;
    } else if (v == 49) {
      bg_ = 0;
      brightBg_ = false;
    } else if (v >= 90 && v <= 97) {
      fg_ = v - 90;
      bold_ = true;
    } else if (v >= 100 && v <= 107) {
      bg_ = v - 100;
      brightBg_ = true;
    }
  }
}

void TAnsiScreen::Csi(char final) {
  values_.clear();
  const bool isPrivate = !params_.empty() && (params_[0] == '?' || params_[0] == '>');
  // A sequence starting with ? or > only sets terminal modes, so it is dropped whole.
  if (isPrivate) return;  // modes (cursor on/off, wrap): nothing to draw
  int value = -1;
  for (char c : params_) {
    if (c >= '0' && c <= '9') {
      // Digits build a value capped at 9999, and each ';' ends a value, an empty field counting as
      // 0: the params "1;;5" give 1, 0, 5.
      value = std::min((value < 0 ? 0 : value) * 10 + (c - '0'), 9999);
    } else if (c == ';') {
      values_.push_back(value < 0 ? 0 : value);
      value = -1;
    }
  }
  // A last value is pushed when params_ is not empty, so "5;" ends with a 0, while ESC [ H leaves
  // values_ empty and Param supplies the defaults.
  if (value >= 0 || !params_.empty()) values_.push_back(value < 0 ? 0 : value);
  const int n = Param(0, 1);
  switch (final) {
    case 'H':
    case 'f':
      // Positions are 1-based in the sequence and clamped to the grid: ESC [ 30 ; 100 H on 24 x 80
      // puts the cursor at row 23, column 79, counting from 0.
      row_ = std::min(Param(0, 1), rows_) - 1;
      col_ = std::min(Param(1, 1), cols_) - 1;
      break;
    case 'A':
      row_ = std::max(row_ - n, 0);
      break;
    case 'B':
      row_ = std::min(row_ + n, rows_ - 1);
      break;
    case 'C':
      col_ = std::min(col_ + n, cols_ - 1);
      break;
    case 'D':
      // col_ may equal cols_ while a wrap is pending; it is clamped first, so the move starts from
      // the last column.
      col_ = std::max(std::min(col_, cols_ - 1) - n, 0);
      break;
    case 'G':
      col_ = std::min(n, cols_) - 1;
      break;
    case 'd':
      row_ = std::min(n, rows_) - 1;
      break;
    case 'J': {
      const int mode = values_.empty() ? 0 : values_[0];
      // c pulls a pending-wrap cursor back inside the row, so the erase starts on a real cell.
      const int c = std::min(col_, cols_ - 1);
      if (mode == 0) Erase(row_, c, rows_ - 1, cols_ - 1);
      if (mode == 1) Erase(0, 0, row_, c);
      if (mode == 2) {
        Erase(0, 0, rows_ - 1, cols_ - 1);
        row_ = col_ = 0;  // as ANSI.SYS and BBS terminals do
      }
      break;
    }
    case 'K': {
      const int mode = values_.empty() ? 0 : values_[0];
      const int c = std::min(col_, cols_ - 1);
      if (mode == 0) Erase(row_, c, row_, cols_ - 1);
      if (mode == 1) Erase(row_, 0, row_, c);
      if (mode == 2) Erase(row_, 0, row_, cols_ - 1);
      break;
    }
    case 'm':
      Sgr();
      break;
    case 's':
      savedRow_ = row_;
      savedCol_ = col_;
      break;
    case 'u':
      row_ = savedRow_;
      col_ = savedCol_;
      break;
    default:
      break;  // reports, scroll regions and the like change no cell
  }
}

void TAnsiScreen::Feed(const std::string& bytes) {
  for (char ch : bytes) {
    const unsigned char b = static_cast<unsigned char>(ch);
    // After ESC exactly one byte is consumed: [ starts a CSI, 7 and 8 save and restore the cursor,
    // and c resets the screen. Any other byte is dropped, and text resumes.
    if (state_ == kEsc) {
      state_ = kText;
      if (b == '[') {
        state_ = kCsi;
        params_.clear();
      } else if (b == '7') {
        savedRow_ = row_;
        savedCol_ = col_;
      } else if (b == '8') {
        row_ = savedRow_;
        col_ = savedCol_;
      } else if (b == 'c') {
        Reset(rows_, cols_);
      }
      continue;
    }
    if (state_ == kCsi) {
      // A final byte runs the sequence. Once params_ holds kMaxParams bytes, the next parameter
      // byte abandons the sequence, and the bytes after it are drawn as text.
      if (b >= 0x40 && b <= 0x7e) {
        Csi(static_cast<char>(b));
        state_ = kText;
      } else if (b == 27) {
        state_ = kEsc;  // a broken sequence: the new one counts
      } else if (params_.size() < kMaxParams) {
        params_.push_back(static_cast<char>(b));
      } else {
        state_ = kText;
      }
      continue;
    }
    switch (b) {
      case 27:
        state_ = kEsc;
        break;
      case '\r':
        col_ = 0;
        break;
      case '\n':
        LineFeed();
        break;
      case '\b':
        // After a full line col_ equals cols_; clamping it first makes backspace land on the last
        // column, 79 of 80.
        col_ = std::max(std::min(col_, cols_) - 1, 0);
        break;
      case '\t':
        // Tab goes to the next multiple of 8 but never past the last column: from column 77 of 80
        // it stops at 79.
        col_ = std::min((col_ / 8 + 1) * 8, cols_ - 1);
        break;
      default:
        if (b >= 32) Put(b);  // other control bytes (bell, NUL) draw nothing
        break;
    }
  }
}

std::string TAnsiScreen::RowText(int row) const {
  std::string s;
  for (int c = 0; c < cols_; ++c) s.push_back(static_cast<char>(At(row, c).Ch));
  // An all-blank row gives an empty string, because find_last_not_of returns npos and npos + 1
  // wraps to 0.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}
