/*
 * Checks the platform SHA-1 against known digests, and the random byte source against signs of a
 * repeated or partly unfilled buffer; Hex makes each digest printable for comparison.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/crypto.h"

namespace {

std::string Hex(const plat::TSha1Digest& d) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t b : d) {
    // High nibble first, so byte 0xa9 becomes "a9".
    s.push_back(digits[b >> 4]);
    s.push_back(digits[b & 15]);
  }
  return s;
}

TEST(Sha1, MatchesFips180Vectors) {
  struct {
    std::string input;
    const char* digest;
  } cases[] = {
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Hex(plat::Sha1(c.input.data(), c.input.size())), c.digest)
        << "input of " << c.input.size() << " bytes";
}

TEST(RandomBytes, FillsWholeBufferWithFreshBytes) {
  // Large enough to need more than one kernel read on some systems.
  std::string a(100000, '\0'), b(100000, '\0');
  ASSERT_TRUE(plat::RandomBytes(&a[0], a.size()));
  ASSERT_TRUE(plat::RandomBytes(&b[0], b.size()));
  EXPECT_NE(a, b);
  // An unfilled tail would stay zero; random data has ~1/256 zero bytes.
  std::string tail = a.substr(a.size() - 64);
  EXPECT_NE(tail, std::string(64, '\0'));
  size_t zeros = 0;
  for (char c : a) zeros += c == '\0';
  // About 390 zeros are expected in 100000 random bytes; the limit is 1000.
  EXPECT_LT(zeros, a.size() / 100);
  // An empty request with a null buffer still counts as success.
  EXPECT_TRUE(plat::RandomBytes(nullptr, 0));
}

}  // namespace
