// TKeyReader: the caller's typed bytes cut into keys. An arrow or function
// key arrives as an escape sequence (ESC [ A, ESC O P, ESC [ 5 ~, ...),
// possibly split across receives; it is handed out as one key, never as an
// Esc followed by letters that a menu would take for choices. A lone Esc is
// an Esc once nothing has followed it for a short gap.
//
// No socket and no sleeping here: the owner adds bytes as they come and asks
// for the next key; when only part of a sequence is there, the answer says
// how long to wait for the rest. The clock is passed in, so the gap can be
// shown without waiting for it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

// A key: a byte 0..255 as typed, or one of the named keys below.
constexpr int kKeyUp = 256;
constexpr int kKeyDown = 257;
constexpr int kKeyRight = 258;
constexpr int kKeyLeft = 259;
constexpr int kKeyHome = 260;
constexpr int kKeyEnd = 261;
constexpr int kKeyInsert = 262;
constexpr int kKeyDelete = 263;
constexpr int kKeyPgUp = 264;
constexpr int kKeyPgDn = 265;
constexpr int kKeyF1 = 266;  // F1..F12 follow in order
constexpr int kKeyF12 = kKeyF1 + 11;
constexpr int kKeyOther = 278;  // a whole sequence with no name of its own here

class TKeyReader {
 public:
  using TClock = std::function<uint64_t()>;
  // `clock` gives milliseconds; `gapMs` is how long an Esc waits for the
  // rest of a sequence.
  explicit TKeyReader(TClock clock, int gapMs = 100);

  // Bytes as they arrive; the arrival time starts the gap anew.
  void Add(const std::string& bytes);
  // The next key: true and *key when one is whole. Otherwise false, and
  // *waitMs says how long to wait for more bytes before asking again (0:
  // ask again now, -1: nothing is pending). `noMore`: no more bytes can
  // come (the caller hung up), so a started sequence is taken as it stands.
  bool Next(int* key, int* waitMs, bool noMore = false);

  // The bytes not yet taken as keys, for the terminal's own looks (cursor
  // reports) and for a game, which gets the caller's bytes as they are.
  std::string& Pending() { return bytes_; }
  const std::string& Pending() const { return bytes_; }
  int GapMs() const { return gapMs_; }

 private:
  TClock clock_;
  int gapMs_;
  std::string bytes_;
  uint64_t lastArrival_ = 0;
};

// How many bytes at the front of `in` make one key, and which key: 0 when
// `in` holds only the start of a sequence (more may come). With `gapPassed`
// a started sequence is taken as it is: a lone Esc is Esc, an unfinished
// sequence is dropped as kKeyOther.
size_t MatchKey(const std::string& in, bool gapPassed, int* key);
