/*
 * Builds every row of the operator console as text already cut or padded to the window, so the
 * screen code only compares and writes rows. MakeConsoleLayout fixes the size and the who panel's
 * height. The title, who panel, log header, hint and command rows are then made from the server's
 * status block and the typed text, and each goes through FitRow, which keeps the last column
 * blank. Nothing here touches the terminal or keeps state between calls.
 */
#include "server/srvtui/consolelayout.h"

#include <algorithm>

#include "common/text.h"

TConsoleLayout MakeConsoleLayout(int cols, int rows) {
  TConsoleLayout l;
  l.Width = std::max(cols, kMinConsoleWidth);
  l.Height = std::max(rows, kMinConsoleHeight);
  // A third of what the other rows leave, kept between 3 and 12: height 16 gives (16-8)/3 = 2,
  // raised to 3; height 30 gives 7; height 50 gives 14, capped at 12.
  l.WhoRows = std::min(std::max((l.Height - 8) / 3, 3), 12);
  return l;
}

std::string FitText(const std::string& text, int width) {
  // A width of 1 or less gives an empty string; width 80 gives exactly 79 characters.
  size_t n = width > 1 ? static_cast<size_t>(width - 1) : 0;
  std::string s = text.substr(0, n);
  s.resize(n, ' ');
  return s;
}

TRow FitRow(const std::string& text, int width, int fg, int bg) {
  return TRow{FitText(text, width), fg, bg};
}

