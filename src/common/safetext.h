// Making text that came from a caller safe to show: in the log file, on the
// operator's console, in an admin connection's line protocol. A caller's
// bytes may carry terminal controls (ESC, the 8-bit CSI 0x9B and its UTF-8
// form C2 9B) or Unicode direction overrides (U+202E) that would rewrite or
// reorder what the operator reads.
#pragma once
#include <cstdint>
#include <string>

// The text with every control replaced by '?': the C0 controls and DEL, the
// C1 controls (U+0080..U+009F) whether sent as raw bytes or as UTF-8, and the
// bidirectional controls (U+061C, U+200E, U+200F, U+202A..U+202E,
// U+2066..U+2069) and the line and paragraph separators (U+2028, U+2029).
// Well-formed UTF-8 for any other character is kept; every byte that is not
// part of well-formed UTF-8 becomes '?', so the result is always valid UTF-8.
std::string SafeText(const std::string& text);

// The same, cut to at most `longest` bytes (never inside a character); a cut
// text ends in "...", within the bound.
std::string SafeTextCut(const std::string& text, size_t longest);

// Whether SafeText replaces this code point.
bool IsControlCodePoint(uint32_t cp);
