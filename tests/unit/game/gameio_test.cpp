/*
 * Checks TGameIo over a TScriptLink whose clock only moves when a wait times out. It covers key
 * decoding and how a visit ends: on ended input, a failed write or a spent time limit. It also
 * covers line and number entry with echo, the more prompt that keeps output within the rows, and
 * colour codes rendered only on ANSI terminals. Each case builds the io on its own link from an
 * ANSI flag, a row count and the link's clock. A ReadKey result of 0 means no key will come.
 */
#include "game/gameio.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/colours.h"
#include "game_fixture.h"

namespace {

// Reads count keys; once the input has ended, each further read adds a 0.
std::vector<int> Keys(TGameIo& io, int count) {
  std::vector<int> keys;
  for (int i = 0; i < count; ++i) keys.push_back(io.ReadKey());
  return keys;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(GameIo, EnterArrivesAsOneKeyWhateverTheLineEnd) {
  struct {
    std::vector<std::string> chunks;
    const char* what;
  } cases[] = {
      {{"a\rb"}, "CR, as the server's terminal sends it"},
      {{"a\r\nb"}, "CR LF"},
      {{"a\r", "\nb"}, "CR LF split between two reads"},
      {{"a\nb"}, "a lone LF"},
      {{std::string("a\r\0b", 4)}, "CR NUL"},
      {{std::string("a\r\0\nb", 5)}, "CR NUL LF"},
  };
  for (const auto& c : cases) {
    TScriptLink link;
    for (const std::string& chunk : c.chunks) link.Type(chunk);
    TGameIo io(link, false, 24, link.Clock());
    // Every line-end form gives one kKeyEnter, and the fourth read finds the input ended.
    EXPECT_EQ(Keys(io, 4), (std::vector<int>{'a', kKeyEnter, 'b', 0})) << c.what;
  }
}

TEST(GameIo, CursorKeysAreSkippedAndALoneEscapeIsAKey) {
  TScriptLink link;
  link.Type("\x1b[Ax\x1bOPy\x1b");
  link.Type("z\x1b[1;5C");
  TGameIo io(link, true, 24, link.Clock());
  // Cursor-key sequences vanish. The Escape that ends the first chunk is a key of its own even
  // though z follows in the next read. The sequence with parameters after z is skipped as well.
  EXPECT_EQ(Keys(io, 4), (std::vector<int>{'x', 'y', kKeyEscape, 'z'}));
  EXPECT_EQ(io.ReadKey(), 0);
}

TEST(GameIo, EndOfInputEndsTheVisitForGood) {
  TScriptLink link;
  link.Type("q");
  TGameIo io(link, false, 24, link.Clock());
  EXPECT_EQ(io.ReadKey(), 'q');
  EXPECT_TRUE(io.Live());
  EXPECT_EQ(io.ReadKey(), 0);
  EXPECT_FALSE(io.Live());
  EXPECT_EQ(io.End(), TVisitEnd::kInputEnded);
  link.Type("late");  // nothing is read once the input has ended
  EXPECT_EQ(io.ReadKey(), 0);
  EXPECT_EQ(io.ReadChoice("ABC"), 0);
}

TEST(GameIo, AFailedWriteEndsTheVisit) {
  TScriptLink link;
  link.Type("abc");
  link.writesFail = true;
  TGameIo io(link, false, 24, link.Clock());
  io.Line("hello");
  // A failed write ends the visit as if the input had ended, though abc was never read.
  EXPECT_EQ(io.End(), TVisitEnd::kInputEnded);
  EXPECT_EQ(io.ReadKey(), 0);
}

TEST(GameIo, TimeLimitEndsAWaitAtItsDeadline) {
  TScriptLink link;
  link.stallAtEnd = true;
  TGameIo io(link, false, 24, link.Clock());
  EXPECT_EQ(io.MinutesLeft(), -1);
  io.SetTimeLimit(2);
  EXPECT_EQ(io.MinutesLeft(), 2);
  link.now += 61000;
  EXPECT_EQ(io.MinutesLeft(), 1);  // 59 seconds left still shows as a minute
  const uint64_t start = link.now;
  EXPECT_EQ(io.ReadKey(), 0);
  EXPECT_EQ(io.End(), TVisitEnd::kTimeUp);
  // At the read only 120000 − 61000 = 59000 ms remain, and the stalled link adds exactly the
  // wait's time-out to its clock, so the wait was given what remained.
  EXPECT_EQ(link.now - start, 59000u);  // woke at the deadline, not before or long after
  EXPECT_EQ(io.MinutesLeft(), 0);
}

TEST(GameIo, KeysTypedBeforeTheDeadlineStillCount) {
  TScriptLink link;
  link.stallAtEnd = true;
  link.Type("a");
  TGameIo io(link, false, 24, link.Clock());
  io.SetTimeLimit(1);
  EXPECT_EQ(io.ReadKey(), 'a');
  EXPECT_TRUE(io.Live());
  EXPECT_EQ(io.ReadKey(), 0);
  EXPECT_EQ(io.End(), TVisitEnd::kTimeUp);
}

TEST(GameIo, ReadLineEchoesEditsAndKeepsToItsLength) {
  struct {
    const char* typed;
    size_t maxLen;
    const char* text;
    const char* echo;
  } cases[] = {
      {"Bob\r", 20, "Bob", "Bob\r\n"},
      {"Bo\bx\r", 20, "Bx", "Bo\b \bx\r\n"},
      {"\x7f\x7f" "ab\x7f\r", 20, "a", "ab\b \b\r\n"},  // DEL on an empty line does nothing
      {"abcdef\r", 3, "abc", "abc\r\n"},
      {"a`1b\tc\r", 20, "a1bc", "a1bc\r\n"},  // no colour codes, no controls
      {"\x1b[Dok\r", 20, "ok", "ok\r\n"},
  };
  // In the echo, a deleted character is wiped as backspace, blank, backspace. Keys past maxLen,
  // back-quotes, tabs and cursor sequences are dropped without echo.
  for (const auto& c : cases) {
    TScriptLink link;
    link.Type(c.typed);
    TGameIo io(link, true, 24, link.Clock());
    EXPECT_EQ(io.ReadLine(c.maxLen), c.text) << c.typed;
    EXPECT_EQ(link.out, c.echo) << c.typed;
  }
}

TEST(GameIo, ReadNumberTakesDigitsOnly) {
  TScriptLink link;
  link.Type("1x2\r\r999\r");
  TGameIo io(link, false, 24, link.Clock());
  int64_t value = -1;
  // The x between the digits is neither taken nor echoed, so 1x2 reads as 12.
  EXPECT_TRUE(io.ReadNumber(&value, 2));
  EXPECT_EQ(value, 12);
  EXPECT_FALSE(io.ReadNumber(&value, 2));  // Enter alone
  // Only two digits are taken, so 999 reads as 99 and the third 9 is not echoed.
  EXPECT_TRUE(io.ReadNumber(&value, 2));
  EXPECT_EQ(value, 99);
  EXPECT_EQ(link.out, "12\r\n\r\n99\r\n");
}

TEST(GameIo, ReadChoiceWaitsForAListedKeyInEitherCase) {
  TScriptLink link;
  link.Type("xq\x1b" "f");
  TGameIo io(link, false, 24, link.Clock());
  // x is not listed and is passed over; q matches in either case, comes back as upper case and is
  // echoed with a line end. The f after the Escape stays unread.
  EXPECT_EQ(io.ReadChoice("FQ"), 'Q');
  EXPECT_EQ(link.out, "Q\r\n");
  link.out.clear();
  EXPECT_EQ(io.ReadChoice("F\x1b"), kKeyEscape);
  EXPECT_EQ(link.out, "\r\n");  // Escape is not echoed
}

TEST(GameIo, AScreenLongerThanTheRowsWaitsForAKey) {
  TScriptLink link;
  link.Type("xy");
  TGameIo io(link, false, 10, link.Clock());
  for (int i = 1; i <= 20; ++i) io.Line("line " + std::to_string(i));
  // 9 lines fill a 10-row screen with room for the prompt; two keys go.
  EXPECT_EQ(Count(link.out, "-- more --"), 2u);
  const size_t firstMore = link.out.find("-- more --");
  EXPECT_NE(link.out.find("line 9\r\n"), std::string::npos);
  EXPECT_LT(link.out.find("line 9\r\n"), firstMore);
  EXPECT_GT(link.out.find("line 10\r\n"), firstMore);
  EXPECT_TRUE(link.chunks.empty());
  EXPECT_NE(link.out.find("line 20\r\n"), std::string::npos);
}

TEST(GameIo, AKeyReadStartsTheCountAgain) {
  TScriptLink link;
  link.Type("abcd");
  TGameIo io(link, false, 10, link.Clock());
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < 7; ++i) io.Line("x");
    io.ReadKey();
  }
  // Each ReadKey restarts the count, and 7 lines never reach the 9 that fit, so no prompt shows.
  EXPECT_EQ(link.out.find("-- more --"), std::string::npos);
}

