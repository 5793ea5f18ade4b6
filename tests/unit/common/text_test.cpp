/*
 * Tests the text helpers: strict decimal parsing, blank trimming, ASCII-only case folding and
 * comparison, splitting on a separator and into lines, printf-style Format, hex encoding, and
 * ConstantTimeEquals.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"

namespace {

// A parse succeeds only on an optional single sign followed by decimal digits that fit in int32,
// with no blanks, hex, exponent or fraction.
TEST(TryParseInt, AcceptsOnlyWholeSignedDecimals) {
  struct {
    const char* text;
    bool ok;
    int32_t value;
  } cases[] = {
      {"0", true, 0},
      {"5", true, 5},
      {"-5", true, -5},
      {"+5", true, 5},
      {"007", true, 7},
      {"-0", true, 0},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"99999999999999999999", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"+", false, 0},
      {" 5", false, 0},
      {"5 ", false, 0},
      {"5x", false, 0},
      {"--5", false, 0},
      {"+-5", false, 0},
      {"0x10", false, 0},
      {"1e3", false, 0},
      {"1.0", false, 0},
      {"\t5", false, 0},
  };
  for (const auto& c : cases) {
    // v starts at 12345, so a failed parse must leave the output untouched; StrToIntDef must give
    // its default in the same cases.
    int32_t v = 12345;
    EXPECT_EQ(TryParseInt(c.text, &v), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(v, c.ok ? c.value : 12345) << '"' << c.text << '"';
    EXPECT_EQ(StrToIntDef(c.text, -77), c.ok ? c.value : -77) << '"' << c.text << '"';
  }
  // The embedded NUL is part of the std::string and makes the text invalid; here the call is made
  // with no output pointer.
  EXPECT_EQ(TryParseInt(std::string("5\0", 2), nullptr), false);
}

// The int64 parser has the same rules, with both int64 limits accepted and one past either limit
// refused.
TEST(TryParseInt64, CoversTheFullRange) {
  struct {
    const char* text;
    bool ok;
    int64_t value;
  } cases[] = {
      {"9223372036854775807", true, INT64_MAX},
      {"-9223372036854775808", true, INT64_MIN},
      {"9223372036854775808", false, 0},
      {"-9223372036854775809", false, 0},
      {"+4294967296", true, 4294967296LL},
      {"", false, 0},
  };
  for (const auto& c : cases) {
    int64_t v = 0;
    EXPECT_EQ(TryParseInt64(c.text, &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

// Any byte up to and including space counts as a blank, NUL and CR included; DEL and bytes above
// 127 do not.
TEST(Trim, RemovesBytesUpToSpaceOnly) {
  struct {
    std::string in, both, left, right;
  } cases[] = {
      {"  a b  ", "a b", "a b  ", "  a b"},
      {"\t\r\nx\x01", "x", "x\x01", "\t\r\nx"},
      {"", "", "", ""},
      {"   ", "", "", ""},
      {std::string("\0a\0", 3), "a", std::string("a\0", 2), std::string("\0a", 2)},
      // Bytes above 127 (code page 437 graphics) are text, not blanks.
      {"\xb0x\xff", "\xb0x\xff", "\xb0x\xff", "\xb0x\xff"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Trim(c.in), c.both);
    EXPECT_EQ(TrimLeft(c.in), c.left);
    EXPECT_EQ(TrimRight(c.in), c.right);
  }
  EXPECT_TRUE(IsBlank(' '));
  EXPECT_TRUE(IsBlank('\0'));
  EXPECT_FALSE(IsBlank('!'));
  EXPECT_FALSE(IsBlank('\x7f'));
  EXPECT_FALSE(IsBlank('\xa0'));
}

// Only a to z and A to Z fold. Pairs such as [ and {, or @ and `, differ in the same bit but are
// not letters, so they stay different.
TEST(CaseRules, OnlyAsciiLettersFold) {
  EXPECT_EQ(UpperAscii("abc-XYZ_09\x84\xe4"), "ABC-XYZ_09\x84\xe4");
  EXPECT_EQ(LowerAscii("ABC-xyz_09\x8e\xc4"), "abc-xyz_09\x8e\xc4");
  EXPECT_EQ(UpperChar('q'), 'Q');
  EXPECT_EQ(UpperChar('{'), '{');
  EXPECT_EQ(UpperChar('`'), '`');
  struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"Sysop", "SYSOP", true}, {"sysop", "sysop", true}, {"", "", true},
      {"sysop", "sysops", false}, {"a[", "A{", false},   {"@", "`", false},
      {"\xe4", "\xc4", false},    {"Tag1", "tAG1", true},
  };
  for (const auto& c : cases) EXPECT_EQ(SameText(c.a, c.b), c.same) << c.a << " / " << c.b;
  // The prefix is compared without case, an empty prefix always matches, and a prefix longer than
  // the text never does.
  EXPECT_TRUE(StartsWithNoCase("Password: x", "PASSWORD"));
  EXPECT_TRUE(StartsWithNoCase("abc", ""));
  EXPECT_FALSE(StartsWithNoCase("ab", "abc"));
  EXPECT_FALSE(StartsWithNoCase("xabc", "abc"));
}

TEST(Split, KeepsEmptyPiecesAndLineEnds) {
  // n separators give n+1 pieces, so empty text gives one empty piece.
  EXPECT_EQ(SplitAt("a\tb\t\tc\t", '\t'), (std::vector<std::string>{"a", "b", "", "c", ""}));
  EXPECT_EQ(SplitAt("", ','), (std::vector<std::string>{""}));
  EXPECT_EQ(SplitAt("abc", ','), (std::vector<std::string>{"abc"}));

  // A final line end adds no empty last line, and empty content gives no lines at all.
  struct {
    std::string content;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb", {"a", "b"}},
      {"a\n\r\n\nb", {"a", "", "", "b"}},
      {"", {}},
      {"\r\n", {""}},
      {"a\rb\r\n", {"a\rb"}},  // a lone CR is data
      {"a\r\r\n", {"a\r"}},    // only one CR before LF belongs to the line end
      {"x\r", {"x\r"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitLines(c.content), c.lines);
}

TEST(Format, HandlesLongOutputAndVaList) {
  // 2.25 prints as 002.2, five wide with zero padding; the 5000-character argument checks that
  // long output is not truncated.
  EXPECT_EQ(Format("[%d] %s %05.1f", 3, "x", 2.25), "[3] x 002.2");
  std::string big(5000, 'z');
  std::string out = Format("<%s|%d>", big.c_str(), 42);
  EXPECT_EQ(out, "<" + big + "|42>");
  EXPECT_EQ(Format("%s", ""), "");
  // The NUL from %c stays in the result, which therefore has two bytes.
  EXPECT_EQ(Format("%c%c", 'a', 0).size(), 2u);  // embedded NUL kept
}

TEST(Hex, BothCasesOfEveryNibble) {
  const unsigned char bytes[] = {0x00, 0x01, 0x9a, 0xbf, 0xff};
  EXPECT_EQ(HexUpper(bytes, sizeof(bytes)), "00019ABFFF");
  EXPECT_EQ(HexLower(bytes, sizeof(bytes)), "00019abfff");
  // Zero bytes give an empty string.
  EXPECT_EQ(HexLower(bytes, 0), "");
}

// Texts of different lengths are never equal, embedded NULs are compared like any other byte, and
// each case is also run with the arguments swapped.
TEST(ConstantTimeEquals, ComparesWholeTexts) {
  struct {
    std::string a, b;
    bool equal;
  } cases[] = {
      {"secret", "secret", true},
      {"", "", true},
      {"secret", "secreT", false},
      {"secret", "Secret", false},
      {"secret", std::string("secret\0", 7), false},
      {"secret", "secre", false},
      {"", "x", false},
      {std::string("a\0b", 3), std::string("a\0c", 3), false},
      {std::string("a\0", 2), "a", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConstantTimeEquals(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(ConstantTimeEquals(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
}

}  // namespace
