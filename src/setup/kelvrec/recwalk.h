// Each record type lists its fields once, in file order, in a template
// Walk(coder, record); these two coders run that list in either direction,
// so a record's encoder and decoder cannot disagree on its layout.
#pragma once
#include <string>

#include "setup/kelvrec/fieldcodec.h"

struct TEncodeWalk {
  TRecWriter w;
  void Int(TIntKind k, int64_t v) { w.Int(k, v); }
  void Text(const std::string& s, size_t width) { w.Text(s, width); }
  void Flag(bool b) { w.Flag(b); }
};

struct TDecodeWalk {
  TRecReader r;
  explicit TDecodeWalk(const std::string& bytes) : r(bytes) {}
  void Int(TIntKind k, int64_t& v) { v = r.Int(k); }
  void Text(std::string& s, size_t width) { s = r.Text(width); }
  void Flag(bool& b) { b = r.Flag(); }
};

constexpr TIntKind I32 = TIntKind::SignedInteger;
constexpr TIntKind U32 = TIntKind::Integer;
constexpr TIntKind I16 = TIntKind::SignedInteger16;
constexpr TIntKind I8 = TIntKind::SignedInteger8;
