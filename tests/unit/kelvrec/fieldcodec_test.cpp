/*
 * Checks the binary record codec. TRecWriter packs integers of six kinds, fixed-width texts and
 * flags into one byte string with no padding between fields. TRecReader walks the same bytes back
 * in order and keeps a position. Integers are little-endian at their kind's width, clamped to the
 * kind's range on writing and sign- or zero-extended on reading. Results are compared as
 * upper-case hex so that a failing case shows its bytes.
 */
#include "setup/kelvrec/fieldcodec.h"

#include <gtest/gtest.h>

#include <string>

#include "common/text.h"

namespace {

std::string Hex(const std::string& bytes) { return HexUpper(bytes.data(), bytes.size()); }

// Writes a single integer into a fresh writer, so the hex holds that field's bytes and nothing
// else.
std::string Encode(TIntKind kind, int64_t value) {
  TRecWriter w;
  w.Int(kind, value);
  return Hex(w.Bytes());
}

// Reads only the first field of the given bytes, at the kind's width.
int64_t Decode(TIntKind kind, const std::string& bytes) {
  TRecReader r(bytes);
  return r.Int(kind);
}

TEST(FieldCodec, KindNamesAndWidths) {
  struct {
    const char* name;
    TIntKind kind;
    size_t width;
  } cases[] = {
      {"SignedInteger", TIntKind::SignedInteger, 4},
      {"Integer", TIntKind::Integer, 4},
      {"SignedInteger16", TIntKind::SignedInteger16, 2},
      {"Integer16", TIntKind::Integer16, 2},
      {"SignedInteger8", TIntKind::SignedInteger8, 1},
      {"Byte", TIntKind::Byte, 1},
      {"integer", TIntKind::Byte, 1},  // names compare exactly
      {"", TIntKind::Byte, 1},
  };
  // A name that matches no kind exactly falls back to Byte, so its width is 1. This includes a
  // name in another case and the empty name.
  for (const auto& c : cases) {
    EXPECT_EQ(IntKindByName(c.name), c.kind) << c.name;
    EXPECT_EQ(IntKindWidth(IntKindByName(c.name)), c.width) << c.name;
  }
}

TEST(FieldCodec, WritingSaturatesEachKindLittleEndian) {
  struct {
    TIntKind kind;
    int64_t value;
    const char* hex;
  } cases[] = {
      {TIntKind::SignedInteger, 1, "01000000"},
      {TIntKind::SignedInteger, -1, "FFFFFFFF"},
      {TIntKind::SignedInteger, 0x12345678, "78563412"},
      {TIntKind::SignedInteger, 2147483648LL, "FFFFFF7F"},
      {TIntKind::SignedInteger, -2147483649LL, "00000080"},
      {TIntKind::SignedInteger, INT64_MIN, "00000080"},
      {TIntKind::Integer, -5, "00000000"},
      {TIntKind::Integer, 2147483648LL, "00000080"},
      {TIntKind::Integer, 4294967296LL, "FFFFFFFF"},
      {TIntKind::Integer, INT64_MAX, "FFFFFFFF"},
      {TIntKind::SignedInteger16, -1, "FFFF"},
      {TIntKind::SignedInteger16, 40000, "FF7F"},
      {TIntKind::SignedInteger16, -40000, "0080"},
      {TIntKind::Integer16, -1, "0000"},
      {TIntKind::Integer16, 65535, "FFFF"},
      {TIntKind::Integer16, 70000, "FFFF"},
      {TIntKind::SignedInteger8, 200, "7F"},
      {TIntKind::SignedInteger8, -129, "80"},
      {TIntKind::SignedInteger8, -1, "FF"},
      {TIntKind::Byte, 200, "C8"},
      {TIntKind::Byte, 256, "FF"},
      {TIntKind::Byte, -1, "00"},
  };
  // Out-of-range values clamp instead of wrapping. 2147483648 into SignedInteger becomes
  // 0x7FFFFFFF, stored low byte first as FFFFFF7F. -5 into the unsigned Integer becomes 0.
  for (const auto& c : cases) {
    EXPECT_EQ(Encode(c.kind, c.value), c.hex) << static_cast<int>(c.kind) << " " << c.value;
  }
}

TEST(FieldCodec, ReadingAppliesEachKindsSignRule) {
  struct {
    TIntKind kind;
    std::string bytes;
    int64_t value;
  } cases[] = {
      {TIntKind::SignedInteger, std::string("\xFF\xFF\xFF\x7F", 4), 2147483647},
      {TIntKind::SignedInteger, std::string("\x00\x00\x00\x80", 4), -2147483648LL},
      {TIntKind::SignedInteger, std::string("\xFF\xFF\xFF\xFF", 4), -1},
      {TIntKind::Integer, std::string("\xFF\xFF\xFF\xFF", 4), 4294967295LL},
      {TIntKind::Integer, std::string("\x00\x00\x00\x80", 4), 2147483648LL},
      {TIntKind::SignedInteger16, std::string("\x00\x80", 2), -32768},
      {TIntKind::SignedInteger16, std::string("\xFF\x7F", 2), 32767},
      {TIntKind::Integer16, std::string("\x00\x80", 2), 32768},
      {TIntKind::SignedInteger8, std::string("\x7F", 1), 127},
      {TIntKind::SignedInteger8, std::string("\x80", 1), -128},
      {TIntKind::Byte, std::string("\x80", 1), 128},
      // A field cut short by the end of the buffer reads its missing bytes as 0.
      {TIntKind::Integer, std::string("\x01\x02", 2), 0x0201},
  };
  // With 80 in its top byte, SignedInteger reads 00000080 as -2147483648, while Integer reads the
  // same four bytes as 2147483648.
  for (const auto& c : cases) {
    EXPECT_EQ(Decode(c.kind, c.bytes), c.value) << Hex(c.bytes);
  }
}

TEST(FieldCodec, TextsArePaddedCutAndReadWithoutNuls) {
  TRecWriter w;
  w.Text("Al", 20);
  w.Text("ABCDEFGHIJKLMNOPQRSTUVWXY", 20);  // 25 characters
  w.Text("", 3);
  // Each text takes exactly its width, 20 + 20 + 3 = 43 bytes. Short texts are NUL-padded and long
  // ones are cut.
  ASSERT_EQ(w.Bytes().size(), 43u);
  EXPECT_EQ(w.Bytes().substr(0, 20), std::string("Al") + std::string(18, '\0'));
  EXPECT_EQ(w.Bytes().substr(20, 20), "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(w.Bytes().substr(40), std::string(3, '\0'));

  TRecReader r(w.Bytes());
  EXPECT_EQ(r.Text(20), "Al");
  EXPECT_EQ(r.Text(20), "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(r.Text(3), "");
  // The position counts the full field widths read, not the characters returned.
  EXPECT_EQ(r.Position(), 43u);

  // A NUL inside a field is dropped and what follows it kept.
  const std::string inner("ab\0cd\0", 6);
  TRecReader r2(inner);
  EXPECT_EQ(r2.Text(6), "abcd");
}

TEST(FieldCodec, FlagsWriteFFAndReadAnyNonZeroAsTrue) {
  TRecWriter w;
  w.Flag(true);
  w.Flag(false);
  // true is written as FF and false as 00.
  EXPECT_EQ(Hex(w.Bytes()), "FF00");
  const std::string bytes("\x01\x00\x80", 3);  // the reader keeps a reference
  TRecReader r(bytes);
  EXPECT_TRUE(r.Flag());
  EXPECT_FALSE(r.Flag());
  EXPECT_TRUE(r.Flag());
  // A read past the end yields false but still advances the position, here from 3 to 4.
  EXPECT_FALSE(r.Flag());  // past the end
  EXPECT_EQ(r.Position(), 4u);
}

TEST(FieldCodec, FieldsFollowEachOtherWithoutPadding) {
  TRecWriter w;
  w.Flag(true);
  w.Int(TIntKind::SignedInteger, -2);
  w.Text("x", 2);
  w.Int(TIntKind::Integer16, 0x0102);
  // FF is the flag, FEFFFFFF is -2 in four bytes, 7800 is x padded to two bytes, and 0201 is
  // 0x0102 stored low byte first.
  EXPECT_EQ(Hex(w.Bytes()),
            "FFFEFFFFFF7800"
            "0201");
  TRecReader r(w.Bytes());
  EXPECT_TRUE(r.Flag());
  EXPECT_EQ(r.Int(TIntKind::SignedInteger), -2);
  EXPECT_EQ(r.Text(2), "x");
  EXPECT_EQ(r.Int(TIntKind::Integer16), 0x0102);
}

}  // namespace
