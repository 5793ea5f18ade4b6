// The field encoding shared with the game program: a record is its fields
// appended one after the other with no padding, no length prefixes and no
// alignment; integers little-endian.
//
// Every integer is a 64-bit signed value in memory and has an on-disk kind.
// Writing saturates a value to its kind's range (never an error); reading
// applies the kind's sign rule. Texts are cut or NUL-padded to their width;
// reading a text keeps every non-NUL byte of the field in order. Flags are
// one byte, 0xFF for true, and any non-zero byte reads as true.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

enum class TIntKind {
  SignedInteger,    // 4 bytes, two's complement
  Integer,          // 4 bytes, unsigned
  SignedInteger16,  // 2 bytes, two's complement
  Integer16,        // 2 bytes, unsigned
  SignedInteger8,   // 1 byte, two's complement
  Byte,             // 1 byte, unsigned
};

// The kind a literal kind name stands for: "SignedInteger", "Integer",
// "SignedInteger16", "Integer16", "SignedInteger8"; any other name is Byte.
TIntKind IntKindByName(const std::string& name);
size_t IntKindWidth(TIntKind kind);

// Builds a record's bytes field by field.
class TRecWriter {
 public:
  void Int(TIntKind kind, int64_t value);
  void Text(const std::string& text, size_t width);
  void Flag(bool value);
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Walks a record's bytes field by field. Fields past the end of the bytes
// read as zero bytes (so a short buffer decodes to zeros, not garbage). The
// reader keeps its own copy of the bytes (a record is small), so a temporary
// may be passed in.
class TRecReader {
 public:
  explicit TRecReader(std::string bytes) : bytes_(std::move(bytes)) {}
  int64_t Int(TIntKind kind);
  std::string Text(size_t width);
  bool Flag();
  size_t Position() const { return pos_; }  // bytes consumed so far

 private:
  unsigned char At(size_t i) const;
  std::string bytes_;
  size_t pos_ = 0;
};
