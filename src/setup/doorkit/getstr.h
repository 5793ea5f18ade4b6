// The single-line editor.
#pragma once
#include <cstdint>
#include <string>

struct TGetStrOpts {
  int32_t maxLen = 80;      // longest text accepted
  std::string initial;      // text the editor starts with
  bool digitsOnly = false;  // only digits, and "-" as the first character
  bool showField = false;   // first draw maxLen blanks and go back to their start
  bool highlight = true;    // initial text in reverse colours; the first edit replaces it
  bool newLine = true;      // CR LF when the line is finished
  bool upperCase = false;   // typed letters to upper case
  int32_t colour = -1;      // attribute for the text; -1 keeps the current one
  int32_t timeout = -1;     // ms to wait for each key; -1 without limit
};

// Edits one line on the screen at the cursor and returns its text: at Enter,
// or at a key's time-out when opts.timeout >= 0. Raises EHangup.
std::string GetStr(const TGetStrOpts& opts);
