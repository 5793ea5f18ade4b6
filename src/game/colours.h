// The game's colour codes. Game texts (our own and the sysop's table names)
// pick colours with a back-quote and one character:
//
//   `1 .. `9   PC colours 1..9      `0  10 (light green)   `!  11 (light cyan)
//   `@  12 (light red)   `#  13 (light magenta)   `$  14 (yellow)   `%  15 (white)
//
// Any other character after a back-quote selects nothing; the pair is still
// taken out of what is shown. On an ANSI terminal a code becomes an SGR
// sequence, on a plain one it is dropped.
#pragma once
#include <string>

// PC colour attribute 0..15 (foreground only) as an ANSI SGR sequence.
std::string AnsiColour(int attr);
// The text with every colour code turned into ANSI (ansi) or removed.
std::string RenderColourCodes(const std::string& text, bool ansi);
std::string StripColourCodes(const std::string& text);
// Columns the text takes on screen (codes take none).
size_t VisibleLength(const std::string& text);
// The text followed by blanks up to `width` visible columns, cut (codes kept
// out of the count) when it is wider.
std::string PadVisible(const std::string& text, size_t width);