TEST(GameIo, TooFewRowsAreTakenAsAUsableMinimum) {
  TScriptLink link;
  link.Type("k");
  TGameIo io(link, false, 1, link.Clock());
  // A row count of 1 is raised to 8, which leaves 7 lines before the prompt row; the eighth line
  // brings the prompt.
  EXPECT_EQ(io.Rows(), 8);
  for (int i = 0; i < 7; ++i) io.Line("x");
  EXPECT_EQ(link.out.find("-- more --"), std::string::npos);
  io.Line("x");
  EXPECT_NE(link.out.find("-- more --"), std::string::npos);
}

TEST(GameIo, ColoursOnlyOnAnAnsiTerminal) {
  TScriptLink ansiLink, plainLink;
  TGameIo ansi(ansiLink, true, 24, ansiLink.Clock());
  TGameIo plain(plainLink, false, 24, plainLink.Clock());
  for (TGameIo* io : {&ansi, &plain}) {
    io->ClearScreen();
    io->Line("`2Hi `@there`7");
  }
  // On ANSI, ClearScreen resets the colour before clearing and homing, `2 becomes 0;32 and `@
  // becomes bright red. The plain terminal gets a line end for the clear, and the codes are
  // dropped.
  EXPECT_EQ(ansiLink.out, "\x1b[0m\x1b[2J\x1b[H\x1b[0;32mHi \x1b[0;1;31mthere\x1b[0;37m\r\n");
  EXPECT_EQ(plainLink.out.find('\x1b'), std::string::npos) << plainLink.out;
  EXPECT_EQ(plainLink.out, "\r\nHi there\r\n");
}

