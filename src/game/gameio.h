// The conversation with the player: keys in, lines out, screens that fit the
// player's rows, and the visit's time limit.
//
// Input is read byte by byte from a pipe (never in lines, no terminal modes):
// an Enter arrives as CR (CR LF and a lone LF are taken as one Enter too),
// NUL bytes are dropped and the escape sequences of cursor keys are skipped.
// The caller's terminal does not echo, so text the player types is echoed
// here.
//
// Every output line is counted: when the screen would scroll past what the
// player has read (rows - 1 lines since the last key), a "-- more --" prompt
// waits for a key first, so every screen fits the rows the server gives.
//
// The visit ends when the input ends or fails (hang-up, kick, idle: the
// server closes our input) or when the time limit passes; from then on key
// reads answer at once with no key and the screens unwind to the top, which
// saves the player.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "game/bytelink.h"

enum class TVisitEnd { kNone, kInputEnded, kTimeUp };

constexpr int kKeyEnter = '\r';
constexpr int kKeyEscape = 27;

class TGameIo {
 public:
  using TClock = std::function<uint64_t()>;  // milliseconds, never going back

  TGameIo(TByteLink& link, bool ansi, int rows, TClock clock);
  TGameIo(TByteLink& link, bool ansi, int rows);  // the system's tick count

  // The visit may last `minutes` from now. Without a call it has no limit.
  void SetTimeLimit(int64_t minutes);
  // Whole minutes left, rounded up; -1 without a limit.
  int64_t MinutesLeft() const;

  bool Live() const { return end_ == TVisitEnd::kNone; }
  TVisitEnd End() const { return end_; }
  bool Ansi() const { return ansi_; }
  int Rows() const { return rows_; }

  // Output; texts may hold colour codes (game/colours.h).
  void Write(const std::string& text);
  // The text and CR LF; first a "-- more --" pause when the screen is full.
  void Line(const std::string& text = std::string());
  void ClearScreen();

  // A key: a byte 1..255 (Enter as kKeyEnter), or 0 once the visit has ended.
  int ReadKey();
  // Waits for one of `keys` (letters in upper case; "\r" allows Enter),
  // taking letters in either case; echoes it and ends the line. 0 once the
  // visit has ended.
  int ReadChoice(const std::string& keys);
  // A line of at most maxLen printable characters, echoed, with backspace;
  // ends at Enter. Back-quotes are refused (they would be colour codes).
  std::string ReadLine(size_t maxLen);
  // A whole number of at most maxDigits digits (other keys are not taken);
  // false when Enter came first.
  bool ReadNumber(int64_t* value, int maxDigits);
  // The question, then Y or N.
  bool AskYesNo(const std::string& question);
  void Pause();

 private:
  // The next input byte, waiting at most waitMs (negative: until the time
  // limit). -1 once the visit has ended, -2 when waitMs passed first.
  int NextByte(int waitMs);
  // True when a cursor-key sequence followed an ESC (and was skipped).
  bool SkipEscapeSequence();
  std::string ReadText(size_t maxLen, bool digitsOnly);
  void MorePrompt();
  void EraseLine(size_t width);
  void Send(const std::string& bytes);

  TByteLink& link_;
  bool ansi_;
  int rows_;
  TClock clock_;
  uint64_t deadline_ = 0;  // 0: no limit
  TVisitEnd end_ = TVisitEnd::kNone;
  std::string in_;  // bytes read and not yet taken; at most one read long
  size_t inPos_ = 0;
  bool afterCr_ = false;
  int linesShown_ = 0;
};
