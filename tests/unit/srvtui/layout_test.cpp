// The console's layout as pure functions: sizes, the title line, the who
// panel and the fixed rows.
#include <gtest/gtest.h>

#include "server/srvtui/consolelayout.h"

namespace {

// Each case expects WhoRows = (rows - 8) / 3, held between 3 and 12, and LogRows = height -
// WhoRows - 5. For example, 80x25 gives (25 - 8) / 3 = 5 who rows and 25 - 5 - 5 = 15 log rows.
TEST(ConsoleLayout, SizesNeverBelowTheMinimumAndWhoRowsFollowTheHeight) {
  struct {
    int cols, rows;
    int width, height, whoRows, logRows;
  } cases[] = {
      {30, 10, 40, 16, 3, 8},  // smaller than the minimum: laid out as 40x16
      {40, 16, 40, 16, 3, 8},
      {60, 16, 60, 16, 3, 8},  // (16 - 8) / 3 = 2, raised to 3
      {80, 20, 80, 20, 4, 11},    {80, 25, 80, 25, 5, 15},
      {132, 50, 132, 50, 12, 33},  // (50 - 8) / 3 = 14, at most 12
  };
  for (const auto& c : cases) {
    // Labels any failure with the console size being laid out.
    SCOPED_TRACE(testing::Message() << c.cols << "x" << c.rows);
    TConsoleLayout l = MakeConsoleLayout(c.cols, c.rows);
    EXPECT_EQ(l.Width, c.width);
    EXPECT_EQ(l.Height, c.height);
    EXPECT_EQ(l.WhoRows, c.whoRows);
    // The log header sits three rows below the count of who rows, so 5 who rows put it on row 8.
    EXPECT_EQ(l.LogHeaderRow(), c.whoRows + 3);
    EXPECT_EQ(l.LogRows(), c.logRows);
    // The log pane ends just above the hint line.
    EXPECT_EQ(l.LogTop() + l.LogRows(), l.HintRow());
    // The command line is always the last row, so rows are counted from 1.
    EXPECT_EQ(l.CommandRow(), c.height);
  }
}

TEST(ConsoleLayout, RowsArePaddedOrCutToOneLessThanTheWidth) {
  // At width 6 a row holds 5 characters: "abc" gains two spaces and "abcdefgh" loses its last
  // three.
  EXPECT_EQ(FitText("abc", 6), "abc  ");
  EXPECT_EQ(FitText("abcdefgh", 6), "abcde");
  // An empty text still comes back as a full row of 59 spaces.
  EXPECT_EQ(FitText("", 60).size(), 59u);
}

TEST(ConsoleLayout, UptimeShowsDaysOnlyFromOneDayOn) {
  // Hours are not padded, while minutes and seconds always take two digits.
  EXPECT_EQ(UptimeText(0), "0:00:00");
  EXPECT_EQ(UptimeText(65), "0:01:05");
  EXPECT_EQ(UptimeText(86399), "23:59:59");
  // 86400 seconds is the first value that gets a day prefix, and the clock part starts again at
  // 0:00:00.
  EXPECT_EQ(UptimeText(86400), "1d 0:00:00");
  // 2 * 86400 + 3661 is 2 days plus 1 hour, 1 minute and 1 second.
  EXPECT_EQ(UptimeText(2 * 86400 + 3661), "2d 1:01:01");
}

std::string Status(const std::string& telnet, const std::string& rlogin, const std::string& up,
                   const std::string& mode) {
  // Builds a tab-separated status line of name, version, telnet port, rlogin port and uptime in
  // seconds, then the fields that show as "3/32 on", then the mode. A port of "0" is left out of
  // the title, and a ninth field carries the web port.
  return "KELV Test\t1.4.2\t" + telnet + "\t" + rlogin + "\t" + up + "\t3\t32\t" + mode;
}

// As the width shrinks, the title drops parts in a fixed order, as the cases show. The version and
// the uptime go first, then the rlogin port, and at 40 columns the server name is cut while the
// count, the mode and the attached tag stay.
TEST(ConsoleLayout, TitleLine) {
  struct {
    const char* name;
    std::string status;
    bool attached;
    int width;
    std::string expected;
  } cases[] = {
      {"room to spare: the right part ends at column width - 1",
       Status("23", "513", "65", "console"), false, 80,
       " KELV Server 1.4.2 - KELV Test      telnet 23  rlogin 513  up 0:01:05  3/32 on "},
      {"a port that is off is left out", Status("0", "513", "65", "console"), false, 80,
       " KELV Server 1.4.2 - KELV Test                 rlogin 513  up 0:01:05  3/32 on "},
      {"both off", Status("0", "0", "90061", "console"), false, 60,
       " KELV Server 1.4.2 - KELV Test      up 1d 1:01:01  3/32 on "},
      {"too long: the version and the uptime give way", Status("23", "513", "65", "service"),
       true, 80,
       " KELV Server - KELV Test telnet 23  rlogin 513  3/32 on  [service]  [attached] "},
      {"attached at 60 columns: a port gives way too", Status("23", "513", "65", "console"), true,
       60, " KELV Server - KELV Test    telnet 23  3/32 on  [attached] "},
      {"a newer server's web port, at 100 columns", Status("23", "513", "65", "console") + "\t8023",
       false, 100,
       " KELV Server 1.4.2 - KELV Test                telnet 23  rlogin 513  web 8023  up 0:01:05  "
       "3/32 on "},
      {"at 80 columns with the web port the version gives way", Status("23", "513", "65", "console") + "\t8023",
       false, 80,
       " KELV Server - KELV Test  telnet 23  rlogin 513  web 8023  up 0:01:05  3/32 on "},
      {"web off", Status("23", "513", "65", "console") + "\t0", false, 80,
       " KELV Server 1.4.2 - KELV Test      telnet 23  rlogin 513  up 0:01:05  3/32 on "},
      {"40 columns: the name is cut, the count and mode stay",
       Status("23", "513", "65", "service"), true, 40,
       " KELV S 3/32 on  [service]  [attached] "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The status line comes first, as in a STATUS reply, followed by one who line.
    std::vector<std::string> block = {c.status, "  1  bob ..."};
    TRow row;
    ASSERT_EQ(MakeTitleRow(&block, c.attached, c.width, &row), ETitle::Shown);
    EXPECT_EQ(row.Text, c.expected);
    // Every title, whatever gives way, is exactly width - 1 characters long.
    EXPECT_EQ(row.Text.size(), static_cast<size_t>(c.width - 1));
    EXPECT_EQ(row.Fg, kWhite);
    EXPECT_EQ(row.Bg, kBlue);
  }
  // At 132 columns nothing needs to give way. The mode and attached tags are checked by search
  // because the padding in front of them is not spelled out here.
  std::vector<std::string> wide = {Status("23", "513", "65", "service")};
  TRow row;
  MakeTitleRow(&wide, true, 132, &row);
  EXPECT_NE(row.Text.find("3/32 on  [service]  [attached] "), std::string::npos) << row.Text;
}

TEST(ConsoleLayout, TitleWithoutAStatus) {
  TRow row;
  // With no block at all the title says it is not connected and turns red.
  EXPECT_EQ(MakeTitleRow(nullptr, false, 60, &row), ETitle::NotConnected);
  EXPECT_EQ(row.Text.substr(0, 28), " KELV Server - not connected");
  EXPECT_EQ(row.Bg, kRed);
  std::vector<std::string> empty;
  // An empty block counts as not connected too.
  EXPECT_EQ(MakeTitleRow(&empty, true, 60, &row), ETitle::NotConnected);
  // A status line of only three fields is too short to make a title from.
  std::vector<std::string> shortLine = {"KELV Test\t1.4.2\t23"};
  // The row's text is set before the call so the test can show that an Unchanged result does not
  // write to the row.
  TRow untouched{"keep", 1, 2};
  EXPECT_EQ(MakeTitleRow(&shortLine, false, 60, &untouched), ETitle::Unchanged);
  EXPECT_EQ(untouched.Text, "keep");
  EXPECT_EQ(WaitingTitleRow(60).Bg, kRed);
}

// When there are more connections than rows, the last row becomes a count of the rest. Four
// connections in 3 rows show 2 entries and "2 more"; 15 in 5 rows show 4 entries and 15 - 4 = 11
// more.
TEST(ConsoleLayout, WhoPanel) {
  struct {
    int connections, whoRows;
    std::vector<std::string> expected;  // per panel row, trailing blanks dropped
  } cases[] = {
      {0, 3, {"     No one is connected.", "", ""}},
      {2, 3, {"who 1", "who 2", ""}},
      {3, 3, {"who 1", "who 2", "who 3"}},
      {4, 3, {"who 1", "who 2", "     ... and 2 more (type who)"}},
      {15, 3, {"who 1", "who 2", "     ... and 13 more (type who)"}},
      {15, 5, {"who 1", "who 2", "who 3", "who 4", "     ... and 11 more (type who)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.connections << " in " << c.whoRows);
    // The first line is the status line and each who line after it stands for one connection.
    std::vector<std::string> block = {Status("23", "513", "1", "console")};
    for (int i = 1; i <= c.connections; ++i) block.push_back("who " + std::to_string(i));
    std::vector<TRow> rows = MakeWhoPanel(block, c.whoRows, 80);
    ASSERT_EQ(rows.size(), c.expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      std::string text = rows[i].Text;
      // Every panel row is padded to width - 1, even a blank one.
      EXPECT_EQ(text.size(), 79u);
      while (!text.empty() && text.back() == ' ') text.pop_back();
      EXPECT_EQ(text, c.expected[i]) << "row " << i;
      // rfind at position 0 tests for a prefix: rows starting with five spaces are the grey notes,
      // and the rest are white entries.
      bool grey = c.expected[i].rfind("     ", 0) == 0;
      EXPECT_EQ(rows[i].Fg, grey ? kDarkGrey : kWhite) << "row " << i;
    }
  }
}

TEST(ConsoleLayout, FixedRows) {
  EXPECT_EQ(LogHeaderRow(0, 60).Text.substr(0, 27), " Log  (PgUp/PgDn to scroll)");
  // Scrolled 12 lines back, the header names the count and how to return. The 41 characters
  // include three spaces of padding.
  EXPECT_EQ(LogHeaderRow(12, 80).Text.substr(0, 41), " Log  (12 lines back - PgDn for newer)   ");
  EXPECT_EQ(LogHeaderRow(0, 60).Bg, kCyan);
  // The longest hint that fits, never cut.
  for (int width : {120, 80, 60, 40}) {
    for (bool attached : {true, false}) {
      // For each width and attach state, the hint fits within width - 1 and always starts with the
      // help key. The quit wording differs between an attached console and one that is not
      // attached.
      std::string hint = HintRow(attached, width).Text;
      while (!hint.empty() && hint.back() == ' ') hint.pop_back();
      EXPECT_LT(hint.size(), static_cast<size_t>(width));
      EXPECT_EQ(hint.substr(0, 5), " help");
      EXPECT_NE(hint.find(attached ? "quit = close" : "quit = shut"), std::string::npos) << hint;
    }
  }
  // At 80 columns an attached console has room for the longer shutdown wording.
  EXPECT_NE(HintRow(true, 80).Text.find("shutdown = stop the server"), std::string::npos);
  EXPECT_EQ(WhoHeaderRow(80).Text.substr(0, 20), "  #  User           ");
}

TEST(ConsoleLayout, CommandLineShowsTheEndOfALongText) {
  std::string typed(70, 'x');
  typed += "END";
  // At width 60 the command row shows "> " and then as much of the end of the text as fits: 73
  // typed characters become their last 55.
  TRow row = CommandRow(typed, 60);
  EXPECT_EQ(row.Text.substr(0, 2), "> ");
  // The last 55 characters of the typed text.
  EXPECT_EQ(row.Text.substr(2, 55), typed.substr(typed.size() - 55));
  // The cursor sits just after the shown text: 2 + 55 = 57 characters put it at column 58, and
  // "who" puts it at 2 + 3 + 1 = 6.
  EXPECT_EQ(CommandCursorColumn(typed, 60), 58);
  EXPECT_EQ(CommandCursorColumn("who", 60), 6);
  EXPECT_EQ(row.Fg, kYellow);
}

}  // namespace
