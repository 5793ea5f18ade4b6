// The caller-text cleaner: whatever the bytes, what comes out holds no
// control of any kind (C0, DEL, C1 raw or encoded, direction controls), is
// well-formed UTF-8, is not longer than what went in, is left as it is by a
// second cleaning, and keeps clean input unchanged. The UTF-8 reading here is
// written apart from the cleaner's (the well-formed byte table of the Unicode
// standard), so the two cannot share a mistake.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/safetext.h"
#include "fuzzcheck.h"

namespace {

// Code points of `s` if it is well-formed UTF-8; false otherwise.
bool ReadUtf8(const std::string& s, std::u32string* out) {
  out->clear();
  size_t i = 0;
  const auto at = [&](size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(s[k])); };
  while (i < s.size()) {
    unsigned b0 = at(i);
    if (b0 <= 0x7F) {
      out->push_back(b0);
      ++i;
      continue;
    }
    unsigned lo = 0x80, hi = 0xBF;
    size_t n;
    if (b0 >= 0xC2 && b0 <= 0xDF)
      n = 2;
    else if (b0 == 0xE0)
      n = 3, lo = 0xA0;
    else if (b0 >= 0xE1 && b0 <= 0xEC)
      n = 3;
    else if (b0 == 0xED)
      n = 3, hi = 0x9F;
    else if (b0 >= 0xEE && b0 <= 0xEF)
      n = 3;
    else if (b0 == 0xF0)
      n = 4, lo = 0x90;
    else if (b0 >= 0xF1 && b0 <= 0xF3)
      n = 4;
    else if (b0 == 0xF4)
      n = 4, hi = 0x8F;
    else
      return false;
    if (i + n > s.size()) return false;
    if (at(i + 1) < lo || at(i + 1) > hi) return false;
    for (size_t k = 2; k < n; ++k)
      if (at(i + k) < 0x80 || at(i + k) > 0xBF) return false;
    char32_t cp = b0 & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (at(i + k) & 0x3F);
    out->push_back(cp);
    i += n;
  }
  return true;
}

bool Forbidden(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x61C || cp == 0x200E || cp == 0x200F ||
         (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in(reinterpret_cast<const char*>(data), size);
  const std::string out = SafeText(in);
  std::u32string cps;
  FUZZ_CHECK(ReadUtf8(out, &cps), FuzzShow(in) + " -> " + FuzzShow(out));
  for (char32_t cp : cps) FUZZ_CHECK(!Forbidden(cp), FuzzShow(in) + " -> " + FuzzShow(out));
  FUZZ_CHECK(out.size() <= in.size(), FuzzShow(in));
  FUZZ_CHECK(SafeText(out) == out, FuzzShow(out));

  std::u32string inCps;
  bool clean = ReadUtf8(in, &inCps);
  for (char32_t cp : inCps) clean = clean && !Forbidden(cp);
  if (clean) FUZZ_CHECK(out == in, FuzzShow(in) + " -> " + FuzzShow(out));

  // The cut form obeys its bound, is as clean, and starts like the whole.
  const size_t longest = size > 0 ? data[0] % 64 : 0;
  const std::string cut = SafeTextCut(in, longest);
  FUZZ_CHECK(cut.size() <= longest, FuzzShow(in));
  FUZZ_CHECK(ReadUtf8(cut, &cps), FuzzShow(cut));
  for (char32_t cp : cps) FUZZ_CHECK(!Forbidden(cp), FuzzShow(cut));
  if (out.size() <= longest) {
    FUZZ_CHECK(cut == out, FuzzShow(in));
  } else {
    const std::string body = cut.size() >= 3 ? cut.substr(0, cut.size() - 3) : std::string();
    FUZZ_CHECK(out.compare(0, body.size(), body) == 0, FuzzShow(in) + " -> " + FuzzShow(cut));
  }
  return 0;
}
