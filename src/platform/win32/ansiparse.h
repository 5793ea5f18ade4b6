// Reading ANSI escape sequences out of a byte stream, for the Win32 console
// that cannot carry them out itself (see ansicon.h). Kept free of any system
// header, and inline, so that its rules are tested on every platform.
//
// The stream is text with sequences ESC "[" params final, where the params
// are digits, ";", "=" and "?" and the final is the first other byte. A
// sequence whose params begin with "=" or "?" is dropped, and so is ESC
// followed by anything but "[" (with that byte). A sequence may be split
// across writes.
#pragma once
#include <cstddef>
#include <cstdlib>
#include <string>

namespace plat {
namespace win {

// What the stream asks of the screen, in order.
class TAnsiOps {
 public:
  virtual ~TAnsiOps() = default;
  virtual bool Text(const char* data, size_t len) = 0;
  virtual bool Sequence(char final, const std::string& params) = 0;
};

class TAnsiParser {
 public:
  // Parameter text beyond this is not kept: a runaway sequence must not
  // grow without bound. Its final byte still ends it.
  static constexpr size_t kMaxParams = 64;

  // False as soon as an operation fails.
  bool Feed(const char* data, size_t len, TAnsiOps& ops) {
    size_t textStart = 0;
    for (size_t i = 0; i < len; ++i) {
      const char c = data[i];
      if (state_ == TState::kText) {
        if (c != '\033') continue;
        if (i > textStart && !ops.Text(data + textStart, i - textStart)) return false;
        state_ = TState::kEscape;
      } else if (state_ == TState::kEscape) {
        state_ = c == '[' ? TState::kParams : TState::kText;
        params_.clear();
        textStart = i + 1;
      } else if (IsParamByte(c)) {
        if (params_.size() < kMaxParams) params_ += c;
      } else {
        state_ = TState::kText;
        textStart = i + 1;
        const bool dropped = !params_.empty() && (params_[0] == '=' || params_[0] == '?');
        if (!dropped && !ops.Sequence(c, params_)) return false;
      }
    }
    if (state_ == TState::kText && len > textStart)
      return ops.Text(data + textStart, len - textStart);
    return true;
  }

 private:
  enum class TState { kText, kEscape, kParams };
  static bool IsParamByte(char c) {
    return (c >= '0' && c <= '9') || c == ';' || c == '=' || c == '?';
  }
  TState state_ = TState::kText;
  std::string params_;
};

// Parameter i (from 0) of "a;b;c"; `def` when it is missing or unreadable.
inline int AnsiParam(const std::string& params, int i, int def) {
  size_t start = 0;
  for (int k = 0; k < i; ++k) {
    size_t semi = params.find(';', start);
    if (semi == std::string::npos) return def;
    start = semi + 1;
  }
  const size_t end = params.find(';', start);
  const std::string part =
      params.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (part.empty() || part.size() > 6 || part.find_first_not_of("0123456789") != std::string::npos)
    return def;
  return std::atoi(part.c_str());
}

inline int AnsiParamCount(const std::string& params) {
  int n = 1;
  for (char c : params)
    if (c == ';') ++n;
  return n;
}

// The emulated colours of a "m" sequence.
struct TAnsiColours {
  int fg = 7, bg = 0;
  bool bright = false, reverse = false;

  void Select(const std::string& params) {
    const int n = AnsiParamCount(params);
    for (int i = 0; i < n; ++i) {
      const int p = AnsiParam(params, i, 0);
      if (p == 0) {
        fg = 7;
        bg = 0;
        bright = reverse = false;
      } else if (p == 1) {
        bright = true;
      } else if (p == 22) {
        bright = false;
      } else if (p == 7) {
        reverse = true;
      } else if (p == 27) {
        reverse = false;
      } else if (p >= 30 && p <= 37) {
        fg = p - 30;
      } else if (p == 39) {
        fg = 7;
      } else if (p >= 40 && p <= 47) {
        bg = p - 40;
      } else if (p == 49) {
        bg = 0;
      }
    }
  }

  // The console attribute: ANSI numbers colours red-green-blue from bit 0,
  // the console blue-green-red; bright is bit 3, the background bits 4-6.
  int Attribute() const {
    static const int kConsole[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    int f = kConsole[fg & 7], b = kConsole[bg & 7];
    if (reverse) {
      const int t = f;
      f = b;
      b = t;
    }
    return f + (bright ? 8 : 0) + 16 * b;
  }
};

}  // namespace win
}  // namespace plat
