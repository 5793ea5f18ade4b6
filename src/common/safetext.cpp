#include "common/safetext.h"

namespace {

// Length of the well-formed UTF-8 sequence at text[at] and its code point;
// 0 when the bytes there are not one (overlong forms, surrogates, values
// past U+10FFFF, a cut-off sequence and stray continuation bytes included).
size_t DecodeAt(const std::string& text, size_t at, uint32_t* cp) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t len;
  uint32_t value;
  uint32_t least;
  if (lead < 0x80) {
    *cp = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2, value = lead & 0x1Fu, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3, value = lead & 0x0Fu, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4, value = lead & 0x07u, least = 0x10000;
  } else {
    return 0;
  }
  if (at + len > text.size()) return 0;
  for (size_t i = 1; i < len; ++i) {
    const unsigned char c = byte(at + i);
    if ((c & 0xC0) != 0x80) return 0;
    value = (value << 6) | (c & 0x3Fu);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *cp = value;
  return len;
}

}  // namespace

bool IsControlCodePoint(uint32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;
  if (cp == 0x061C || cp == 0x200E || cp == 0x200F) return true;
  if (cp >= 0x2028 && cp <= 0x202E) return true;  // separators, embeddings, overrides
  return cp >= 0x2066 && cp <= 0x2069;            // isolates
}

std::string SafeText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    uint32_t cp = 0;
    const size_t len = DecodeAt(text, at, &cp);
    if (len == 0) {
      out += '?';
      ++at;
    } else {
      if (IsControlCodePoint(cp))
        out += '?';
      else
        out.append(text, at, len);
      at += len;
    }
  }
  return out;
}

std::string SafeTextCut(const std::string& text, size_t longest) {
  std::string safe = SafeText(text);
  if (safe.size() <= longest) return safe;
  static const std::string kMore = "...";
  if (longest < kMore.size()) return kMore.substr(0, longest);
  size_t end = longest - kMore.size();
  // Back up over continuation bytes so no character is split.
  while (end > 0 && (static_cast<unsigned char>(safe[end]) & 0xC0) == 0x80) --end;
  return safe.substr(0, end) + kMore;
}
