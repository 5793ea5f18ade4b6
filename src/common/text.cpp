/*
 * Implements the shared text helpers on raw bytes: only the 26 ASCII letters change case, and
 * blanks are bytes 0..32. UpperAscii, SameText and StartsWithNoCase map case through UpperChar;
 * StrToIntDef narrows TryParseInt, which narrows TryParseInt64. Format gathers its arguments for
 * FormatV, which tries a stack buffer before a heap string. DecodeTextFile picks its decoding by
 * byte order mark, converting UTF-16 through the local decoder and UTF-8 encoder.
 */
#include "common/text.h"

#include <cstdio>
#include <limits>

std::string UpperAscii(std::string s) {
  for (char& c : s) c = UpperChar(c);
  return s;
}

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return s;
}

char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperChar(a[i]) != UpperChar(b[i])) return false;
  return true;
}

bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
  // A case-blind prefix test: "Hello" with prefix "HE" compares "He" to "HE" and is true; a prefix
  // longer than s fails before substr runs.
  return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string Trim(const std::string& s) { return TrimLeft(TrimRight(s)); }

std::string TrimLeft(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return s.substr(i);
}

std::string TrimRight(const std::string& s) {
  size_t n = s.size();
  while (n > 0 && IsBlank(s[n - 1])) --n;
  return s.substr(0, n);
}

std::vector<std::string> SplitAt(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t pos = s.find(sep, start);
    // The tail after the last separator is always pushed, so "a,,b" gives "a", "", "b"; "a," ends
    // with an empty piece; and an empty string gives one empty piece.
    if (pos == std::string::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, pos - start));
    start = pos + 1;
  }
}

bool TryParseInt64(const std::string& s, int64_t* out) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
    negative = s[i] == '-';
    ++i;
  }
  if (i == s.size()) return false;
  // Accumulated as a negative number so that the minimum value fits.
  const int64_t kMin = std::numeric_limits<int64_t>::min();
  int64_t value = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c < '0' || c > '9') return false;
    int digit = c - '0';
    // Rejects before value * 10 - digit would pass the minimum: with value -922337203685477580,
    // digit 8 reaches exactly the minimum, while digit 9 fails because (kMin + 9) / 10 truncates
    // to -922337203685477579.
    if (value < (kMin + digit) / 10) return false;
    value = value * 10 - digit;
  }
  if (!negative) {
    // Without a minus the magnitude must still fit as a positive value, so "9223372036854775808"
    // is rejected here.
    if (value == kMin) return false;
    value = -value;
  }
  if (out) *out = value;
  return true;
}

bool TryParseInt(const std::string& s, int32_t* out) {
  int64_t v = 0;
  if (!TryParseInt64(s, &v)) return false;
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    return false;
  if (out) *out = static_cast<int32_t>(v);
  return true;
}

int32_t StrToIntDef(const std::string& s, int32_t def) {
  int32_t v = 0;
  return TryParseInt(s, &v) ? v : def;
}

std::string Format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = FormatV(fmt, ap);
  va_end(ap);
  return s;
}

std::string FormatV(const char* fmt, va_list ap) {
  char small[256];
  va_list copy;
  // A va_list can be walked only once, so each vsnprintf pass gets its own copy and ap stays
  // intact for the second pass.
  va_copy(copy, ap);
  int n = std::vsnprintf(small, sizeof(small), fmt, copy);
  va_end(copy);
  if (n < 0) return std::string();
  // n is the length without the terminating NUL, so the text fits when n is at most 255.
  if (static_cast<size_t>(n) < sizeof(small)) return std::string(small, static_cast<size_t>(n));
  // One extra byte for the NUL that vsnprintf writes, dropped again by the resize.
  std::string big(static_cast<size_t>(n) + 1, '\0');
  va_copy(copy, ap);
  std::vsnprintf(&big[0], big.size(), fmt, copy);
  va_end(copy);
  big.resize(static_cast<size_t>(n));
  return big;
}

