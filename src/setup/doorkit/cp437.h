// Code page 437 to UTF-8, for terminals that show UTF-8.
#pragma once
#include <string>

// The Unicode code point that a CP437 byte stands for. Bytes below 0x80 are
// taken as ASCII: control bytes keep their control meaning (CR, LF, ESC,
// backspace) rather than the PC's picture glyphs, so escape sequences and
// line ends pass through unchanged.
unsigned Cp437CodePoint(unsigned char b);

// Every byte from 0x80 up becomes the UTF-8 form of its character.
std::string Cp437ToUtf8(const std::string& bytes);
