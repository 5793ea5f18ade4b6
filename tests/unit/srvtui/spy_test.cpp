// The spy's picture of a caller's screen, and the spy and chat screens over
// a link that stands in for a node.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes.h"
#include "server/srvtui/ansiscreen.h"
#include "server/srvtui/chat.h"
#include "server/srvtui/consolescreen.h"
#include "server/srvtui/spyscreen.h"

namespace {

using fakes::Ch;
using fakes::Key;

// Only the listed rows are compared, so rows after them may hold anything. The cursor row and
// column count from zero.
struct TPictureCase {
  const char* name;
  int rows, cols;
  std::string bytes;
  std::vector<std::string> want;  // the first rows, trailing blanks cut
  int cursorRow, cursorCol;
};

// Example case: "hello" followed by ESC[1;3H moves to row 1, column 3, counted from one, which is
// index (0,2). "xy" then overwrites "ll" and leaves the cursor at column 4. In "wrap and scroll",
// filling the last column does not move to a new line by itself. If it did, the following CR LF
// would leave a blank row, and "efgh" would scroll away.
const TPictureCase kPictureCases[] = {
    {"line ends", 5, 20, "ab\r\ncd", {"ab", "cd", ""}, 1, 2},
    {"a lone LF keeps the column", 5, 20, "ab\ncd", {"ab", "  cd"}, 1, 4},
    {"cursor position and overwrite", 5, 20, "hello\x1b[1;3Hxy", {"hexyo"}, 0, 4},
    {"ED 2 clears and homes", 5, 20, "abc\r\ndef\x1b[2Jz", {"z", ""}, 0, 1},
    {"EL from the cursor", 5, 20, "abcdef\x1b[1;3H\x1b[K", {"ab"}, 0, 2},
    {"EL 1 to the cursor", 5, 20, "abcdef\x1b[1;3H\x1b[1K", {"   def"}, 0, 2},
    {"ED 0 below", 5, 20, "aaa\r\nbbb\r\nccc\x1b[2;2H\x1b[J", {"aaa", "b", ""}, 1, 1},
    {"wrap and scroll", 3, 4, "abcdefgh\r\nij\r\nkl", {"efgh", "ij", "kl"}, 2, 2},
    {"relative moves", 5, 20, "\x1b[5Cx\x1b[2Dy\x1b[2Bz\x1b[Aw", {"    yx", "      w", "     z"}, 1, 7},
    {"save and restore", 5, 20, "ab\x1b[s\r\ncd\x1b[uX\x1b" "7\r\n\r\nq\x1b" "8Y",
     {"abXY", "cd", "q"}, 0, 4},
    {"backspace and tab", 5, 20, "abc\bX\tY", {"abX     Y"}, 0, 9},
    {"unknown and private sequences draw nothing", 5, 20, "\x1b[?25lA\x1b[6nB\x1b[2;5r\aC",
     {"ABC"}, 0, 3},
    {"moves stop at the edges", 3, 10, "\x1b[99;99HZ\x1b[99A\x1b[99D<", {"<", "", "         Z"}, 0, 1},
    {"CP437 bytes are kept", 3, 10, "\xC9\xCD\xBB", {"\xC9\xCD\xBB"}, 0, 3},
};

// Each message carries the case name and the feed mode, so a failure shows which of the two
// readings broke.
void ExpectPicture(const TAnsiScreen& s, const TPictureCase& c, const std::string& how) {
  for (size_t r = 0; r < c.want.size(); ++r)
    EXPECT_EQ(s.RowText(static_cast<int>(r)), c.want[r]) << c.name << ", " << how << ", row " << r;
  EXPECT_EQ(s.CursorRow(), c.cursorRow) << c.name << ", " << how;
  EXPECT_EQ(s.CursorCol(), c.cursorCol) << c.name << ", " << how;
}

// Whole, and byte by byte: a sequence split across reads draws the same.
TEST(AnsiScreen, DrawsWhatACallersTerminalWouldShow) {
  // Each case is fed twice: once as one call, and once a byte per call. The parser must carry a
  // half-read escape sequence over between calls.
  for (const TPictureCase& c : kPictureCases) {
    TAnsiScreen whole(c.rows, c.cols);
    whole.Feed(c.bytes);
    ExpectPicture(whole, c, "whole");
    TAnsiScreen bytewise(c.rows, c.cols);
    for (char b : c.bytes) bytewise.Feed(std::string(1, b));
    ExpectPicture(bytewise, c, "byte by byte");
  }
}

// ANSI colour numbers (red 1, green 2, blue 4) become console ones (blue 1, green 2, red 4). Bold,
// or the 90 and 100 codes, add 8. So 1;31 gives 4 + 8 = 12, 44 gives 1, and 93 (yellow) gives 6 +
// 8 = 14. Reverse video swaps the pair to 1 on 7. EL fills the rest of the row with the current
// background, 2, out to column 19.
TEST(AnsiScreen, ColoursBecomeConsoleColours) {
  TAnsiScreen s(3, 20);
  s.Feed("\x1b[1;31mR\x1b[0;44mB\x1b[7mV\x1b[0m\x1b[93;101mY\x1b[0m\x1b[42m\x1b[K");
  struct {
    int col;
    int fg, bg;
  } want[] = {{0, 12, 0}, {1, 7, 1}, {2, 1, 7}, {3, 14, 12}, {4, 7, 2}, {19, 7, 2}};
  for (const auto& w : want) {
    EXPECT_EQ(s.At(0, w.col).Fg, w.fg) << "column " << w.col;
    EXPECT_EQ(s.At(0, w.col).Bg, w.bg) << "column " << w.col;
  }
}

TEST(AnsiScreen, AHugeWindowIsBounded) {
  // The size is capped at kMaxRows by kMaxCols, and Reset raises zero or negative sizes to 1.
  TAnsiScreen s(100000, 100000);
  EXPECT_EQ(s.Rows(), TAnsiScreen::kMaxRows);
  EXPECT_EQ(s.Cols(), TAnsiScreen::kMaxCols);
  s.Reset(0, -3);
  EXPECT_EQ(s.Rows(), 1);
  EXPECT_EQ(s.Cols(), 1);
  // On a 1 by 1 screen, ESC[5;5H is held at (0,0). Every byte lands in the one cell, so only the
  // final "z" stays.
  s.Feed("abc\x1b[5;5Hxyz");  // writes and moves stay inside
  EXPECT_EQ(s.RowText(0), "z");
}

// A node behind a link: reads come from a script, sends are recorded.
class TNodeLink : public fakes::TFakeLink {
 public:
  // When false, NodeOpen fails with kNotFound; the screens show that as "No caller on node N."
  bool OpenOk = true;
  std::string Screen;
  std::vector<TNodeRead> Reads;  // answered in order; then empty reads
  std::vector<std::string> Sent;
  int Closed = 0;
  // Counts down on every read and forces Ended once it reaches zero. This stops a screen loop even
  // if the script never sends Esc.
  int ReadsLeft = 400;  // a test that forgets to leave ends anyway

