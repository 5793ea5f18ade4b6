// Code page 437, the PC character set in which game texts and screens are
// written: the character each byte stands for, the same on every system.
#pragma once
#include <string>

namespace plat {

// The Unicode character of a CP437 byte; bytes below 0x80 are ASCII.
char16_t Cp437Char(unsigned char b);
// The CP437 byte of a character; -1 when the code page has none.
int Cp437Byte(char16_t ch);
// CP437 text as UTF-8: every byte from 0x80 up becomes its character. Bytes
// below 0x80 stay as they are, so control bytes keep their meaning (CR, LF,
// ESC) rather than becoming the PC's picture glyphs.
std::string Cp437ToUtf8(const std::string& bytes);

}  // namespace plat
