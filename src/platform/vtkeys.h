// Keys from a VT/ANSI terminal's input bytes: ordinary bytes, and the escape
// sequences that cursor and function keys send (ESC [ ... final, ESC O x, and
// the Linux console's ESC [ [ A for F1). Shared by every console that reads a
// terminal's byte stream; header-only so that each platform's console can use
// it without a library of its own.
#pragma once
#include <cstddef>
#include <string>

#include "platform/conscreen.h"

namespace plat {

class TVtKeyDecoder {
 public:
  // An escape sequence longer than this is not a key: it is dropped up to
  // its final byte. Ordinary bytes are never dropped: a paste arrives as
  // many at once, and every one of them is a key, in order.
  static constexpr size_t kMaxPending = 32;

  void Feed(const char* data, size_t len) { pending_.append(data, len); }
  bool Pending() const { return !pending_.empty(); }

  // The next whole key. `idle`: no more bytes arrived for a while, so an ESC
  // that no sequence follows is the Esc key itself.
  bool Next(bool idle, TConKey* key) {
    if (skipping_) {
      // The rest of an over-long sequence, up to and with its final byte.
      size_t i = 0;
      while (i < pending_.size() && !IsFinal(pending_[i])) ++i;
      if (i == pending_.size()) {
        pending_.clear();
        return false;
      }
      pending_.erase(0, i + 1);
      skipping_ = false;
    }
    if (pending_.empty()) return false;
    unsigned char b = static_cast<unsigned char>(pending_[0]);
    if (b != 27) {
      pending_.erase(0, 1);
      // Raw mode leaves the Enter key as CR; a terminal that sends LF means the same.
      *key = {EConKey::Char, static_cast<unsigned char>(b == 10 ? 13 : b)};
      return true;
    }
    if (pending_.size() == 1) {
      if (!idle) return false;
      return Take(1, {EConKey::Char, 27}, key);
    }
    char second = pending_[1];
    if (second == 'O') {
      if (pending_.size() < 3) return idle ? Take(1, {EConKey::Char, 27}, key) : false;
      return Take(3, {SS3Key(pending_[2]), 0}, key);
    }
    if (second != '[') return Take(1, {EConKey::Char, 27}, key);
    if (pending_.size() >= 3 && pending_[2] == '[') {  // Linux console F1 to F5
      if (pending_.size() < 4) return idle ? Take(3, {EConKey::OtherExtended, 0}, key) : false;
      return Take(4, {pending_[3] == 'A' ? EConKey::F1 : EConKey::OtherExtended, 0}, key);
    }
    const size_t end = pending_.size() < kMaxPending ? pending_.size() : kMaxPending;
    for (size_t i = 2; i < end; ++i) {
      char c = pending_[i];
      if (IsFinal(c)) return Take(i + 1, {CSIKey(pending_.substr(2, i - 2), c), 0}, key);
    }
    if (pending_.size() >= kMaxPending) {
      pending_.erase(0, kMaxPending);
      skipping_ = true;
      return Next(idle, key);
    }
    if (idle) return Take(pending_.size(), {EConKey::OtherExtended, 0}, key);
    return false;
  }

 private:
  static bool IsFinal(char c) { return c >= 0x40 && c <= 0x7E; }

  bool Take(size_t n, TConKey k, TConKey* key) {
    pending_.erase(0, n);
    *key = k;
    return true;
  }

  static EConKey SS3Key(char c) {
    switch (c) {
      case 'A':
        return EConKey::Up;
      case 'B':
        return EConKey::Down;
      case 'C':
        return EConKey::Right;
      case 'D':
        return EConKey::Left;
      case 'H':
        return EConKey::Home;
      case 'F':
        return EConKey::End;
      case 'P':
        return EConKey::F1;
      default:
        return EConKey::OtherExtended;
    }
  }

  // params: the bytes between "ESC [" and the final byte ("5", "1;5", ...).
  static EConKey CSIKey(const std::string& params, char final) {
    switch (final) {
      case 'A':
        return EConKey::Up;
      case 'B':
        return EConKey::Down;
      case 'C':
        return EConKey::Right;
      case 'D':
        return EConKey::Left;
      case 'H':
        return EConKey::Home;
      case 'F':
        return EConKey::End;
      case 'P':
        return params == "1" || params.rfind("1;", 0) == 0 ? EConKey::F1 : EConKey::OtherExtended;
      case '~':
        break;
      default:
        return EConKey::OtherExtended;
    }
    // A modifier after ';' (Ctrl, Shift) does not change which key it is.
    std::string first = params.substr(0, params.find(';'));
    if (first == "1" || first == "7") return EConKey::Home;
    if (first == "2") return EConKey::Insert;
    if (first == "3") return EConKey::Delete;
    if (first == "4" || first == "8") return EConKey::End;
    if (first == "5") return EConKey::PgUp;
    if (first == "6") return EConKey::PgDn;
    if (first == "11") return EConKey::F1;
    return EConKey::OtherExtended;
  }

  std::string pending_;
  bool skipping_ = false;
};

}  // namespace plat
