// The log pane's scrolling and its line limit, and the command history.
#include "server/srvtui/logpane.h"

#include <gtest/gtest.h>

#include "server/srvtui/cmdhistory.h"

namespace {

std::vector<std::string> Texts(const std::vector<TRow>& rows) {
  std::vector<std::string> out;
  for (const TRow& r : rows) {
    std::string s = r.Text;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    out.push_back(s);
  }
  return out;
}

TLogPane PaneOf(int lines) {
  TLogPane pane;
  for (int i = 1; i <= lines; ++i) pane.Add("line " + std::to_string(i), i % 16);
  return pane;
}

TEST(LogPane, LongLinesGoOnOverFurtherRowsAndScrollByRows) {
  TLogPane pane;
  pane.Add("first", 7);
  pane.Add("abcdefghijklmnopqrstuvwxyz", 12);  // 26 characters in 10 columns
  pane.Add("last", 7);
  // At width 11 a row holds 10: 10, then 8 per row after two blanks.
  EXPECT_EQ(Texts(pane.Visible(6, 11)), (std::vector<std::string>{
                                             "first", "abcdefghij", "  klmnopqr", "  stuvwxyz",
                                             "last", ""}));
  EXPECT_EQ(pane.Visible(6, 11)[2].Fg, 12);
  // Scrolling counts rows: one back hides "last" and shows the rows above.
  pane.Scroll(1);
  EXPECT_EQ(Texts(pane.Visible(3, 11)),
            (std::vector<std::string>{"abcdefghij", "  klmnopqr", "  stuvwxyz"}));
  pane.Scroll(100);
  EXPECT_EQ(pane.Visible(3, 11).size(), 3u);
  EXPECT_EQ(pane.Offset(), 2);  // five rows in a pane of three
}

// Rows break after a word, so no row ends inside one (a game line with a
// long folder, a sentence of advice); the spaces at a break are dropped.
TEST(LogPane, LongLinesBreakBetweenWords) {
  struct {
    const char* text;
    int width;
    std::vector<std::string> rows;
  } cases[] = {
      {"game A: Kelvmoor (/var/lib/kelvsrv/games/A/)", 30,
       {"game A: Kelvmoor", "  (/var/lib/kelvsrv/games/A/)"}},
            // A row holds width - 1; a continued row two less.
      {"one two three four five six", 11, {"one two", "  three", "  four", "  five six"}},
      {"a  wide   gap", 8, {"a  wide", "  gap"}},
      {"unbreakable-word-here", 8, {"unbreak", "  able-", "  word-", "  here"}},
      {"fits exactly", 13, {"fits exactly"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TLogPane pane;
    pane.Add(c.text, 7);
    std::vector<std::string> want = c.rows;
    EXPECT_EQ(Texts(pane.Visible(static_cast<int>(want.size()), c.width)), want);
  }
}

TEST(LogPane, FollowsTheNewestLinesAndScrollsBackWithinLimits) {
  struct {
    const char* name;
    int lines, scroll, rows;
    int offsetAfter;
    std::vector<std::string> shown;
  } cases[] = {
      {"newest at the bottom", 10, 0, 4, 0, {"line 7", "line 8", "line 9", "line 10"}},
      {"three back", 10, 3, 4, 3, {"line 4", "line 5", "line 6", "line 7"}},
      {"no further back than the first line",
       10,
       50,
       4,
       6,
       {"line 1", "line 2", "line 3", "line 4"}},
      {"never below 0", 10, -7, 4, 0, {"line 7", "line 8", "line 9", "line 10"}},
      {"fewer lines than rows: from the top, blanks below",
       2,
       5,
       4,
       0,
       {"line 1", "line 2", "", ""}},
      {"empty", 0, 0, 3, 0, {"", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TLogPane pane = PaneOf(c.lines);
    pane.Scroll(c.scroll);
    EXPECT_EQ(Texts(pane.Visible(c.rows, 40)), c.shown);
    EXPECT_EQ(pane.Offset(), c.offsetAfter);
  }
}

TEST(LogPane, PageDownAfterScrollingPastTheTopComesBackAtOnce) {
  TLogPane pane = PaneOf(10);
  pane.Scroll(100);
  pane.Visible(4, 40);  // limited to 6 when drawn
  pane.Scroll(-3);
  EXPECT_EQ(Texts(pane.Visible(4, 40)).front(), "line 4");
}

TEST(LogPane, KeepsEachLinesColourAndAtMost3000Lines) {
  TLogPane pane = PaneOf(3005);
  EXPECT_EQ(pane.Count(), 3000u);
  pane.Scroll(10000);
  std::vector<TRow> rows = pane.Visible(2, 40);
  EXPECT_EQ(Texts(rows), (std::vector<std::string>{"line 6", "line 7"}));
  EXPECT_EQ(rows[0].Fg, 6);
  EXPECT_EQ(rows[1].Fg, 7);
  pane.Clear();
  EXPECT_EQ(pane.Count(), 0u);
  EXPECT_EQ(pane.Offset(), 0);
}

TEST(CmdHistory, UpAndDownWalkTheEntries) {
  TCmdHistory h;
  std::string entry = "untouched";
  EXPECT_FALSE(h.Back(&entry));
  EXPECT_EQ(entry, "untouched");
  EXPECT_EQ(h.Forward(), "");

  h.Add("who");
  h.Add("who");  // the same as the last entry: not added again
  h.Add("games");
  h.Add("users");
  EXPECT_EQ(h.Size(), 3u);
  ASSERT_TRUE(h.Back(&entry));
  EXPECT_EQ(entry, "users");
  h.Back(&entry);
  h.Back(&entry);
  EXPECT_EQ(entry, "who");
  h.Back(&entry);  // not before the first entry
  EXPECT_EQ(entry, "who");
  EXPECT_EQ(h.Forward(), "games");
  EXPECT_EQ(h.Forward(), "users");
  // Down at the end empties the command line.
  EXPECT_EQ(h.Forward(), "");
  EXPECT_EQ(h.Forward(), "");
  h.Back(&entry);
  EXPECT_EQ(entry, "users");
  // A new command puts the position past the end again.
  h.Add("who");
  h.Back(&entry);
  EXPECT_EQ(entry, "who");
}

}  // namespace
