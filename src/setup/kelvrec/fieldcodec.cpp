/*
 * Encodes and decodes record fields. TRecWriter clamps each integer to its kind's range and
 * appends it as that kind's width of little-endian bytes, cuts or NUL-pads texts, and writes flags
 * as one byte. TRecReader walks the same fields, advancing its position by each field's width and
 * reading bytes past the end as zero. Nothing in the bytes marks where a field starts, so fields
 * must be read in exactly the order and widths they were written.
 */
#include "setup/kelvrec/fieldcodec.h"

#include <algorithm>

namespace {

struct TRange {
  int64_t lo, hi;
};

// Byte breaks out of the switch and shares the final return with any value outside the listed
// kinds.
TRange KindRange(TIntKind kind) {
  switch (kind) {
    case TIntKind::SignedInteger:
      return {-2147483648LL, 2147483647LL};
    case TIntKind::Integer:
      return {0, 4294967295LL};
    case TIntKind::SignedInteger16:
      return {-32768, 32767};
    case TIntKind::Integer16:
      return {0, 65535};
    case TIntKind::SignedInteger8:
      return {-128, 127};
    case TIntKind::Byte:
      break;
  }
  return {0, 255};
}

bool IsSigned(TIntKind kind) {
  return kind == TIntKind::SignedInteger || kind == TIntKind::SignedInteger16 ||
         kind == TIntKind::SignedInteger8;
}

}  // namespace

TIntKind IntKindByName(const std::string& name) {
  if (name == "SignedInteger") return TIntKind::SignedInteger;
  if (name == "Integer") return TIntKind::Integer;
  if (name == "SignedInteger16") return TIntKind::SignedInteger16;
  if (name == "Integer16") return TIntKind::Integer16;
  if (name == "SignedInteger8") return TIntKind::SignedInteger8;
  return TIntKind::Byte;
}

size_t IntKindWidth(TIntKind kind) {
  switch (kind) {
    case TIntKind::SignedInteger:
    case TIntKind::Integer:
      return 4;
    case TIntKind::SignedInteger16:
    case TIntKind::Integer16:
      return 2;
    case TIntKind::SignedInteger8:
    case TIntKind::Byte:
      break;
  }
  return 1;
}

void TRecWriter::Int(TIntKind kind, int64_t value) {
  const TRange r = KindRange(kind);
  // Two's complement of the clamped value; the low bytes are the same for
  // signed and unsigned kinds.
  uint64_t bits = static_cast<uint64_t>(std::min(std::max(value, r.lo), r.hi));
  // Example: SignedInteger16 with -1 keeps -1, whose low bytes give FF FF; Integer16 with 70000
  // clamps to 65535, also FF FF.
  for (size_t i = 0; i < IntKindWidth(kind); ++i) {
    bytes_.push_back(static_cast<char>(bits & 0xFF));
    bits >>= 8;
  }
}

void TRecWriter::Text(const std::string& text, size_t width) {
  const size_t n = std::min(text.size(), width);
  bytes_.append(text, 0, n);
  bytes_.append(width - n, '\0');
}

void TRecWriter::Flag(bool value) { bytes_.push_back(value ? '\xFF' : '\0'); }

unsigned char TRecReader::At(size_t i) const {
  return i < bytes_.size() ? static_cast<unsigned char>(bytes_[i]) : 0;
}

int64_t TRecReader::Int(TIntKind kind) {
  const size_t width = IntKindWidth(kind);
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i) value |= static_cast<uint64_t>(At(pos_ + i)) << (8 * i);
  pos_ += width;
  int64_t v = static_cast<int64_t>(value);
  const int64_t span = int64_t(1) << (8 * width);
  // Sign rule: for SignedInteger16 the bytes FF FF give 65535, which is at least 32768, so it
  // becomes 65535 - 65536 = -1.
  if (IsSigned(kind) && v >= span / 2) v -= span;
  return v;
}

std::string TRecReader::Text(size_t width) {
  std::string out;
  for (size_t i = 0; i < width; ++i) {
    unsigned char c = At(pos_ + i);
    // NUL bytes anywhere in the field are dropped, not only trailing ones.
    if (c != 0) out.push_back(static_cast<char>(c));
  }
  pos_ += width;
  return out;
}

bool TRecReader::Flag() { return At(pos_++) != 0; }
