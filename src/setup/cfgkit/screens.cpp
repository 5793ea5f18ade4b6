/*
 * Draws the set-up screens and reads the sysop's answers through the door's output and key input.
 * Say, SayLn and Title set colours and write text. The MenuRow variants lay out "[key] text value"
 * rows no wider than 79 columns. The Ask functions pair a prompt with ReadKey or the line editor.
 * AskChoice and the field editor both use kSelectionKeys, so a row's key is its position in that
 * string.
 */
#include "setup/cfgkit/screens.h"

#include <algorithm>

#include <vector>

#include "common/text.h"
#include "setup/doorkit/door.h"
#include "setup/doorkit/getstr.h"
#include "setup/doorkit/keys.h"

// Row keys in order. Q is left out, as Q is the Done key of the field editor.
const char kSelectionKeys[] = "123456789ABCDEFGHIJKLMNOPRSTUVWXYZ";

namespace {

// Width of the title bar, and the column (counted in the row's text) where a
// menu row's value starts.
constexpr size_t kTitleWidth = 79;
constexpr size_t kExtraColumn = 34;
// The widest row: one less than an 80-column window, so no row wraps.
constexpr size_t kRowWidth = 79;
// Longest answer to a number prompt: a sign and the digits of any 64-bit value
// the screens use, with room to spare.
constexpr int kNumberLen = 12;

}  // namespace

void Say(const std::string& text, int colour) {
  // A colour of -1 keeps the current colour.
  if (colour != -1) SetColour(colour);
  Out(text);
}

void SayLn(const std::string& text, int colour) {
  Say(text, colour);
  Out("\r\n");
}

void Title(const std::string& text) {
  SetColour(kColNormal);
  ClearScreen();
  std::string bar = " KELV 5.02 FP Setup - " + text;
  // The bar is padded to 79 columns so the title colour fills a whole line; a longer bar is
  // written as it is.
  if (bar.size() < kTitleWidth) bar.append(kTitleWidth - bar.size(), ' ');
  Say(bar, kColTitle);
  SetColour(kColNormal);
  Out("\r\n\r\n");
}

namespace {

void RowStart(const std::string& key, const std::string& text) {
  Say("  [", kColDim);
  Say(key, kColKey);
  Say("] ", kColDim);
  Say(text, kColNormal);
}

}  // namespace

void MenuRow(const std::string& key, const std::string& text) {
  RowStart(key, text);
  Out("\r\n");
}

void MenuRowOf(const std::vector<std::pair<std::string, std::string>>& choices) {
  for (size_t i = 0; i < choices.size(); ++i) {
    if (i > 0) Out(" ");
    RowStart(choices[i].first, choices[i].second);
  }
  Out("\r\n");
}

void MenuRow(const std::string& key, const std::string& text, const std::string& extra) {
  MenuRow(key, text, extra, kExtraColumn);
}

void MenuRow(const std::string& key, const std::string& text, const std::string& extra,
             size_t column) {
  RowStart(key, text);
  // Pads the text to the value column. A text already wider than the column gets no padding and
  // pushes the value right.
  if (text.size() < column) Out(std::string(column - text.size(), ' '));
  // A value wider than what is left of 80 columns ends in "..." (its edit
  // prompt shows it whole), so the row never wraps.
  const size_t used = 6 + std::max(text.size(), column);
  const size_t room = used < kRowWidth ? kRowWidth - used : 0;
  Say(extra.size() <= room ? extra : extra.substr(0, room > 3 ? room - 3 : 0) + "...", kColValue);
  Out("\r\n");
}

std::string ReadKey() {
  Flush();
  std::string key;
  while (key.empty()) key = GetKey(-1);
  // Single characters are upper-cased, so callers compare only with capitals such as "Y" or "Q".
  if (key.size() == 1) key[0] = UpperChar(key[0]);
  return key;
}

std::string KeyEcho(const std::string& key) {
  // Only printable ASCII is echoed; control keys and longer key codes echo nothing.
  if (key.size() == 1 && key[0] >= 32 && key[0] <= 126) return key;
  return std::string();
}

