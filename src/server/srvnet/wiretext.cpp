/*
 * Turns bytes into printable text and back, using a percent escape with two upper-case hexadecimal
 * digits. WireEncode and WireLines share Append, so both escape alike, and WireDecode reverses
 * either.
 */
#include "server/srvnet/wiretext.h"

namespace {

const char kHex[] = "0123456789ABCDEF";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Escapes control bytes, 127 and above, and '%' itself; for example 0x1B becomes "%1B".
void Append(std::string* out, unsigned char b) {
  if (b >= 32 && b < 127 && b != '%') {
    out->push_back(static_cast<char>(b));
  } else {
    out->push_back('%');
    out->push_back(kHex[b >> 4]);
    out->push_back(kHex[b & 15]);
  }
}

}  // namespace

std::string WireEncode(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (char c : bytes) Append(&out, static_cast<unsigned char>(c));
  return out;
}

bool WireDecode(const std::string& text, std::string* bytes) {
  bytes->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      bytes->push_back(text[i]);
      continue;
    }
    // A '%' with fewer than two characters after it gets -1 here, so "A%4" fails.
    const int hi = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
    const int lo = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
    if (hi < 0 || lo < 0) return false;
    bytes->push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return true;
}

std::vector<std::string> WireLines(const std::string& bytes, size_t longest) {
  std::vector<std::string> lines;
  // Three is the smallest length that still holds one escape.
  if (longest < 3) longest = 3;
  std::string line;
  for (char c : bytes) {
    // Room for a three-character escape is kept even before a plain byte, so lines may end a
    // little short.
    if (line.size() + 3 > longest) {
      lines.push_back(line);
      line.clear();
    }
    Append(&line, static_cast<unsigned char>(c));
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}
