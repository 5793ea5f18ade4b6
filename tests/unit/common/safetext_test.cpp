/*
 * Tests SafeText, which replaces control bytes, C1 controls, bidirectional and separator marks,
 * and malformed or overlong UTF-8 with one ? each, while keeping valid text. It also tests
 * SafeTextCut, which cleans first and then shortens to a byte bound, ending the result with an
 * ellipsis.
 */
#include "common/safetext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// what names the case in failure output; in and out are raw bytes.
struct TCase {
  const char* what;
  std::string in;
  std::string out;
};

TEST(SafeText, ReplacesEveryKindOfControlAndKeepsText) {
  const TCase cases[] = {
      {"plain ASCII", "Bob the 3rd (ok)", "Bob the 3rd (ok)"},
      {"C0 and DEL", std::string("a\x1b[2Jb\r\nc\0d\x7f", 12), "a?[2Jb??c?d?"},
      {"raw 8-bit CSI",
       "x\x9b"
       "31my",
       "x?31my"},
      {"C1 CSI as UTF-8",
       "x\xc2\x9b"
       "31my",
       "x?31my"},
      {"every C1 as UTF-8", "\xc2\x80\xc2\x85\xc2\x9f", "???"},
      {"right-to-left override",
       "gpj.\xe2\x80\xae"
       "exe",
       "gpj.?exe"},
      {"isolates and marks", "\xe2\x81\xa6\xe2\x81\xa9\xe2\x80\x8f\xd8\x9c", "????"},
      {"line separator",
       "a\xe2\x80\xa8"
       "b",
       "a?b"},
      {"letters outside ASCII stay", "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80",
       "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80"},
      {"a letter whose tail byte is 0x80..0x9F stays", "\xc4\x80\xe2\x82\xac",
       "\xc4\x80\xe2\x82\xac"},
      {"overlong slash", "\xc0\xaf", "??"},
      {"overlong CSI in three bytes", "\xe0\x82\x9b", "???"},
      {"surrogate", "\xed\xa0\x80", "???"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "????"},
      {"sequence cut off at the end", "ab\xe2\x80", "ab??"},
      {"stray continuation",
       "\x80"
       "a",
       "?a"},
      {"Latin-1 byte", "caf\xe9", "caf?"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(SafeText(c.in), c.out) << c.what;
    // Cleaning must be idempotent: output already cleaned passes through unchanged.
    EXPECT_EQ(SafeText(SafeText(c.in)), c.out) << c.what << " (cleaned twice)";
  }
}

TEST(SafeText, CutKeepsTheBoundAndWholeCharacters) {
  EXPECT_EQ(SafeTextCut("short", 200), "short");
  // 300 bytes cut to a bound of 200 keep 197 characters plus three dots, exactly 200 bytes.
  EXPECT_EQ(SafeTextCut(std::string(300, 'x'), 200), std::string(197, 'x') + "...");
  EXPECT_EQ(SafeTextCut(std::string(300, 'x'), 200).size(), 200u);
  // 2-byte letters: the cut backs up to a character's start.
  std::string accents;
  for (int i = 0; i < 10; ++i) accents += "\xc3\xa9";
  // The bound of 8 leaves 5 bytes before the dots; that would split the third 2-byte letter, so
  // the cut backs up to 4 bytes.
  EXPECT_EQ(SafeTextCut(accents, 8), "\xc3\xa9\xc3\xa9...");
  // Controls are replaced before the cut, so none slips in at the edge.
  EXPECT_EQ(SafeTextCut("\x1b\x1b\x1b\x1b\x1b\x1b", 5), "??...");
  // When the bound is smaller than the ellipsis, only as many dots as fit are returned.
  EXPECT_EQ(SafeTextCut("abcdef", 2), "..");
}

}  // namespace