namespace {

std::string Hex(const void* data, size_t len, const char* digits) {
  const auto* p = static_cast<const unsigned char*>(data);
  std::string s;
  s.reserve(len * 2);
  for (size_t i = 0; i < len; ++i) {
    s.push_back(digits[p[i] >> 4]);
    s.push_back(digits[p[i] & 15]);
  }
  return s;
}

}  // namespace

std::string HexUpper(const void* data, size_t len) { return Hex(data, len, "0123456789ABCDEF"); }

std::string HexLower(const void* data, size_t len) { return Hex(data, len, "0123456789abcdef"); }

bool ConstantTimeEquals(const std::string& a, const std::string& b) {
  // Every byte of the longer text is visited whatever the contents; only the
  // lengths, which are not secret, shape the time taken.
  const size_t n = a.size() > b.size() ? a.size() : b.size();
  volatile unsigned char diff = a.size() == b.size() ? 0 : 1;
  for (size_t i = 0; i < n; ++i) {
    // Bytes past the shorter text count as 0, so "ab" and "ab" followed by a NUL agree in the loop
    // and differ only because diff started at 1.
    unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff = static_cast<unsigned char>(diff | (x ^ y));
  }
  return diff == 0;
}

std::vector<std::string> SplitLines(const std::string& content) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < content.size()) {
    size_t lf = content.find('\n', start);
    size_t end = lf == std::string::npos ? content.size() : lf;
    size_t len = end - start;
    // Only a CR directly before the LF is dropped: "a\r\nb" gives "a" and "b", "x\n" gives one
    // line, and empty content gives none.
    if (lf != std::string::npos && len > 0 && content[end - 1] == '\r') --len;
    lines.push_back(content.substr(start, len));
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
  return lines;
}

std::string TabLine(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += '\t';
    line += fields[i];
  }
  return line + "\r\n";
}

namespace {

// Encodes a code point in 1 to 4 bytes chosen by its range: U+00E9 becomes C3 A9.
void AppendUtf8(uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool Utf16ToUtf8(const std::string& bytes, size_t from, bool bigEndian, std::string* out) {
  // The bytes after the mark must form whole 16-bit units.
  if ((bytes.size() - from) % 2 != 0) return false;
  auto unit = [&](size_t i) -> uint32_t {
    unsigned char a = static_cast<unsigned char>(bytes[i]);
    unsigned char b = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? (static_cast<uint32_t>(a) << 8 | b) : (static_cast<uint32_t>(b) << 8 | a);
  };
  out->clear();
  for (size_t i = from; i < bytes.size(); i += 2) {
    uint32_t cp = unit(i);
    // A high surrogate followed by a low one joins into one code point: D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 3 < bytes.size()) {
      uint32_t low = unit(i + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    AppendUtf8(cp, out);
  }
  return true;
}

}  // namespace

bool DecodeTextFile(const std::string& bytes, std::string* text, TTextEncoding* encoding) {
  TTextEncoding enc = TTextEncoding::Plain;
  std::string out;
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    enc = TTextEncoding::Utf8Bom;
    out = bytes.substr(3);
  } else if (bytes.compare(0, 2, "\xFF\xFE") == 0) {
    enc = TTextEncoding::Utf16LE;
    if (!Utf16ToUtf8(bytes, 2, false, &out)) return false;
  } else if (bytes.compare(0, 2, "\xFE\xFF") == 0) {
    enc = TTextEncoding::Utf16BE;
    if (!Utf16ToUtf8(bytes, 2, true, &out)) return false;
  } else {
    out = bytes;
  }
  // This also rejects UTF-16 saved without a mark, whose ASCII characters carry zero bytes.
  if (out.find('\0') != std::string::npos) return false;
  if (text) text->swap(out);
  if (encoding) *encoding = enc;
  return true;
}

std::vector<std::string> SplitTextLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    // CR LF is one line end, and a lone CR or LF is one each, so "a\r\rb" gives "a", "", "b"; a
    // final end adds no empty line.
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return lines;
}
