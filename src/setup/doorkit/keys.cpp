#include "setup/doorkit/keys.h"

#include "setup/doorkit/door.h"

namespace {

// An escape sequence ends at its first letter or "~" after the introducer, or
// after this many bytes (a runaway sequence must not eat the input).
constexpr size_t kMaxSequence = 12;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// True when the input buffer holds more than `have` bytes, waiting up to the
// escape-sequence time for more to arrive.
bool HaveMore(size_t have) {
  while (DoorInputBuffer().size() <= have) {
    if (!WaitInput(kEscSequenceWaitMs)) return false;
  }
  return true;
}

std::string NameSequence(const std::string& seq) {
  static const struct {
    const char* seq;
    const char* key;
  } kNames[] = {
      {"[A", "KEY_UP"},    {"OA", "KEY_UP"},    {"[B", "KEY_DOWN"},  {"OB", "KEY_DOWN"},
      {"[C", "KEY_RIGHT"}, {"OC", "KEY_RIGHT"}, {"[D", "KEY_LEFT"},  {"OD", "KEY_LEFT"},
      {"OH", "KEY_HOME"},  {"[1~", "KEY_HOME"}, {"[H", "KEY_HOME"},  {"OF", "KEY_END"},
      {"[4~", "KEY_END"},  {"[F", "KEY_END"},   {"[K", "KEY_END"},   {"[3~", "KEY_DEL"},
      {"[2~", "KEY_INS"},  {"[5~", "KEY_PGUP"}, {"[6~", "KEY_PGDN"},
  };
  for (const auto& n : kNames) {
    if (seq == n.seq) return n.key;
  }
  return "KEY_UNKNOWN";
}

// The input starts with ESC. Either a whole sequence (its key name) or the
// Escape key alone, leaving what follows in the buffer.
std::string DecodeEscape() {
  std::string& in = DoorInputBuffer();
  if (!HaveMore(1) || (in[1] != '[' && in[1] != 'O')) {
    in.erase(0, 1);
    return "\033";
  }
  size_t len = 1;  // the introducer, after the ESC at 0
  while (len < kMaxSequence) {
    if (!HaveMore(len + 1)) break;
    char c = in[len + 1];
    ++len;
    if (IsLetter(c) || c == '~') break;
  }
  std::string seq = in.substr(1, len);
  in.erase(0, len + 1);
  return NameSequence(seq);
}

}  // namespace

std::string GetKey(int timeoutMs) {
  std::string& in = DoorInputBuffer();
  for (;;) {
    if (in.empty() && !WaitInput(timeoutMs)) return std::string();
    char c = in[0];
    if (c == '\033') return DecodeEscape();
    in.erase(0, 1);
    if (c == '\0') continue;
    if (c == '\r') {
      if (!in.empty() && (in[0] == '\n' || in[0] == '\0')) in.erase(0, 1);
      return "\r";
    }
    if (c == '\n') return "\r";
    return std::string(1, c);
  }
}