void Pause() {
  Out("\r\n");
  Say("  Press any key...", kColDim);
  ReadKey();
  SetColour(kColNormal);
}

bool AskYesNo(const std::string& question) {
  Say("  " + question + " (y/N) ", kColKey);
  // Any key but Y, Enter included, means No.
  bool yes = ReadKey() == "Y";
  SayLn(yes ? "Yes" : "No", kColNormal);
  return yes;
}

std::string AskText(const std::string& label, const std::string& current, int maxLen) {
  Say("  " + label + ": ", kColNormal);
  TGetStrOpts opts;
  opts.maxLen = maxLen;
  opts.initial = current;
  opts.colour = kColValue;
  std::string text = GetStr(opts);
  SetColour(kColNormal);
  return text;
}

bool AskNumber(const std::string& label, int64_t current, int64_t min, int64_t max,
               int64_t* result) {
  std::string range = " (" + std::to_string(min) + ".." + std::to_string(max) + ")";
  // The prompt shows the range, for example "Port (1..65535)", and the current value is the
  // editable start.
  std::string answer = Trim(AskText(label + range, std::to_string(current), kNumberLen));
  int64_t v = 0;
  // Unparsable text and values outside min..max both leave the result untouched. The message waits
  // for a key so it can be read.
  if (!TryParseInt64(answer, &v) || v < min || v > max) {
    SayLn("  Not a number in range - unchanged.", kColError);
    Pause();
    return false;
  }
  *result = v;
  return true;
}

namespace {

struct TOption {
  std::string value, description;
};

std::vector<TOption> ParseOptions(const std::string& options) {
  std::vector<TOption> list;
  if (options.empty()) return list;
  for (const std::string& item : SplitAt(options, '|')) {
    // Split at the first '=', so a description may itself contain '='. An item without one gets an
    // empty description.
    size_t eq = item.find('=');
    if (eq == std::string::npos) {
      list.push_back({item, std::string()});
    } else {
      list.push_back({item.substr(0, eq), item.substr(eq + 1)});
    }
  }
  // Options beyond the number of selection keys are dropped, since no key could pick them.
  if (list.size() > static_cast<size_t>(kSelectionKeyCount)) list.resize(kSelectionKeyCount);
  return list;
}

}  // namespace

bool AskChoice(const std::string& label, const std::string& options, std::string& value) {
  std::vector<TOption> list = ParseOptions(options);
  // The descriptions share one column, as far right as the usual one but
  // left enough for the longest to fit 80 columns.
  size_t widestValue = 0, widestText = 0;
  for (const TOption& o : list) {
    widestValue = std::max(widestValue, o.value.size());
    widestText = std::max(widestText, o.description.size());
  }
  size_t column = kExtraColumn;
  // For example, descriptions up to 39 characters keep column 34 (6+34+39=79). A 50-character one
  // moves the column to 23, unless the widest value plus two needs more.
  if (6 + column + widestText > kRowWidth)
    column = std::max(widestValue + 2, kRowWidth > 6 + widestText ? kRowWidth - 6 - widestText : 0);
  for (size_t i = 0; i < list.size(); ++i) {
    MenuRow(std::string(1, kSelectionKeys[i]), list[i].value, list[i].description, column);
  }
  Out("\r\n");
  Say("  " + label + " (Enter = keep " + value + "): ", kColNormal);
  std::string key = ReadKey();
  SayLn(KeyEcho(key));
  // Enter, or any key not on the list, keeps the value and returns false.
  for (size_t i = 0; i < list.size(); ++i) {
    if (key.size() == 1 && key[0] == kSelectionKeys[i]) {
      value = list[i].value;
      return true;
    }
  }
  return false;
}

std::string StripColours(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '`') {
      out.push_back(text[i]);
      continue;
    }
    // A backtick at the very end is dropped.
    if (i + 1 >= text.size()) break;
    char code = text[i + 1];
    // A backtick and the character after it are dropped, and after B or r one more: "`7Text" and
    // "`r0Text" both become "Text".
    i += (code == 'B' || code == 'r') ? 2 : 1;
  }
  return out;
}