  // Opening always gives id 42 and a 24 by 80 screen, and the screen starts from Screen.
  TResult NodeOpen(ENodeChannel, int node, TNodeOpened* opened) override {
    if (!OpenOk) return TResult::Fail(EFailure::kNotFound, "no caller on node 3");
    opened->Id = 42;
    opened->Rows = 24;
    opened->Cols = 80;
    opened->Screen = Screen;
    return TResult::Ok();
  }
  bool NodeRead(int id, int, TNodeRead* got) override {
    // Every read must use the id that open handed out.
    EXPECT_EQ(id, 42);
    *got = TNodeRead();
    if (--ReadsLeft <= 0) got->Ended = true;
    // A scripted read replaces the whole result, Ended included, so the countdown only ends a run
    // once the script is empty.
    if (!Reads.empty()) {
      *got = Reads.front();
      Reads.erase(Reads.begin());
    }
    return true;
  }
  // Each send is recorded as a separate entry, so tests can check the exact pieces sent.
  TResult NodeSend(int id, const std::string& data) override {
    Sent.push_back(data);
    return TResult::Ok();
  }
  // Counts closes, so tests can check that a screen closes its node once, and never when the open
  // failed.
  void NodeClose(int) override { ++Closed; }
};

class SpyScreenTest : public ::testing::Test {
 protected:
  // term_ is declared before screen_, so it is already built when screen_ takes it.
  SpyScreenTest() : screen_(term_) { term_.CloseWhenDone = false; }
  fakes::TFakeTerm term_;
  TConsoleScreen screen_;
  TNodeLink link_;
};

// Keys typed before the first Ctrl-T only steer the spy. After it, keys go to the caller as bytes:
// x, ESC[A for Up, a bare ESC, and CR for Enter. A second Ctrl-T takes the keyboard back, so "q"
// is not sent and Esc leaves.
TEST_F(SpyScreenTest, OnlyKeysTypedAfterCtrlTReachTheCaller) {
  term_.Type("no");
  term_.Keys({Ch(20)});  // Ctrl-T
  term_.Type("x");
  term_.Keys({Key(plat::EConKey::Up), fakes::kEsc, fakes::kEnter});
  // Runs at this point in the key script, while typing to the caller is on, to check the status
  // row.
  term_.Then([this] { EXPECT_TRUE(term_.Row(1).find("you type to the caller") != std::string::npos)
                          << term_.Row(1); });
  term_.Keys({Ch(20)});  // given back
  term_.Type("q");
  term_.Keys({fakes::kEsc});  // now Esc leaves
  std::vector<std::string> said = TSpyScreen(screen_, link_, 3).Run();
  std::string sent;
  for (const std::string& s : link_.Sent) sent += s;
  EXPECT_EQ(sent, "x\x1b[A\x1b\r");
  EXPECT_EQ(said, std::vector<std::string>{"You stopped watching node 3."});
  EXPECT_EQ(link_.Closed, 1);
  EXPECT_TRUE(term_.Row(1).find("Node 3: watching   Esc or Ctrl-] leaves") != std::string::npos)
      << term_.Row(1);
}

// A read with Dropped and Resync reports the byte count and redraws from its data. The Ended read
// that follows finishes the run with the caller-left message.
TEST_F(SpyScreenTest, SaysWhatWasDroppedAndWhenTheCallerLeaves) {
  link_.Screen = "\x1b[2J\x1b[HReady";
  TNodeRead dropped;
  dropped.Dropped = 5000;
  dropped.Resync = true;
  dropped.Data = "\x1b[2Jfresh";
  TNodeRead ended;
  ended.Ended = true;
  link_.Reads = {dropped, ended};
  std::vector<std::string> said = TSpyScreen(screen_, link_, 3).Run();
  EXPECT_EQ(said, std::vector<std::string>{"The caller on node 3 has left."});
  EXPECT_TRUE(term_.Shows("5000 bytes of output dropped: the console fell behind"));
  EXPECT_TRUE(term_.Shows("fresh"));
  EXPECT_EQ(link_.Closed, 1);
}

TEST_F(SpyScreenTest, ANodeThatCannotBeOpenedSaysWhy) {
  link_.OpenOk = false;
  EXPECT_EQ(TSpyScreen(screen_, link_, 3).Run(), std::vector<std::string>{"No caller on node 3."});
  EXPECT_EQ(TChatScreen(screen_, link_, 3).Run(), std::vector<std::string>{"No caller on node 3."});
  // Nothing was opened, so nothing is closed.
  EXPECT_EQ(link_.Closed, 0);
}

// The caller's text is split mid-word across two reads, and the screen must join it into whole
// lines. The typed line has one character erased by byte 127, and it is sent as a single string
// when Enter is pressed.
TEST_F(SpyScreenTest, AChatSendsWholeLinesAndShowsTheCallers) {
  TNodeRead lines;
  lines.Data = "first\nsec";
  TNodeRead rest;
  rest.Data = "ond\n";
  link_.Reads = {lines, rest};
  term_.Type("hi thr");
  term_.Keys({Ch(127)});
  term_.Line("ere");
  term_.Then([] {});
  term_.Then([] {});
  term_.Then([this] {
    EXPECT_TRUE(term_.Shows(" first"));
    EXPECT_TRUE(term_.Shows(" second"));
    EXPECT_TRUE(term_.Shows(" hi there"));
  });
  term_.Keys({fakes::kEsc});
  std::vector<std::string> said = TChatScreen(screen_, link_, 3).Run();
  // Only the finished line is sent, with no line end, and keys typed while editing are not sent.
  EXPECT_EQ(link_.Sent, std::vector<std::string>{"hi there"});
  EXPECT_EQ(said, std::vector<std::string>{"The chat with node 3 ended."});
  EXPECT_EQ(link_.Closed, 1);
}

}  // namespace
