/*
 * Turns back-quote colour codes into ANSI SGR sequences or removes them, and measures and pads
 * text by its visible columns; stripping, measuring and padding all follow the same two-character
 * code rule.
 */
#include "game/colours.h"

namespace {

// The colour a code character selects; -1 for none.
int CodeColour(char c) {
  if (c >= '1' && c <= '9') return c - '0';
  switch (c) {
    case '0':
      return 10;
    case '!':
      return 11;
    case '@':
      return 12;
    case '#':
      return 13;
    case '$':
      return 14;
    case '%':
      return 15;
    default:
      return -1;
  }
}

}  // namespace

std::string AnsiColour(int attr) {
  // PC colour order is blue-green-red; ANSI's is red-green-blue.
  static const char kAnsiOf[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
  // Only the low four bits count, so 20 gives the same colour as 4; 8..15 add the bold part and
  // index the table with attr & 7.
  attr &= 15;
  std::string seq = "\x1b[0;";
  if (attr >= 8) seq += "1;";
  seq += '3';
  seq += kAnsiOf[attr & 7];
  seq += 'm';
  return seq;
}

std::string RenderColourCodes(const std::string& text, bool ansi) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '`') {
      out += text[i];
      continue;
    }
    // A back-quote as the last character is dropped with nothing after it.
    if (i + 1 >= text.size()) break;
    const int colour = CodeColour(text[++i]);
    if (ansi && colour >= 0) out += AnsiColour(colour);
  }
  return out;
}

std::string StripColourCodes(const std::string& text) { return RenderColourCodes(text, false); }

size_t VisibleLength(const std::string& text) { return StripColourCodes(text).size(); }

std::string PadVisible(const std::string& text, size_t width) {
  std::string out;
  size_t shown = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '`') {
      // Each code pair is copied whatever its second character, and none adds to the count; a
      // trailing lone back-quote is dropped.
      if (i + 1 < text.size()) out += text.substr(i, 2);
      ++i;
      continue;
    }
    if (shown == width) continue;  // cut, but the colours after still apply
    out += text[i];
    ++shown;
  }
  // shown never exceeds width, so the subtraction cannot wrap: PadVisible("`@Hi", 4) gives "`@Hi"
  // and two blanks.
  return out + std::string(width - shown, ' ');
}