TEST(Colours, CodesMapToPcColoursAndTakeNoRoom) {
  struct {
    char code;
    const char* sgr;
  } cases[] = {
      {'1', "\x1b[0;34m"},   {'4', "\x1b[0;31m"},   {'6', "\x1b[0;33m"},   {'8', "\x1b[0;1;30m"},
      {'0', "\x1b[0;1;32m"}, {'!', "\x1b[0;1;36m"}, {'$', "\x1b[0;1;33m"}, {'%', "\x1b[0;1;37m"},
      {'z', ""},
  };
  // The character after the back-quote picks a PC colour: 1 to 9 as themselves, 0 as 10, ! as 11,
  // @ as 12, $ as 14 and % as 15. An unknown one such as z is removed with no sequence.
  for (const auto& c : cases) {
    EXPECT_EQ(RenderColourCodes(std::string("a`") + c.code + "b", true),
              std::string("a") + c.sgr + "b")
        << c.code;
  }
  EXPECT_EQ(StripColourCodes("`!Mud `2Grub`"), "Mud Grub");  // a trailing back-quote too
  EXPECT_EQ(VisibleLength("`!Mud `2Grub"), 8u);
  EXPECT_EQ(PadVisible("`!Mud", 5), "`!Mud  ");
  // Padding counts only visible characters, and cutting keeps the colour code that follows the cut
  // text.
  EXPECT_EQ(PadVisible("`!Mudslinger`7", 3), "`!Mud`7");
}

}  // namespace