std::string UptimeText(long long seconds) {
  // Example: 90061 seconds is 1 day with 3661 left, shown as "1d 1:01:01"; a negative count shows
  // as 0:00:00.
  if (seconds < 0) seconds = 0;
  long long days = seconds / 86400;
  long long rest = seconds % 86400;
  std::string hms = Format("%d:%.2d:%.2d", static_cast<int>(rest / 3600),
                           static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
  return days > 0 ? Format("%lldd ", days) + hms : hms;
}

ETitle MakeTitleRow(const std::vector<std::string>* status, bool attached, int width, TRow* row) {
  if (status == nullptr || status->empty()) {
    *row = FitRow(" KELV Server - not connected", width, kWhite, kRed);
    return ETitle::NotConnected;
  }
  // name, version, telnet port, rlogin port, uptime, connections, maximum,
  // mode, and from newer servers the web port
  std::vector<std::string> f = SplitAt((*status)[0], '\t');
  // Fewer than 8 fields cannot be read, so nothing is drawn and the row keeps what it showed.
  if (f.size() < 8) return ETitle::Unchanged;
  // A status without the web port is read as port 0, which hides the web part.
  if (f.size() < 9) f.push_back("0");
  int64_t up = 0;
  if (!TryParseInt64(f[4], &up)) up = 0;
  // What a narrow window leaves out first: the version, the uptime, then the
  // ports. The count of callers and the mode always show.
  bool version = true, uptime = true, rlogin = f[3] != "0", telnet = f[2] != "0",
       web = f[8] != "0" && !f[8].empty();
  // Each pass that does not fit turns off the next piece in this order; the null entry ends the
  // loop once even telnet is gone.
  bool* const drops[] = {&version, &uptime, &web, &rlogin, &telnet, nullptr};
  const size_t room = width > 1 ? static_cast<size_t>(width - 1) : 0;
  std::string left, right;
  for (bool* const* next = drops;; ++next) {
    left = " KELV Server " + (version ? f[1] + " " : std::string()) + "- " + f[0];
    right.clear();
    if (telnet) right += "telnet " + f[2] + "  ";
    if (rlogin) right += "rlogin " + f[3] + "  ";
    if (web) right += "web " + f[8] + "  ";
    if (uptime) right += "up " + UptimeText(up) + "  ";
    right += f[5] + "/" + f[6] + " on";
    if (f[7] == "service") right += "  [service]";
    if (attached) right += "  [attached]";
    right += " ";
    // The extra 1 keeps at least one blank between the two halves.
    if (left.size() + right.size() + 1 <= room || *next == nullptr) break;
    **next = false;
  }
  // Still too wide: the server's name gives way, then the rest is cut.
  if (left.size() + right.size() + 1 > room)
    left = left.substr(0, room > right.size() + 1 ? room - right.size() - 1 : 0);
  // The blanks push the right half against the last usable column: room 79, left 30 and right 40
  // give 9 blanks; with no room left one blank still separates them.
  std::string text = left + std::string(room > left.size() + right.size()
                                            ? room - left.size() - right.size()
                                            : 1,
                                        ' ') +
                     right;
  *row = FitRow(text, width, kWhite, kBlue);
  return ETitle::Shown;
}

TRow WaitingTitleRow(int width) {
  return FitRow(" KELV Server - waiting for the server", width, kWhite, kRed);
}

TRow WhoHeaderRow(int width) {
  return FitRow("  #  User                 Via    Address         Node  State      Since  Chars", width,
                kLightCyan, kBlack);
}

std::vector<TRow> MakeWhoPanel(const std::vector<std::string>& status, int whoRows, int width) {
  // Every row starts blank, so the panel always has whoRows rows and covers any longer list drawn
  // before.
  std::vector<TRow> rows(static_cast<size_t>(whoRows), FitRow("", width, kWhite, kBlack));
  const int count = status.empty() ? 0 : static_cast<int>(status.size()) - 1;
  if (count == 0) {
    rows[0] = FitRow("     No one is connected.", width, kDarkGrey, kBlack);
    return rows;
  }
  // When the callers outnumber the rows, the last row carries the note: whoRows 3 and 5 callers
  // show 2 and "... and 3 more".
  const int shown = count > whoRows ? whoRows - 1 : count;
  for (int k = 0; k < shown; ++k)
    rows[static_cast<size_t>(k)] =
        FitRow(status[static_cast<size_t>(k) + 1], width, kWhite, kBlack);
  if (count > whoRows)
    rows[static_cast<size_t>(whoRows) - 1] =
        FitRow(Format("     ... and %d more (type who)", count - shown), width, kDarkGrey, kBlack);
  return rows;
}

TRow LogHeaderRow(int scrollOffset, int width) {
  std::string text = " Log";
  text += scrollOffset > 0 ? Format("  (%d lines back - PgDn for newer)", scrollOffset)
                           : std::string("  (PgUp/PgDn to scroll)");
  return FitRow(text, width, kBlack, kCyan);
}

TRow HintRow(bool attached, int width) {
  // The longest hint that fits the window.
  static const char* const kAttached[] = {
      " help = commands   quit = close this console (the server keeps running)   shutdown = "
      "stop the server",
      " help = commands   quit = close this console   shutdown = stop the server",
      " help = commands   quit = close this console",
      " help   quit = close",
  };
  static const char* const kLocal[] = {
      " help = commands   who, kick, users, sysop, passwd ...   quit = shut the server down",
      " help = commands   who, kick, users, passwd ...   quit = shut the server down",
      " help = commands   quit = shut the server down",
      " help   quit = shut down",
  };
  const char* const* hints = attached ? kAttached : kLocal;
  size_t k = 0;
  while (k < 3 && std::string(hints[k]).size() > static_cast<size_t>(std::max(width - 1, 0))) ++k;
  return FitRow(hints[k], width, kDarkGrey, kBlack);
}

namespace {

// Keeps the end of the typed text, where the operator is typing: width 40 keeps 35 characters, so
// a 50-character command shows its last 35.
std::string ShownCommand(const std::string& typed, int width) {
  size_t keep = width > 5 ? static_cast<size_t>(width - 5) : 0;
  return typed.size() > keep ? typed.substr(typed.size() - keep) : typed;
}

}  // namespace

TRow CommandRow(const std::string& typed, int width) {
  return FitRow("> " + ShownCommand(typed, width), width, kYellow, kBlack);
}

// "> " fills columns 1 and 2, so the text starts in column 3: "who" puts the cursor in column 6.
int CommandCursorColumn(const std::string& typed, int width) {
  return 3 + static_cast<int>(ShownCommand(typed, width).size());
}
