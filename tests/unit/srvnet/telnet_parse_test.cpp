// The caller-input decoder: telnet commands, option answers, window size and
// line endings, fed whole and one byte at a time (a command may be split
// across receives).
#include <gtest/gtest.h>

#include <string>

#include "loopback.h"
#include "server/srvnet/terminal.h"

namespace {

constexpr int IAC = 255, SE = 240, SB = 250, WILL = 251, WONT = 252, DO = 253, DONT = 254;
constexpr int NOP = 241, NAWS = 31;

void Feed(TTerm* term, const std::string& bytes, bool byteByByte) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
  if (!byteByByte) {
    term->Parse(p, bytes.size());
    return;
  }
  for (size_t i = 0; i < bytes.size(); ++i) term->Parse(p + i, 1);
}

// Sends a marker after the parse: everything the parser answered is on the
// wire before it.
std::string AnswersBefore(TTerm* term, TLoopback* pair) {
  term->Send("#");
  std::string got = pair->ReadUntil("#");
  EXPECT_FALSE(got.empty());
  if (!got.empty()) got.pop_back();
  return got;
}

struct TTelnetCase {
  const char* name;
  std::string in;
  std::string input;    // what lands in Input
  std::string answers;  // what goes back to the caller
  int cols = 80;
  int rows = 24;
};

TEST(TelnetParse, CommandsOptionsAndWindowSize) {
  const TTelnetCase cases[] = {
      {"will terminal-type is refused", Bytes({IAC, WILL, 24}), "", Bytes({IAC, DONT, 24})},
      {"will echo is refused", Bytes({IAC, WILL, 1}), "", Bytes({IAC, DONT, 1})},
      {"will naws, binary, sga accepted", Bytes({IAC, WILL, NAWS, IAC, WILL, 0, IAC, WILL, 3}), "",
       ""},
      {"do timing-mark is refused", Bytes({IAC, DO, 6}), "", Bytes({IAC, WONT, 6})},
      {"do naws is refused", Bytes({IAC, DO, NAWS}), "", Bytes({IAC, WONT, NAWS})},
      {"do echo, binary, sga accepted", Bytes({IAC, DO, 1, IAC, DO, 0, IAC, DO, 3}), "", ""},
      {"wont and dont ignored", Bytes({IAC, WONT, 24, IAC, DONT, 6}), "", ""},
      {"iac iac is one data 255", Bytes({'a', IAC, IAC, 'b'}), Bytes({'a', 255, 'b'}), ""},
      {"nop and go-ahead ignored", Bytes({'a', IAC, NOP, IAC, 249, 'b'}), "ab", ""},
      {"data around a command", Bytes({'h', 'i', IAC, WILL, 24, 'y', 'o'}), "hiyo",
       Bytes({IAC, DONT, 24})},
      {"naws 132x50", Bytes({IAC, SB, NAWS, 0, 132, 0, 50, IAC, SE}), "", "", 132, 50},
      {"naws 0x0", Bytes({IAC, SB, NAWS, 0, 0, 0, 0, IAC, SE}), "", "", 80, 24},
      {"naws 500x300", Bytes({IAC, SB, NAWS, 1, 244, 1, 44, IAC, SE}), "", "", 80, 24},
      {"naws smallest", Bytes({IAC, SB, NAWS, 0, 40, 0, 10, IAC, SE}), "", "", 40, 10},
      {"naws largest", Bytes({IAC, SB, NAWS, 1, 144, 0, 200, IAC, SE}), "", "", 400, 200},
      {"naws just too small", Bytes({IAC, SB, NAWS, 0, 39, 0, 9, IAC, SE}), "", "", 80, 24},
      {"naws bad height only", Bytes({IAC, SB, NAWS, 0, 100, 0, 201, IAC, SE}), "", "", 100, 24},
      {"naws with escaped 255", Bytes({IAC, SB, NAWS, 0, IAC, IAC, 0, 50, IAC, SE}), "", "", 255,
       50},
      {"naws with stray command inside", Bytes({IAC, SB, NAWS, 0, 132, IAC, NOP, 0, 50, IAC, SE}),
       "", "", 132, 50},
      {"naws too short", Bytes({IAC, SB, NAWS, 0, 132, 0, IAC, SE}), "", "", 80, 24},
      {"other sub-negotiation dropped", Bytes({IAC, SB, 24, 0, 'x', 't', IAC, SE, 'z'}), "z", ""},
  };
  for (bool byteByByte : {false, true}) {
    for (const TTelnetCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (byteByByte ? " (byte by byte)" : ""));
      TLoopback pair;
      TTerm term(pair.Release(), true, pair.peer);
      Feed(&term, c.in, byteByByte);
      EXPECT_EQ(term.Input, c.input);
      EXPECT_EQ(AnswersBefore(&term, &pair), c.answers);
      EXPECT_EQ(term.Cols, c.cols);
      EXPECT_EQ(term.Rows, c.rows);
      EXPECT_EQ(term.TelnetState, 0);
    }
  }
}

