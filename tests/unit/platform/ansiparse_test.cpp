// The rules of the console ANSI interpreter that Windows uses on consoles
// without virtual-terminal processing. The parser has no system calls, so
// it is checked on every platform.
#include "platform/win32/ansiparse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using plat::win::AnsiParam;
using plat::win::TAnsiColours;
using plat::win::TAnsiOps;
using plat::win::TAnsiParser;

// Records what the parser asks for: text as "T:<bytes>", sequences as
// "S:<final>:<params>".
struct TRecorder : TAnsiOps {
  std::vector<std::string> ops;
  int failAt = -1;
  bool Text(const char* data, size_t len) override {
    ops.push_back("T:" + std::string(data, len));
    return static_cast<int>(ops.size()) - 1 != failAt;
  }
  bool Sequence(char final, const std::string& params) override {
    ops.push_back(std::string("S:") + final + ":" + params);
    return static_cast<int>(ops.size()) - 1 != failAt;
  }
};

std::vector<std::string> Parse(const std::vector<std::string>& writes) {
  TAnsiParser parser;
  TRecorder rec;
  for (const std::string& w : writes) EXPECT_TRUE(parser.Feed(w.data(), w.size(), rec));
  return rec.ops;
}

TEST(AnsiParser, SplitsTextAndSequences) {
  struct {
    std::vector<std::string> writes;
    std::vector<std::string> ops;
  } cases[] = {
      {{"plain"}, {"T:plain"}},
      {{"ab\033[1;31mcd"}, {"T:ab", "S:m:1;31", "T:cd"}},
      {{"\033[2J\033[H"}, {"S:J:2", "S:H:"}},
      // Split anywhere between writes, the sequence is still whole.
      {{"x\033", "[1", "0;5H", "y"}, {"T:x", "S:H:10;5", "T:y"}},
      {{"\033", "[", "K"}, {"S:K:"}},
      // "=" and "?" sequences are dropped, and so is ESC with a non-"[" byte.
      {{"a\033[?25lb\033[=3hc"}, {"T:a", "T:b", "T:c"}},
      {{"a\033Xb"}, {"T:a", "T:b"}},
      {{"\033\033[A"}, {"T:[A"}},  // the second ESC is the dropped byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Parse(c.writes), c.ops) << ::testing::PrintToString(c.writes);
  }
}

TEST(AnsiParser, RunawayParametersStayBoundedAndAFailureStops) {
  const std::string longParams(10000, '1');
  auto ops = Parse({"\033[" + longParams + "Cz"});
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0], "S:C:" + longParams.substr(0, TAnsiParser::kMaxParams));
  EXPECT_EQ(ops[1], "T:z");

  TAnsiParser parser;
  TRecorder rec;
  rec.failAt = 1;
  const std::string s = "a\033[Kb\033[Jc";
  EXPECT_FALSE(parser.Feed(s.data(), s.size(), rec));
  EXPECT_EQ(rec.ops.size(), 2u);  // nothing after the failed operation
}

TEST(AnsiParser, ParametersTakeTheirDefaults) {
  struct {
    const char* params;
    int index, def, expected;
  } cases[] = {
      {"", 0, 1, 1},   {"5", 0, 1, 5},       {"5", 1, 1, 1},     {"3;7", 1, 1, 7},
      {";7", 0, 1, 1}, {"x;2", 0, 9, 9},     {"12;;4", 1, 1, 1}, {"12;;4", 2, 1, 4},
      {"?3", 0, 2, 2}, {"9999999", 0, 1, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AnsiParam(c.params, c.index, c.def), c.expected) << c.params << " #" << c.index;
}

TEST(AnsiColours, SelectAndAttribute) {
  struct {
    const char* params;
    int attribute;
  } cases[] = {
      {"0", 0x07},            // light grey on black
      {"", 0x07},             // ESC [ m resets too
      {"1;31", 0x0C},         // bright red: ANSI red 1 is console red 4
      {"34;43", 0x61},        // blue on yellow(brown)
      {"1;37;44", 0x1F},      // bright white on blue
      {"7", 0x70},            // reverse: black on light grey
      {"1;7;32", 0x28},       // reverse keeps bright in the low nibble
      {"31;1;22", 0x04},      // bright switched off again
      {"35;45;39;49", 0x07},  // 39 and 49 are the default colours
      {"32;0", 0x07},
  };
  for (const auto& c : cases) {
    TAnsiColours colours;
    colours.Select(c.params);
    EXPECT_EQ(colours.Attribute(), c.attribute) << c.params;
  }
  // Later sequences build on the earlier ones until a reset.
  TAnsiColours colours;
  colours.Select("44");
  colours.Select("1");
  EXPECT_EQ(colours.Attribute(), 0x1F);
  colours.Select("27;33");
  EXPECT_EQ(colours.Attribute(), 0x1E);
}

}  // namespace
