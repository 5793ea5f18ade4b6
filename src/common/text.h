// Text helpers shared by both programs: ASCII case rules, trimming, numbers,
// printf-style formatting, hex, and comparisons that take the same time
// whatever the input.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/printfcheck.h"

std::string UpperAscii(std::string s);
std::string LowerAscii(std::string s);
char UpperChar(char c);
// Equal ignoring the case of the 26 ASCII letters; other bytes must match.
bool SameText(const std::string& a, const std::string& b);
bool StartsWithNoCase(const std::string& s, const std::string& prefix);

// Blanks are space and the control characters (bytes 0..32).
bool IsBlank(char c);
std::string Trim(const std::string& s);
std::string TrimLeft(const std::string& s);
std::string TrimRight(const std::string& s);

// Splits at every `sep`; keeps empty pieces.
std::vector<std::string> SplitAt(const std::string& s, char sep);
// One line of a tab-separated data file: the fields joined by TABs, ended by
// CR LF. Every byte of a field is kept, a NUL too.
std::string TabLine(const std::vector<std::string>& fields);

// Whole decimal integer with optional sign and no other characters (blanks
// around it are not allowed); false for overflow of the 32-bit range.
bool TryParseInt(const std::string& s, int32_t* out);
int32_t StrToIntDef(const std::string& s, int32_t def);
bool TryParseInt64(const std::string& s, int64_t* out);

std::string Format(const char* fmt, ...) KELV_PRINTF(1, 2);
std::string FormatV(const char* fmt, va_list ap);

std::string HexUpper(const void* data, size_t len);
std::string HexLower(const void* data, size_t len);

// Compares without stopping at the first differing byte.
bool ConstantTimeEquals(const std::string& a, const std::string& b);

// Lines of a text file's content: split at LF, a CR before it dropped; a
// final line without LF counts too.
std::vector<std::string> SplitLines(const std::string& content);

// How a text file's bytes were stored, as DecodeTextFile found them.
enum class TTextEncoding { Plain, Utf8Bom, Utf16LE, Utf16BE };

// The text of a file as this program reads it: a UTF-8 byte order mark is
// dropped; UTF-16 with a byte order mark (as Notepad may save) becomes UTF-8.
// False when the bytes are not text: a NUL byte left after decoding, or
// UTF-16 of an odd length.
bool DecodeTextFile(const std::string& bytes, std::string* text, TTextEncoding* encoding);

// Lines of text whatever its line ends: CR LF, LF and a lone CR each end a
// line; a final line without an end counts too.
std::vector<std::string> SplitTextLines(const std::string& text);