TEST(TelnetParse, RLoginBytesAreAllData) {
  TLoopback pair;
  TTerm term(pair.Release(), false, pair.peer);
  const std::string raw = Bytes({'a', IAC, IAC, 'b', IAC, WILL, 24, IAC, SB, NAWS, 0, 132});
  Feed(&term, raw, false);
  EXPECT_EQ(term.Input, raw);
  EXPECT_EQ(AnswersBefore(&term, &pair), "");
  EXPECT_EQ(term.Cols, 80);
}

TEST(TelnetParse, EndlessSubNegotiationEndsAtItsBoundAndInputGoesOn) {
  // An unfinished sub-negotiation, plain or with an undoubled IAC inside,
  // must not swallow what the caller types after it.
  const std::string heads[] = {
      Bytes({IAC, SB, NAWS, 0, 132, 0, 50}),
      Bytes({IAC, SB, 24, 0, 'v', 't', IAC, 'x', 'y'}),
  };
  for (bool byteByByte : {false, true}) {
    for (const std::string& head : heads) {
      SCOPED_TRACE(byteByByte ? "byte by byte" : "whole");
      TLoopback pair;
      TTerm term(pair.Release(), true, pair.peer);
      Feed(&term, head, byteByByte);
      EXPECT_NE(term.TelnetState, 0);
      Feed(&term, std::string(TTerm::kMaxSubNeg, '-') + "hello\r", byteByByte);
      EXPECT_EQ(term.TelnetState, 0);
      EXPECT_LE(term.SubNeg.size(), TTerm::kMaxSubNeg);
      ASSERT_GE(term.Input.size(), 6u) << term.Input;
      EXPECT_EQ(term.Input.substr(term.Input.size() - 6), "hello\r");
      // Only the bound's worth went to the sub-negotiation, not more.
      EXPECT_EQ(term.Input.find_first_not_of('-'), term.Input.size() - 6);
      // The cut one counted for nothing; a proper one afterwards still does.
      EXPECT_EQ(term.Cols, 80);
      Feed(&term, Bytes({IAC, SB, NAWS, 0, 100, 0, 40, IAC, SE}), byteByByte);
      EXPECT_EQ(term.Cols, 100);
      EXPECT_EQ(term.Rows, 40);
    }
  }
}

TEST(TelnetParse, LongestSubNegotiationStillCounts) {
  // A window size whose every byte is an escaped 255 is the longest one a
  // caller sends: well inside the bound.
  TLoopback pair;
  TTerm term(pair.Release(), true, pair.peer);
  Feed(&term, Bytes({IAC, SB, NAWS, 0, IAC, IAC, 0, 60, IAC, SE, 'k'}), false);
  EXPECT_EQ(term.Cols, 255);
  EXPECT_EQ(term.Input, "k");
}

TEST(TelnetParse, TypeAheadIsBounded) {
  for (bool telnet : {true, false}) {
    TLoopback pair;
    TTerm term(pair.Release(), telnet, pair.peer);
    const std::string keys(100000, 'k');
    Feed(&term, keys, false);
    EXPECT_EQ(term.Input.size(), TTerm::kMaxInput);
    // Once keys are taken there is room again.
    term.Input.erase(0, 3);
    Feed(&term, "xyz", false);
    EXPECT_EQ(term.Input.size(), TTerm::kMaxInput);
    EXPECT_EQ(term.Input.substr(term.Input.size() - 3), "xyz");
  }
}

TEST(TelnetParse, LineEndingsFoldIntoOneCarriageReturn) {
  struct TCase {
    std::string in, out;
  };
  const TCase cases[] = {
      {"a\r\nb", "a\rb"},
      {std::string("a\r\0b", 4), "a\rb"},
      {"a\rb", "a\rb"},
      {"a\nb", "a\rb"},
      {"\r\n\r\n", "\r\r"},
      {"\n\n", "\r\r"},
      {"\r\r\n", "\r\r"},
      {"\n\r\n", "\r\r"},
      {std::string("\0x", 2), std::string("\0x", 2)},
      {std::string("\r\0\0", 3), std::string("\r\0", 2)},
      {std::string("\r\n\0", 3), std::string("\r\0", 2)},
  };
  for (bool telnet : {true, false}) {
    for (bool byteByByte : {false, true}) {
      for (const TCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.in) + (telnet ? " telnet" : " rlogin") +
                     (byteByByte ? " byte by byte" : ""));
        TLoopback pair;
        TTerm term(pair.Release(), telnet, pair.peer);
        Feed(&term, c.in, byteByByte);
        EXPECT_EQ(term.Input, c.out);
      }
    }
  }
}

}  // namespace
