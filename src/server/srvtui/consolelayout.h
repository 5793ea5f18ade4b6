// What the operator console shows on which row, as pure functions of the
// server's status block and the window size: no terminal here, so every
// line of the layout can be checked on its own.
#pragma once
#include <string>
#include <vector>

// Console colours (the 16 of a console window).
enum : int {
  kBlack = 0,
  kBlue = 1,
  kCyan = 3,
  kRed = 4,
  kLightGrey = 7,
  kDarkGrey = 8,
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kYellow = 14,
  kWhite = 15,
};

// One screen row: its text (already fitted to the width) and colours.
struct TRow {
  std::string Text;
  int Fg = kLightGrey;
  int Bg = kBlack;
  bool operator==(const TRow& o) const { return Text == o.Text && Fg == o.Fg && Bg == o.Bg; }
  bool operator!=(const TRow& o) const { return !(*this == o); }
};

// The layout never uses fewer than 40 columns or 16 rows.
constexpr int kMinConsoleWidth = 40;
constexpr int kMinConsoleHeight = 16;

// Rows of the main screen, numbered from 1 as the terminal counts them.
struct TConsoleLayout {
  int Width = kMinConsoleWidth;
  int Height = kMinConsoleHeight;
  int WhoRows = 3;
  int TitleRow() const { return 1; }
  int WhoHeaderRow() const { return 2; }
  int WhoTop() const { return 3; }
  int LogHeaderRow() const { return WhoRows + 3; }
  int LogTop() const { return WhoRows + 4; }
  int LogRows() const { return Height - 2 - LogTop() + 1; }
  int HintRow() const { return Height - 1; }
  int CommandRow() const { return Height; }
};
TConsoleLayout MakeConsoleLayout(int cols, int rows);

// Pads with blanks or cuts to width - 1 characters: the last column stays
// empty, so writing a row never scrolls the window.
std::string FitText(const std::string& text, int width);
TRow FitRow(const std::string& text, int width, int fg, int bg);

// "h:mm:ss", with "<days>d " in front from one day on.
std::string UptimeText(long long seconds);

enum class ETitle {
  Shown,         // the row holds the title; the who panel is drawn too
  NotConnected,  // no status: the row holds the "not connected" title only
  Unchanged,     // a status line too short to read: neither is drawn
};
// The title row from a status block (null or empty: no status).
ETitle MakeTitleRow(const std::vector<std::string>* status, bool attached, int width, TRow* row);
TRow WaitingTitleRow(int width);

TRow WhoHeaderRow(int width);
// The who panel's rows from the status block's connection lines.
std::vector<TRow> MakeWhoPanel(const std::vector<std::string>& status, int whoRows, int width);

TRow LogHeaderRow(int scrollOffset, int width);
TRow HintRow(bool attached, int width);
TRow CommandRow(const std::string& typed, int width);
// The column the cursor stands in after the command line's text.
int CommandCursorColumn(const std::string& typed, int width);
