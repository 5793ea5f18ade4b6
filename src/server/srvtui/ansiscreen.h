// TAnsiScreen: a picture of a caller's screen, made from the bytes sent to
// the caller: CP437 characters, line ends and the ANSI sequences BBS games
// use (cursor moves, erases, colours). The spy draws it in the console.
// Sequences it does not know are skipped, never shown.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TCell {
  unsigned char Ch = ' ';
  uint8_t Fg = 7, Bg = 0;  // console colours 0..15
  bool operator==(const TCell& o) const { return Ch == o.Ch && Fg == o.Fg && Bg == o.Bg; }
};

class TAnsiScreen {
 public:
  TAnsiScreen(int rows, int cols);
  // A new size clears the picture (the caller's screen is redrawn anyway).
  void Reset(int rows, int cols);
  void Feed(const std::string& bytes);

  int Rows() const { return rows_; }
  int Cols() const { return cols_; }
  int CursorRow() const { return row_; }  // from 0
  int CursorCol() const { return col_; }
  const TCell& At(int row, int col) const { return cells_[static_cast<size_t>(row * cols_ + col)]; }
  // A row's characters, trailing blanks cut (for tests and plain views).
  std::string RowText(int row) const;

  // The bounds of a picture: no caller's window is larger.
  static constexpr int kMaxRows = 200, kMaxCols = 400;

 private:
  void Put(unsigned char b);
  void LineFeed();
  void Csi(char final);
  void Sgr();
  void Erase(int fromRow, int fromCol, int toRow, int toCol);  // inclusive, row-major
  int Param(size_t i, int def) const;
  uint8_t FgNow() const;
  uint8_t BgNow() const;

  int rows_ = 24, cols_ = 80;
  std::vector<TCell> cells_;
  int row_ = 0, col_ = 0;
  int savedRow_ = 0, savedCol_ = 0;
  int fg_ = 7, bg_ = 0;  // ANSI colour numbers 0..7
  bool bold_ = false, brightBg_ = false, reverse_ = false;
  int state_ = 0;  // text, after ESC, inside ESC [
  std::string params_;
  std::vector<int> values_;
};
