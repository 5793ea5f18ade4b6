// Keys from the input bytes: plain characters, Enter, Escape and the names of
// the cursor and editing keys that terminals send as escape sequences.
#pragma once
#include <string>

// How long the rest of an escape sequence may take to arrive after its ESC
// (and after each of its bytes) before the ESC counts as the Escape key.
constexpr int kEscSequenceWaitMs = 100;

// The next key: empty at the time-out (negative: none), a single character,
// "\r" for Enter (CR, CR LF, CR NUL and a lone LF alike), "\033" for a lone
// Escape, or one of "KEY_UP", "KEY_DOWN", "KEY_RIGHT", "KEY_LEFT", "KEY_HOME",
// "KEY_END", "KEY_DEL", "KEY_INS", "KEY_PGUP", "KEY_PGDN", "KEY_UNKNOWN".
// Raises EHangup.
std::string GetKey(int timeoutMs);
