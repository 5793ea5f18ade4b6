// The set-up program's screen building blocks: title bar, menu rows, one-key
// answers, prompts and the pause. Everything goes through the door kit.
//
// PC colours used throughout: 7 normal text, 8 dim (brackets, help, status),
// 10 success, 11 values and answers, 12 errors, 14 keys and questions, 31 the
// title bar (bright white on blue).
#pragma once
#include <cstdint>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

constexpr int kColNormal = 7;
constexpr int kColDim = 8;
constexpr int kColSuccess = 10;
constexpr int kColValue = 11;
constexpr int kColError = 12;
constexpr int kColKey = 14;
constexpr int kColTitle = 31;

// One key per row or option, in this order. Q is not among them: Q always
// means Done or Back.
extern const char kSelectionKeys[];  // "123456789ABCDEFGHIJKLMNOPRSTUVWXYZ"
constexpr int kSelectionKeyCount = 34;

// Sets the colour (unless -1) and writes the text; SayLn ends the line.
void Say(const std::string& text, int colour = -1);
void SayLn(const std::string& text = std::string(), int colour = -1);

// Clears the screen and draws the bar " KELV 5.02 FP Setup - <text>" (79
// columns) and one empty line.
void Title(const std::string& text);
// "  [K] text"; the second form puts `extra` (a value) at column 34 of the text.
void MenuRow(const std::string& key, const std::string& text);
void MenuRow(const std::string& key, const std::string& text, const std::string& extra);
// The same with `extra` starting `column` characters after the key bracket.
void MenuRow(const std::string& key, const std::string& text, const std::string& extra,
             size_t column);

// Several "[K] text" choices on one row, for screens whose list leaves too
// few of 25 rows for a row each.
void MenuRowOf(const std::vector<std::pair<std::string, std::string>>& choices);

// Waits for a key without limit; one-character keys come upper-cased.
std::string ReadKey();
// The key as echoed after a prompt: itself when it is one printable
// character, else nothing (control bytes and key names are not shown).
std::string KeyEcho(const std::string& key);
void Pause();
// "  <question> (y/N) "; true only for Y.
bool AskYesNo(const std::string& question);
// "  <label>: " and the line editor on the current text (Enter keeps it,
// typing replaces it).
std::string AskText(const std::string& label, const std::string& current, int maxLen);
// AskText for a number in min..max. False (after an error line and a pause)
// when the answer is not such a number; the caller keeps its value then.
bool AskNumber(const std::string& label, int64_t current, int64_t min, int64_t max,
               int64_t* result);
// Offers the options of a list "value=description|..." on keys of their own.
// True and `value` set when one was picked; false (value kept) for any other key.
bool AskChoice(const std::string& label, const std::string& options, std::string& value);

// A game text without its colour codes: a back-quote and the character after
// it go (with one more character when that is "B" or "r"), as does a
// back-quote at the very end.
std::string StripColours(const std::string& text);
