#include "server/srvnet/wiretext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WireText, EveryByteGoesThereAndBack) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string text = WireEncode(all);
  for (char c : text) EXPECT_TRUE(c >= 32 && c < 127) << static_cast<int>(c);
  std::string back;
  ASSERT_TRUE(WireDecode(text, &back));
  EXPECT_EQ(back, all);
  EXPECT_EQ(WireEncode("a%b\r\n"), "a%25b%0D%0A");
  ASSERT_TRUE(WireDecode("%1b%5B", &back));  // either case of hex digit
  EXPECT_EQ(back, "\x1b[");
}

TEST(WireText, BrokenEscapesAreRefused) {
  std::string bytes;
  for (const char* bad : {"%", "%4", "ab%G0", "%0G", "x%"}) EXPECT_FALSE(WireDecode(bad, &bytes)) << bad;
}

TEST(WireText, LinesKeepTheirBoundAndNeverSplitAnEscape) {
  std::string bytes;
  for (int i = 0; i < 3000; ++i) bytes.push_back(static_cast<char>(i % 7 == 0 ? 0x1b : 'a' + i % 26));
  for (size_t longest : {3u, 10u, 1024u}) {
    std::string joined, part;
    for (const std::string& line : WireLines(bytes, longest)) {
      EXPECT_LE(line.size(), longest);
      ASSERT_TRUE(WireDecode(line, &part)) << line;
      joined += part;
    }
    EXPECT_EQ(joined, bytes) << longest;
  }
  EXPECT_TRUE(WireLines("").empty());
}

}  // namespace
