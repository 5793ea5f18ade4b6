#include "server/srvnet/keyreader.h"

#include <utility>

namespace {

constexpr char kEsc = 27;
// A sequence longer than this is not a key; it is dropped as one.
constexpr size_t kLongestSequence = 16;

// ESC [ n ~ (VT220 and xterm): n names the key.
int TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return kKeyHome;
    case 2:
      return kKeyInsert;
    case 3:
      return kKeyDelete;
    case 4:
    case 8:
      return kKeyEnd;
    case 5:
      return kKeyPgUp;
    case 6:
      return kKeyPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return kKeyF1 + (n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return kKeyF1 + 5 + (n - 17);
    case 23:
    case 24:
      return kKeyF1 + 10 + (n - 23);
    default:
      return kKeyOther;
  }
}

// The final letter of ESC [ x or ESC O x.
int LetterKey(char c) {
  switch (c) {
    case 'A':
      return kKeyUp;
    case 'B':
      return kKeyDown;
    case 'C':
      return kKeyRight;
    case 'D':
      return kKeyLeft;
    case 'H':
      return kKeyHome;
    case 'F':
      return kKeyEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return kKeyF1 + (c - 'P');
    default:
      return kKeyOther;
  }
}

}  // namespace

size_t MatchKey(const std::string& in, bool gapPassed, int* key) {
  if (in.empty()) return 0;
  if (in[0] != kEsc) {
    *key = static_cast<unsigned char>(in[0]);
    return 1;
  }
  if (in.size() == 1) {
    if (!gapPassed) return 0;
    *key = kEsc;
    return 1;
  }
  const char intro = in[1];
  if (intro == 'O') {
    // SS3: ESC O and one letter (cursor keys in application mode, F1-F4).
    if (in.size() < 3) {
      if (!gapPassed) return 0;
      *key = kKeyOther;
      return 2;
    }
    *key = LetterKey(in[2]);
    return 3;
  }
  if (intro != '[') {
    // Esc and a printable key sent together: Alt and that key, as terminals
    // send it. Esc before a control key is a key of its own.
    const unsigned char c = static_cast<unsigned char>(intro);
    if (c >= 0x20 && c < 0x7F) {
      *key = kKeyOther;
      return 2;
    }
    *key = kEsc;
    return 1;
  }
  // ESC [ [ A..E: the Linux console's F1-F5.
  if (in.size() >= 3 && in[2] == '[') {
    if (in.size() < 4) {
      if (!gapPassed) return 0;
      *key = kKeyOther;
      return 3;
    }
    *key = in[3] >= 'A' && in[3] <= 'E' ? kKeyF1 + (in[3] - 'A') : kKeyOther;
    return 4;
  }
  // CSI: parameter bytes 0x30-0x3F, intermediates 0x20-0x2F, a final byte
  // 0x40-0x7E.
  size_t i = 2;
  int first = 0;  // the first parameter, for ESC [ n ~; later ones are modifiers
  bool later = false;
  while (i < in.size() && i < kLongestSequence) {
    const unsigned char c = static_cast<unsigned char>(in[i]);
    if (c >= '0' && c <= '9') {
      if (!later && first < 1000) first = first * 10 + (c - '0');
    } else if (c == ';') {
      later = true;
    } else if (c >= 0x40 && c <= 0x7E) {
      *key = c == '~' ? TildeKey(first) : LetterKey(static_cast<char>(c));
      return i + 1;
    } else if (c < 0x20 || c > 0x3F) {
      // Not a sequence after all: what came so far is dropped as one key.
      *key = kKeyOther;
      return i;
    }
    ++i;
  }
  if (i >= kLongestSequence || gapPassed) {
    *key = kKeyOther;
    return i;
  }
  return 0;
}

TKeyReader::TKeyReader(TClock clock, int gapMs) : clock_(std::move(clock)), gapMs_(gapMs) {}

void TKeyReader::Add(const std::string& bytes) {
  if (bytes.empty()) return;
  bytes_ += bytes;
  lastArrival_ = clock_();
}

bool TKeyReader::Next(int* key, int* waitMs, bool noMore) {
  if (bytes_.empty()) {
    *waitMs = -1;
    return false;
  }
  const uint64_t since = clock_() - lastArrival_;
  const bool gapPassed = noMore || since >= static_cast<uint64_t>(gapMs_);
  const size_t n = MatchKey(bytes_, gapPassed, key);
  if (n == 0) {
    *waitMs = static_cast<int>(static_cast<uint64_t>(gapMs_) - since);
    return false;
  }
  bytes_.erase(0, n);
  return true;
}
