// The key reader: escape sequences of arrow, editing and function keys as
// VT100, VT220, xterm, the Linux console and the web page send them, each
// read as one key whether it comes whole, split across two receives, or
// split with a pause shorter than the Esc gap; a lone Esc after the gap; an
// Esc and a letter typed after the gap. The clock is the test's own.
#include "server/srvnet/keyreader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TFakeClock {
  uint64_t now = 1000;
};

struct TReader {
  TFakeClock clock;
  TKeyReader keys{[this] { return clock.now; }, 100};
  // Every key whole now; *waiting gets whether a part is left waiting.
  std::vector<int> Drain(bool* waiting = nullptr) {
    std::vector<int> out;
    int key = 0, waitMs = 0;
    while (keys.Next(&key, &waitMs)) out.push_back(key);
    if (waiting) *waiting = waitMs >= 0;
    return out;
  }
};

struct TSeq {
  const char* bytes;
  int key;
};

const TSeq kSequences[] = {
    // Cursor keys: normal (CSI) and application (SS3) mode.
    {"\x1b[A", kKeyUp},
    {"\x1b[B", kKeyDown},
    {"\x1b[C", kKeyRight},
    {"\x1b[D", kKeyLeft},
    {"\x1bOA", kKeyUp},
    {"\x1bOB", kKeyDown},
    {"\x1bOC", kKeyRight},
    {"\x1bOD", kKeyLeft},
    // With modifiers (xterm: Ctrl, Shift).
    {"\x1b[1;5A", kKeyUp},
    {"\x1b[1;2D", kKeyLeft},
    // Home and End in their three forms.
    {"\x1b[H", kKeyHome},
    {"\x1b[F", kKeyEnd},
    {"\x1bOH", kKeyHome},
    {"\x1bOF", kKeyEnd},
    {"\x1b[1~", kKeyHome},
    {"\x1b[4~", kKeyEnd},
    {"\x1b[7~", kKeyHome},
    {"\x1b[8~", kKeyEnd},
    // Insert, Delete, PgUp, PgDn.
    {"\x1b[2~", kKeyInsert},
    {"\x1b[3~", kKeyDelete},
    {"\x1b[5~", kKeyPgUp},
    {"\x1b[6~", kKeyPgDn},
    {"\x1b[3;5~", kKeyDelete},
    // Function keys: VT100 (SS3), xterm and VT220, the Linux console.
    {"\x1bOP", kKeyF1},
    {"\x1bOQ", kKeyF1 + 1},
    {"\x1bOR", kKeyF1 + 2},
    {"\x1bOS", kKeyF1 + 3},
    {"\x1b[11~", kKeyF1},
    {"\x1b[15~", kKeyF1 + 4},
    {"\x1b[17~", kKeyF1 + 5},
    {"\x1b[21~", kKeyF1 + 9},
    {"\x1b[23~", kKeyF1 + 10},
    {"\x1b[24~", kKeyF12},
    {"\x1b[[A", kKeyF1},
    {"\x1b[[E", kKeyF1 + 4},
    // Sequences with no name here are still one key.
    {"\x1b[200~", kKeyOther},
    {"\x1b[?1;2c", kKeyOther},
    {"\x1bOM", kKeyOther},
    {"\x1b[Z", kKeyOther},
};

TEST(KeyReader, EverySequenceIsOneKeyWholeSplitOrPaused) {
  for (const TSeq& s : kSequences) {
    const std::string seq = s.bytes;
    SCOPED_TRACE(testing::PrintToString(seq));
    // Whole, with a key typed after it.
    {
      TReader r;
      r.keys.Add(seq + "a");
      EXPECT_EQ(r.Drain(), (std::vector<int>{s.key, 'a'}));
    }
    // Split at every point across two receives, with and without a pause
    // shorter than the gap between them.
    for (size_t cut = 1; cut < seq.size(); ++cut) {
      for (uint64_t pause : {0u, 60u, 99u}) {
        SCOPED_TRACE("cut at " + std::to_string(cut) + ", pause " + std::to_string(pause));
        TReader r;
        r.keys.Add(seq.substr(0, cut));
        bool waiting = false;
        EXPECT_EQ(r.Drain(&waiting), std::vector<int>{});
        EXPECT_TRUE(waiting);
        r.clock.now += pause;
        r.keys.Add(seq.substr(cut) + "b");
        EXPECT_EQ(r.Drain(), (std::vector<int>{s.key, 'b'}));
        EXPECT_TRUE(r.keys.Pending().empty());
      }
    }
  }
}

TEST(KeyReader, ALoneEscIsEscOnceTheGapHasPassed) {
  TReader r;
  r.keys.Add("\x1b");
  int key = 0, waitMs = 0;
  EXPECT_FALSE(r.keys.Next(&key, &waitMs));
  EXPECT_EQ(waitMs, 100);
  r.clock.now += 40;
  EXPECT_FALSE(r.keys.Next(&key, &waitMs));
  EXPECT_EQ(waitMs, 60);
  r.clock.now += 60;
  ASSERT_TRUE(r.keys.Next(&key, &waitMs));
  EXPECT_EQ(key, 27);
  EXPECT_FALSE(r.keys.Next(&key, &waitMs));
  EXPECT_EQ(waitMs, -1);
  // When no more can come (a hang-up) it is Esc at once.
  r.keys.Add("\x1b");
  ASSERT_TRUE(r.keys.Next(&key, &waitMs, true));
  EXPECT_EQ(key, 27);
}

TEST(KeyReader, EscAndALetterAfterTheGapAreTwoKeys) {
  for (const char* after : {"A", "[A", "OP", "q"}) {
    SCOPED_TRACE(after);
    TReader r;
    r.keys.Add("\x1b");
    r.clock.now += 100;
    std::vector<int> keys = r.Drain();
    r.keys.Add(after);
    for (int k : r.Drain()) keys.push_back(k);
    std::vector<int> want{27};
    for (const char* p = after; *p; ++p) want.push_back(static_cast<unsigned char>(*p));
    EXPECT_EQ(keys, want);
  }
}

TEST(KeyReader, UnfinishedAndMixedInput) {
  struct TCase {
    const char* name;
    std::string bytes;
    bool gapPassed;
    std::vector<int> keys;
  };
  const TCase cases[] = {
      {"plain keys and line ends", "ab\r1", false, {'a', 'b', 13, '1'}},
      {"high bytes are keys", "\xc3\xa9", false, {0xc3, 0xa9}},
      {"alt and a letter together", "\x1bx", false, {kKeyOther}},
      {"esc before a control key", "\x1b\r", false, {27, 13}},
      {"esc esc then an arrow", "\x1b\x1b[A", false, {27, kKeyUp}},
      {"csi cut off by the gap", "\x1b[1;", true, {kKeyOther}},
      {"ss3 cut off by the gap", "\x1bO", true, {kKeyOther}},
      {"csi broken by a control byte", "\x1b[1\rx", false, {kKeyOther, 13, 'x'}},
      {"endless parameters",
       "\x1b[" + std::string(40, '1') + "A",
       false,
       {kKeyOther, '1', '1', '1', '1', '1', '1', '1', '1', '1', '1', '1', '1', '1',
        '1',       '1', '1', '1', '1', '1', '1', '1', '1', '1', '1', '1', '1', 'A'}},
      {"two arrows in one receive", "\x1b[A\x1b[B", false, {kKeyUp, kKeyDown}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TReader r;
    r.keys.Add(c.bytes);
    if (c.gapPassed) r.clock.now += 100;
    EXPECT_EQ(r.Drain(), c.keys);
  }
}

}  // namespace
