// Bytes as text for a line protocol (the admin port's node channels): every
// byte outside printable ASCII, and '%' itself, travels as '%' and two
// upper-case hexadecimal digits, so a line never holds a line end, and
// escape sequences and CP437 bytes arrive exactly.
#pragma once
#include <string>
#include <vector>

std::string WireEncode(const std::string& bytes);
// False (and *bytes as far as it got) when the text holds a '%' that is not
// followed by two hexadecimal digits.
bool WireDecode(const std::string& text, std::string* bytes);
// Encodes bytes as lines of at most `longest` characters each, never
// splitting one escape.
std::vector<std::string> WireLines(const std::string& bytes, size_t longest = 1024);
