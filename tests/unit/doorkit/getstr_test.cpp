#include "setup/doorkit/getstr.h"

#include <gtest/gtest.h>

#include "setup/doorkit/keys.h"
#include "unit/doorkit/scriptio.h"

namespace {

const std::string E = "\033";

class GetStrTest : public TDoorFixture {
 protected:
  // Runs the editor over keys typed one chunk each.
  std::string Edit(const TGetStrOpts& opts, const std::vector<std::string>& typed) {
    for (const std::string& k : typed) io.Arrive(k);
    std::string text = GetStr(opts);
    Flush();
    return text;
  }
  static TGetStrOpts Opts(const std::string& initial = "", int maxLen = 80) {
    TGetStrOpts o;
    o.initial = initial;
    o.maxLen = maxLen;
    return o;
  }
};

TEST_F(GetStrTest, FreshOptionsHaveTheirDefaults) {
  TGetStrOpts o;
  EXPECT_EQ(o.maxLen, 80);
  EXPECT_EQ(o.initial, "");
  EXPECT_FALSE(o.digitsOnly);
  EXPECT_FALSE(o.showField);
  EXPECT_TRUE(o.highlight);
  EXPECT_TRUE(o.newLine);
  EXPECT_FALSE(o.upperCase);
  EXPECT_EQ(o.colour, -1);
  EXPECT_EQ(o.timeout, -1);
}

TEST_F(GetStrTest, HighlightedInitialTextIsReplacedByTyping) {
  EXPECT_EQ(Edit(Opts("abc"), {"x", "\r"}), "x");
}

TEST_F(GetStrTest, HighlightDrawnReversedThenErasedByFirstKey) {
  SetColour(0x1E);  // yellow on blue: reversed is blue on yellow, bright kept
  Flush();
  io.Take();
  Edit(Opts("abc"), {"x", "\r"});
  EXPECT_EQ(io.Take(),
            "\033[0;1;34;43mabc\033[0;1;33;44m"  // the highlight, back to the colour
            "\033[3D   \033[3D"                  // erased: blanks over it, back to start
            "x"                                  // typed
            "\r\n");
}

TEST_F(GetStrTest, MovementKeyKeepsTextAndAppends) {
  EXPECT_EQ(Edit(Opts("abc"), {E + "[F", "d", "\r"}), "abcd");
  io.Take();
  EXPECT_EQ(Edit(Opts("abc"), {E + "[H", "d", "\r"}), "dabc");
}

TEST_F(GetStrTest, EnterKeepsHighlightedText) { EXPECT_EQ(Edit(Opts("keep"), {"\r"}), "keep"); }

TEST_F(GetStrTest, DeletionReplacesHighlightedText) {
  EXPECT_EQ(Edit(Opts("abc"), {"\b", "z", "\r"}), "z");
  EXPECT_EQ(Edit(Opts("abc"), {E + "[3~", "\r"}), "");
}

TEST_F(GetStrTest, EditingInsideTheLine) {
  TGetStrOpts o = Opts("", 80);
  // type abcd, left twice, backspace (drops b), DEL (drops c... now under the cursor)
  EXPECT_EQ(Edit(o, {"a", "b", "c", "d", E + "[D", E + "[D", "\x7f", E + "[3~", "\r"}), "ad");
  io.Take();
  // right past the end and left before the start stop at the ends
  EXPECT_EQ(Edit(o, {"q", E + "[C", E + "[C", E + "[H", E + "[D", "p", "\r"}), "pq");
}

TEST_F(GetStrTest, InsertRedrawsTheRestOfTheLine) {
  Edit(Opts(""), {"a", "c", E + "[D", "b", "\r"});
  EXPECT_EQ(io.Take(),
            "a"
            "c"
            "\033[1D"
            "bc\033[1D"
            "\r\n");
}

TEST_F(GetStrTest, BackspaceRedrawsTheRestWithABlank) {
  Edit(Opts(""), {"a", "b", "c", E + "[D", "\b", "\r"});
  EXPECT_EQ(io.Take(),
            "abc\033[1D"
            "\033[1D"
            "c \033[2D"
            "\r\n");
}

TEST_F(GetStrTest, MaxLenRefusesFurtherCharacters) {
  EXPECT_EQ(Edit(Opts("", 3), {"a", "b", "c", "d", "\r"}), "abc");
}

TEST_F(GetStrTest, DigitsOnlyTakesMinusOnlyFirst) {
  TGetStrOpts o = Opts("", 12);
  o.digitsOnly = true;
  const struct {
    std::vector<std::string> keys;
    const char* want;
  } cases[] = {
      {{"-", "4", "2", "\r"}, "-42"},
      {{"1", "-", "\r"}, "1"},        // "1-" cannot be typed
      {{"-", "-", "5", "\r"}, "-5"},  // a second "-" is refused
      {{"1", "x", " ", "+", "2", "\r"}, "12"},
      {{"5", E + "[H", "-", "\r"}, "-5"},  // at the start of a text without "-"
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Edit(o, c.keys), c.want);
  }
  // The current value highlighted: "-" replaces it and counts as first.
  o.initial = "15";
  EXPECT_EQ(Edit(o, {"-", "3", "\r"}), "-3");
  o.initial = "-15";
  EXPECT_EQ(Edit(o, {"-", "\r"}), "-");
}

TEST_F(GetStrTest, UpperCaseShowFieldAndColour) {
  TGetStrOpts o = Opts("", 4);
  o.upperCase = true;
  o.showField = true;
  o.colour = 11;
  o.newLine = false;
  EXPECT_EQ(Edit(o, {"a", "1", "\r"}), "A1");
  EXPECT_EQ(io.Take(), "\033[0;1;36;40m    \033[4DA1\033[0;37;40m");
  EXPECT_EQ(CurrentColour(), 7);
}

TEST_F(GetStrTest, TimeOutFinishesWithTheTextSoFar) {
  TGetStrOpts o = Opts("");
  o.timeout = 500;
  io.Arrive("h");
  io.Arrive("i");
  EXPECT_EQ(GetStr(o), "hi");
  EXPECT_EQ(io.waits.back(), 500);
}

TEST_F(GetStrTest, UnprintableKeysIgnored) {
  EXPECT_EQ(Edit(Opts(""), {"a", "\x01", "\xe9", E + "[5~", E, "b", "\r"}), "ab");
}

TEST_F(GetStrTest, HangupWhileEditingRaises) {
  io.Arrive("ab");
  EXPECT_THROW(GetStr(Opts("")), EHangup);
}

}  // namespace
