/*
 * Tests the screen helpers on the scripted io. Some tests compare exact ANSI bytes for the title
 * bar and a menu row. The rest check the prompts, which read queued keys, echo the answer, leave
 * the result alone when the input is refused and raise EHangup when input runs out. A colour set
 * before a call is drained first, so only that call's own bytes are compared.
 */
#include "setup/cfgkit/screens.h"

#include <gtest/gtest.h>

#include "unit/cfgkit/cfgfixture.h"

namespace {

using ScreensTest = TCfgFixture;

// Whatever colour was set, Title resets it, clears, homes and draws the bar in bright white on
// blue, padded to 79 columns. It then returns to normal colour with a blank line after.
TEST_F(ScreensTest, TitleBarBytes) {
  SetColour(14);
  Flush();
  io.Take();
  Title("Main Menu");
  Flush();
  std::string bar = " KELV 5.02 FP Setup - Main Menu";
  bar.append(79 - bar.size(), ' ');
  EXPECT_EQ(io.Take(), "\033[0;37;40m\033[2J\033[H\033[0;1;37;44m" + bar + "\033[0;37;40m\r\n\r\n");
}

// Values start at column 40 ("  [A] Gold" is 10 + 30). A 40-character label already passes column
// 40, so the value follows with no gap.
TEST_F(ScreensTest, MenuRowBytesAndValueColumn) {
  MenuRow("1", "Game options");
  Flush();
  EXPECT_EQ(io.Take(),
            "\033[0;1;30;40m  [\033[0;1;33;40m1\033[0;1;30;40m] \033[0;37;40mGame options\r\n");
  MenuRow("A", "Gold", "500");
  MenuRow("B", std::string(40, 'n'), "7");
  std::string s = Screen();
  EXPECT_EQ(s, "  [A] Gold" + std::string(30, ' ') +
                   "500\r\n"
                   "  [B] " +
                   std::string(40, 'n') + "7\r\n");
}

// ReadKey takes one queued chunk and upper-cases it. Pause then takes only "K" of "KEY", leaving
// "EY", and ends in the normal colour.
TEST_F(ScreensTest, ReadKeyUpperCasesAndPauseWaits) {
  Type({"q", "KEY"});
  EXPECT_EQ(ReadKey(), "Q");
  Pause();
  EXPECT_EQ(Screen(), "\r\n  Press any key...");
  EXPECT_EQ(DoorInputBuffer(), "EY") << "Pause takes one key";
  EXPECT_EQ(CurrentColour(), kColNormal);
}

// Only y in either case answers yes; Enter, Escape and any other key give No, echoed as a word.
TEST_F(ScreensTest, AskYesNoOnlyYMeansYes) {
  const struct {
    const char* key;
    bool yes;
  } cases[] = {{"y", true},   {"Y", true},     {"n", false},
               {"\r", false}, {"\033", false}, {"x", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    Type({c.key});
    EXPECT_EQ(AskYesNo("Really?"), c.yes);
    EXPECT_EQ(Screen(), std::string("  Really? (y/N) ") + (c.yes ? "Yes" : "No") + "\r\n");
  }
}

// Enter keeps the current text, while typing replaces it. The shorter "Jo" blanks the old third
// column, and a limit of 2 drops "c".
TEST_F(ScreensTest, AskTextEditsTheCurrentValue) {
  Type({"\r"});
  EXPECT_EQ(AskText("Name", "Bob", 20), "Bob");
  EXPECT_EQ(Shown()[0], "  Name: Bob");
  Type({"J", "o", "\r"});
  EXPECT_EQ(AskText("Name", "Bob", 20), "Jo");
  EXPECT_EQ(Shown()[0], "  Name: Jo ") << "the old text is blanked";
  Type({"a", "b", "c", "\r"});
  EXPECT_EQ(AskText("Tag", "", 2), "ab");
}

// Blanks around the digits are trimmed, Enter keeps 15, and a leading minus starts a new value.
TEST_F(ScreensTest, AskNumberReadsTrimmedNumberInRange) {
  int64_t v = -1;
  Type({" ", "4", "2", " ", "\r"});
  ASSERT_TRUE(AskNumber("Days", 15, 0, 365, &v));
  EXPECT_EQ(v, 42);
  EXPECT_EQ(Shown()[0], "  Days (0..365):  42 ");
  Type({"\r"});
  ASSERT_TRUE(AskNumber("Days", 15, 0, 365, &v));
  EXPECT_EQ(v, 15) << "Enter keeps the current value";
  Type({"-", "1", "\r"});
  ASSERT_TRUE(AskNumber("Married to", 5, -1, 200, &v)) << "a minus sign replaces the value";
  EXPECT_EQ(v, -1);
}

// Refused answers: letters, 366 above the range, a backspace then Enter (unlike Enter alone), and
// a blank between digits. The extra blank dismisses the pause.
TEST_F(ScreensTest, AskNumberRefusesTextAndOutOfRange) {
  const std::vector<std::vector<std::string>> answers = {
      {"a", "b", "c", "\r"}, {"3", "6", "6", "\r"}, {"\b", "\r"}, {"1", " ", "2", "\r"}};
  for (const auto& keys : answers) {
    int64_t v = 7;
    Type(keys);
    Type({" "});  // for the pause
    EXPECT_FALSE(AskNumber("Days", 15, 0, 365, &v));
    EXPECT_EQ(v, 7) << "the result is left alone";
    std::string s = Screen();
    EXPECT_NE(s.find("  Not a number in range - unchanged.\r\n\r\n  Press any key..."),
              std::string::npos)
        << s;
  }
}

TEST_F(ScreensTest, AskNumberErrorLineIsRed) {
  int64_t v = 0;
  Type({"x", "\r", " "});
  AskNumber("N", 1, 0, 9, &v);
  Flush();
  EXPECT_NE(io.Take().find("\033[0;1;31;40m  Not a number in range - unchanged."),
            std::string::npos);
}

// Options split on '|' into "KEY=label" or a bare KEY, numbered from 1, with labels at column 40.
// Enter keeps the value and returns false, a listed number sets it, and a number past the list
// changes nothing.
TEST_F(ScreensTest, AskChoiceOffersOptionsOnSelectionKeys) {
  const std::string options = "DOOR32=DOOR32.SYS drop file|DORINFO=DORINFO1.DEF|NONE";
  std::string value = "DORINFO";
  Type({"\r"});
  EXPECT_FALSE(AskChoice("Drop file", options, value));
  EXPECT_EQ(value, "DORINFO");
  std::string s = Screen();
  EXPECT_EQ(s, "  [1] DOOR32" + std::string(28, ' ') +
                   "DOOR32.SYS drop file\r\n"
                   "  [2] DORINFO" +
                   std::string(27, ' ') +
                   "DORINFO1.DEF\r\n"
                   "  [3] NONE" +
                   std::string(30, ' ') +
                   "\r\n"
                   "\r\n"
                   "  Drop file (Enter = keep DORINFO): \r\n");
  Type({"3"});
  EXPECT_TRUE(AskChoice("Drop file", options, value));
  EXPECT_EQ(value, "NONE");
  EXPECT_NE(Screen().find("(Enter = keep DORINFO): 3\r\n"), std::string::npos);
  Type({"4"});
  EXPECT_FALSE(AskChoice("Drop file", options, value)) << "no fourth option";
  EXPECT_EQ(value, "NONE");
}

// A backquote swallows the next character as its code. B and r take one more character, and a
// backquote at the end goes with nothing after it.
TEST(StripColoursTest, Table) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"Plain", "Plain"},
      {"`2Green `4Dragon", "Green Dragon"},
      {"`Bx1Blink", "1Blink"},  // B takes one more character
      {"`r0Back", "Back"},
      {"A``B", "AB"},  // the second back-quote is the first one's code
      {"End`", "End"},
      {"`B", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(StripColours(c.in), c.out) << c.in;
}

// No keys are queued, so the prompt meets the hang-up at once.
TEST_F(ScreensTest, HangupAtAPromptRaises) { EXPECT_THROW(AskYesNo("Really?"), EHangup); }

}  // namespace
