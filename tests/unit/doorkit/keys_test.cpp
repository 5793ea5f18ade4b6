#include "setup/doorkit/keys.h"

#include <gtest/gtest.h>

#include "unit/doorkit/scriptio.h"

namespace {

using KeysTest = TDoorFixture;

// Bytes that arrive together, and the keys they make.
struct TKeyCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> keys;
};

TEST_F(KeysTest, ByteSequencesDecodeToKeys) {
  const std::string E = "\033";
  const TKeyCase cases[] = {
      {"csi up", E + "[A", {"KEY_UP"}},
      {"ss3 up", E + "OA", {"KEY_UP"}},
      {"arrows",
       E + "[B" + E + "OC" + E + "[D" + E + "OB",
       {"KEY_DOWN", "KEY_RIGHT", "KEY_LEFT", "KEY_DOWN"}},
      {"home forms", E + "OH" + E + "[1~" + E + "[H", {"KEY_HOME", "KEY_HOME", "KEY_HOME"}},
      {"end forms",
       E + "OF" + E + "[4~" + E + "[F" + E + "[K",
       {"KEY_END", "KEY_END", "KEY_END", "KEY_END"}},
      {"editing keys",
       E + "[3~" + E + "[2~" + E + "[5~" + E + "[6~",
       {"KEY_DEL", "KEY_INS", "KEY_PGUP", "KEY_PGDN"}},
      {"shift tab", E + "[Z", {"KEY_UNKNOWN"}},
      {"function key", E + "[15~x", {"KEY_UNKNOWN", "x"}},
      {"sequence at most 12 bytes", E + "[11111111111" + "A", {"KEY_UNKNOWN", "A"}},
      {"esc then letter", E + "x", {"\033", "x"}},
      {"esc esc [A", E + E + "[A", {"\033", "KEY_UP"}},
      {"cr lf", "a\r\nb", {"a", "\r", "b"}},
      {"cr nul", "\r" + std::string(1, '\0') + "b", {"\r", "b"}},
      {"lone lf", "\n\n", {"\r", "\r"}},
      {"cr cr", "\r\r", {"\r", "\r"}},
      {"nul skipped", std::string("\0\0z", 3), {"z"}},
      {"backspace and del", "\b\x7f", {"\b", "\x7f"}},
      {"high byte", "\xe9", {"\xe9"}},
  };
  for (const TKeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    DoorInputBuffer().clear();
    io.Arrive(c.bytes);
    for (const std::string& want : c.keys) EXPECT_EQ(GetKey(0), want);
    EXPECT_EQ(GetKey(0), "") << "nothing left over";
  }
}

TEST_F(KeysTest, SequenceSplitAcrossArrivalsIsWaitedFor) {
  io.Arrive("\033");
  io.Arrive("[");
  io.Arrive("3");
  io.Arrive("~");
  EXPECT_EQ(GetKey(-1), "KEY_DEL");
  // The first wait is the caller's; each later one is the 100 ms grace.
  ASSERT_EQ(io.waits.size(), 4u);
  EXPECT_EQ(io.waits[0], -1);
  EXPECT_EQ(io.waits[1], kEscSequenceWaitMs);
  EXPECT_EQ(io.waits[3], kEscSequenceWaitMs);
}

TEST_F(KeysTest, LoneEscapeAfterGraceTime) {
  io.Arrive("\033");
  io.Gap();  // nothing within 100 ms
  io.Arrive("[A");
  EXPECT_EQ(GetKey(-1), "\033");
  EXPECT_EQ(io.waits.back(), kEscSequenceWaitMs);
  // What came later is a key of its own ("[" then "A"), not a cursor key.
  EXPECT_EQ(GetKey(-1), "[");
  EXPECT_EQ(GetKey(-1), "A");
}

TEST_F(KeysTest, SequenceCutShortGivesUnknown) {
  io.Arrive("\033[1");
  io.Gap();
  io.Arrive("x");
  EXPECT_EQ(GetKey(-1), "KEY_UNKNOWN");
  EXPECT_EQ(GetKey(-1), "x");
}

TEST_F(KeysTest, CrDoesNotWaitForItsLineFeed) {
  io.Arrive("\r");
  io.Arrive("\n");
  EXPECT_EQ(GetKey(-1), "\r");
  EXPECT_EQ(io.waits.size(), 1u);
  // A LF that arrives late is a key of its own.
  EXPECT_EQ(GetKey(-1), "\r");
}

TEST_F(KeysTest, TimeOutGivesEmptyKeyAndNulKeepsWaiting) {
  EXPECT_EQ(GetKey(250), "");
  EXPECT_EQ(io.waits.back(), 250);
  io.Arrive(std::string(1, '\0'));
  EXPECT_EQ(GetKey(30), "");
  EXPECT_EQ(io.waits.back(), 30) << "the key after a NUL is read with the same time-out";
}

TEST_F(KeysTest, InputEndingRaisesHangupAndStaysHungUp) {
  io.Arrive("a");
  EXPECT_EQ(GetKey(-1), "a");
  EXPECT_THROW(GetKey(-1), EHangup);
  try {
    GetKey(0);
    FAIL() << "hang-up is remembered";
  } catch (const EHangup& e) {
    EXPECT_STREQ(e.what(), "connection closed");
  }
}

TEST_F(KeysTest, HangupInsideEscapeSequenceRaises) {
  io.Arrive("\033[");
  // Input ends while the sequence's next byte is awaited with a time-out: that
  // is a time-out, not a hang-up, so the key is returned...
  EXPECT_EQ(GetKey(-1), "KEY_UNKNOWN");
  // ...and the next wait without limit sees the end.
  EXPECT_THROW(GetKey(-1), EHangup);
}

}  // namespace
