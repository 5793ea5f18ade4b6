// Keys from a terminal's byte stream.
#include "platform/vtkeys.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using plat::EConKey;

// Decodes `bytes` fed at once; `idle` after the last byte.
std::vector<plat::TConKey> Decode(const std::string& bytes) {
  plat::TVtKeyDecoder d;
  d.Feed(bytes.data(), bytes.size());
  std::vector<plat::TConKey> keys;
  plat::TConKey k;
  while (d.Next(false, &k)) keys.push_back(k);
  while (d.Next(true, &k)) keys.push_back(k);
  return keys;
}

TEST(VtKeys, SequencesAndBytes) {
  struct {
    std::string bytes;
    std::vector<EConKey> kinds;
  } cases[] = {
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {EConKey::Up, EConKey::Down, EConKey::Right, EConKey::Left}},
      {"\x1bOA\x1bOB\x1bOP", {EConKey::Up, EConKey::Down, EConKey::F1}},
      {"\x1b[5~\x1b[6~", {EConKey::PgUp, EConKey::PgDn}},
      {"\x1b[1~\x1b[H\x1b[4~\x1b[F", {EConKey::Home, EConKey::Home, EConKey::End, EConKey::End}},
      {"\x1b[2~\x1b[3~", {EConKey::Insert, EConKey::Delete}},
      {"\x1b[11~\x1b[[A", {EConKey::F1, EConKey::F1}},
      {"\x1b[1;5A\x1b[5;2~", {EConKey::Up, EConKey::PgUp}},  // with Ctrl or Shift
      {"\x1b[15~\x1b[[B\x1bOQ",
       {EConKey::OtherExtended, EConKey::OtherExtended, EConKey::OtherExtended}},
  };
  for (const auto& c : cases) {
    std::vector<EConKey> kinds;
    for (const auto& k : Decode(c.bytes)) kinds.push_back(k.Kind);
    EXPECT_EQ(kinds, c.kinds) << testing::PrintToString(c.bytes);
  }
}

TEST(VtKeys, OrdinaryKeys) {
  std::vector<plat::TConKey> keys = Decode(std::string("a\r\n\x7f\x08\x03\xe9", 7));
  std::vector<int> codes;
  for (const auto& k : keys) {
    EXPECT_EQ(k.Kind, EConKey::Char);
    codes.push_back(k.Ch);
  }
  // LF counts as Enter; Ctrl+C is a key like any other.
  EXPECT_EQ(codes, (std::vector<int>{'a', 13, 13, 127, 8, 3, 0xe9}));
}

TEST(VtKeys, ALoneEscWaitsForTheRestOfASequence) {
  plat::TVtKeyDecoder d;
  plat::TConKey k;
  d.Feed("\x1b", 1);
  EXPECT_FALSE(d.Next(false, &k)) << "may be the start of a sequence";
  d.Feed("[", 1);
  EXPECT_FALSE(d.Next(false, &k));
  d.Feed("6~", 2);
  ASSERT_TRUE(d.Next(false, &k));
  EXPECT_EQ(k.Kind, EConKey::PgDn);

  d.Feed("\x1b", 1);
  ASSERT_TRUE(d.Next(true, &k)) << "nothing more came: the Esc key";
  EXPECT_EQ(k.Kind, EConKey::Char);
  EXPECT_EQ(k.Ch, 27);
  // Esc then a letter (Alt+x): both keys.
  d.Feed("\x1bx", 2);
  ASSERT_TRUE(d.Next(false, &k));
  EXPECT_EQ(k.Ch, 27);
  ASSERT_TRUE(d.Next(false, &k));
  EXPECT_EQ(k.Ch, 'x');
  EXPECT_FALSE(d.Pending());
}

TEST(VtKeys, AnEndlessSequenceIsDropped) {
  plat::TVtKeyDecoder d;
  std::string junk = "\x1b[" + std::string(100, '1');
  d.Feed(junk.data(), junk.size());
  plat::TConKey k;
  EXPECT_FALSE(d.Next(false, &k));
  d.Feed("Ax", 2);
  // The sequence ends with its final byte; what follows is read again.
  ASSERT_TRUE(d.Next(true, &k));
  EXPECT_EQ(k.Kind, EConKey::Char);
  EXPECT_EQ(k.Ch, 'x');
  EXPECT_FALSE(d.Next(true, &k));
}

// A paste arrives as many bytes in one read, or in reads of any size: every
// byte is a key, in order, with the sequences among them still decoded.
TEST(VtKeys, APasteKeepsEveryByteInOrder) {
  const std::string line = "broadcast This line was pasted into the console in one go";
  const std::string bytes = line + "\r" + line + "\x1b[A" + std::string(300, 'z') + "\x1b[6~!";
  std::string expected = line + "\r" + line;
  for (size_t chunk : {bytes.size(), size_t{1}, size_t{7}, size_t{31}, size_t{32}, size_t{64}}) {
    SCOPED_TRACE(chunk);
    plat::TVtKeyDecoder d;
    std::string chars;
    std::vector<EConKey> other;
    plat::TConKey k;
    for (size_t at = 0; at < bytes.size(); at += chunk) {
      d.Feed(bytes.data() + at, std::min(chunk, bytes.size() - at));
      // As the console does: every whole key before the next read.
      while (d.Next(false, &k)) {
        if (k.Kind == EConKey::Char)
          chars.push_back(static_cast<char>(k.Ch));
        else
          other.push_back(k.Kind);
      }
    }
    EXPECT_EQ(chars, expected + std::string(300, 'z') + "!");
    EXPECT_EQ(other, (std::vector<EConKey>{EConKey::Up, EConKey::PgDn}));
  }
}

}  // namespace
