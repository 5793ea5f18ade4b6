/*
 * Checks the door kit's output side through a TScriptIo that keeps every write. PC colour
 * attributes become ANSI sequences, sent only when the colour changes, and cursor and screen
 * commands become their sequences. Output is held until the buffer fills or a key is awaited. A
 * failed write becomes a lasting EHangup. CP437 text becomes UTF-8 for terminals that ask for it.
 * Flush must come before io.Take, or buffered output is not yet in io.out.
 */
#include <gtest/gtest.h>

#include "setup/doorkit/cp437.h"
#include "setup/doorkit/keys.h"
#include "unit/doorkit/scriptio.h"

namespace {

using OutputTest = TDoorFixture;

TEST_F(OutputTest, SetColourSendsPcAttributeAsAnsiOnce) {
  SetColour(31);  // bright white on blue
  Flush();
  // 31 is 0x1F: background 1 becomes 44, and foreground 15 is the bright bit plus 7, giving 1;37.
  EXPECT_EQ(io.Take(), "\033[0;1;37;44m");
  SetColour(31);
  Flush();
  EXPECT_EQ(io.Take(), "") << "the same colour again sends nothing";
  EXPECT_EQ(CurrentColour(), 31);
}

// Worked case 0x9E: the top bit adds 5 for blink, background 1 gives 44, and foreground 14 is
// bright plus PC 6, which maps to ANSI 33.
TEST_F(OutputTest, ColourTable) {
  const struct {
    int attr;
    const char* seq;
  } cases[] = {
      {12, "\033[0;1;31;40m"},      // light red: PC red is 4, ANSI red is 1
      {1, "\033[0;34;40m"},         // PC blue
      {0x9E, "\033[0;1;5;33;44m"},  // blinking yellow on blue
      {0x70, "\033[0;30;47m"},      // black on light grey
      {7, "\033[0;37;40m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attr);
    SetColour(c.attr);
    Flush();
    EXPECT_EQ(io.Take(), c.seq);
  }
}

TEST_F(OutputTest, CursorAndScreenSequences) {
  MoveCursor(3);
  MoveCursor(-12);
  // A zero move sends nothing, as the expected string shows.
  MoveCursor(0);
  ClearScreen();
  OutLn("hi");
  Flush();
  EXPECT_EQ(io.Take(), "\033[3C\033[12D\033[2J\033[Hhi\r\n");
}

TEST_F(OutputTest, OutputIsBufferedUntilFullOrWait) {
  Out("abc");
  EXPECT_EQ(io.writes, 0);
  Out(std::string(kDoorOutFlushAt, 'x'));
  EXPECT_EQ(io.writes, 1) << "past 4096 bytes the buffer goes out";
  EXPECT_EQ(io.Take().size(), kDoorOutFlushAt + 3);
  Out("prompt");
  io.Arrive("k");
  EXPECT_EQ(GetKey(-1), "k");
  EXPECT_EQ(io.Take(), "prompt") << "flushed before waiting for a key";
}

TEST_F(OutputTest, FailedWriteRaisesHangupAndDropsOutput) {
  io.failWrites = true;
  Out("lost");
  EXPECT_THROW(Flush(), EHangup);
  io.failWrites = false;
  io.Arrive("k");
  EXPECT_THROW(WaitInput(0), EHangup) << "the flag stays set";
  EXPECT_THROW(Flush(), EHangup);
  // io.out staying empty shows the buffered text was dropped, not kept for a later write.
  EXPECT_EQ(io.out, "");
}

TEST_F(OutputTest, Utf8TerminalGetsCp437AsUnicodeEscapesUntouched) {
  // The fixture's SetUp already started the kit with utf8 off, so the kit is ended and started
  // again after the flag is set.
  DoorDone();
  io.utf8 = true;
  DoorInit(io);
  Out("\033[0;1;37;44m\xC9\xCD\xBB A\xB0\r\n");
  Flush();
  EXPECT_EQ(io.Take(), "\033[0;1;37;44m\u2554\u2550\u2557 A\u2591\r\n");
}

TEST(Cp437Test, TableSamples) {
  const struct {
    unsigned char b;
    unsigned cp;
  } cases[] = {
      {0x41, 0x41},   {0x1B, 0x1B},   {0x80, 0x00C7}, {0x82, 0x00E9}, {0x9E, 0x20A7},
      {0xB3, 0x2502}, {0xC4, 0x2500}, {0xDB, 0x2588}, {0xE1, 0x00DF}, {0xE3, 0x03C0},
      {0xF8, 0x00B0}, {0xFE, 0x25A0}, {0xFF, 0x00A0},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437CodePoint(c.b), c.cp) << int(c.b);
  EXPECT_EQ(Cp437ToUtf8("\x82t\xE9"), "\xC3\xA9t\xCE\x98");
}

TEST(Cp437Test, EveryHighByteBecomesOneUnicodeCharacter) {
  for (int b = 0x80; b <= 0xFF; ++b) {
    std::string u = Cp437ToUtf8(std::string(1, static_cast<char>(b)));
    unsigned cp = Cp437CodePoint(static_cast<unsigned char>(b));
    EXPECT_GE(cp, 0xA0u) << b;
    // For example, 0x80 gives 0xC7, two bytes, and 0xB3 gives 0x2502, three bytes.
    EXPECT_EQ(u.size(), cp < 0x800 ? 2u : 3u) << b;
  }
}

}  // namespace
