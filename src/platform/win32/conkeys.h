// Private to the Win32 console screen, but free of Windows headers so that
// its tests run on every build: the translation of a console key event into
// a TConKey, and code page 437 both ways (the bytes our screens are written
// in, and the byte a typed character stands for).
#pragma once
#include <cstdint>

#include "platform/conscreen.h"

namespace plat {
namespace win {

// The fields of a KEY_EVENT_RECORD that matter here.
struct TConKeyEvent {
  bool Down = true;
  uint16_t VirtualKey = 0;
  char16_t Unicode = 0;
};

// Windows' virtual-key codes (winuser.h), spelled out for the portable build.
enum : uint16_t {
  kVkMenu = 0x12,
  kVkClear = 0x0C,
  kVkPrior = 0x21,
  kVkNext = 0x22,
  kVkEnd = 0x23,
  kVkHome = 0x24,
  kVkLeft = 0x25,
  kVkUp = 0x26,
  kVkRight = 0x27,
  kVkDown = 0x28,
  kVkInsert = 0x2D,
  kVkDelete = 0x2E,
  kVkF1 = 0x70,
  kVkF24 = 0x87,
};

// The Unicode character of a CP437 byte from 0x80 up.
inline char16_t Cp437High(unsigned char b) {
  static const char16_t kHigh[128] = {
      0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
      0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
      0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
      0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
      0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
      0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
      0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
      0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
      0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
      0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
      0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
      0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
      0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
      0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
      0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
      0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
  };
  return b < 0x80 ? static_cast<char16_t>(b) : kHigh[b - 0x80];
}

// What a screen cell shows for a byte: its CP437 glyph, and '?' for the
// control bytes (0..31 and DEL), which the console would otherwise act on
// or show as the PC's picture glyphs.
inline char16_t Cp437Cell(unsigned char b) {
  if (b < 32 || b == 127) return u'?';
  return Cp437High(b);
}

// The CP437 byte of a typed character; -1 when the code page has none.
inline int Cp437Byte(char16_t ch) {
  if (ch < 0x80) return ch;
  for (int b = 0x80; b <= 0xFF; ++b)
    if (Cp437High(static_cast<unsigned char>(b)) == ch) return b;
  return -1;
}

// The key an event stands for; false when it is none (a key release, a
// Shift or Ctrl press on its own, a character code page 437 does not have).
// A character typed as Alt + number pad digits arrives with the release of
// Alt, so that release is the one key-up that counts.
inline bool TranslateConKey(const TConKeyEvent& ev, TConKey* key) {
  if (!ev.Down && !(ev.VirtualKey == kVkMenu && ev.Unicode != 0)) return false;
  if (ev.Unicode != 0) {
    int b = Cp437Byte(ev.Unicode);
    if (b < 0) return false;
    *key = {EConKey::Char, static_cast<unsigned char>(b)};
    return true;
  }
  EConKey kind = EConKey::None;
  switch (ev.VirtualKey) {
    case kVkUp:
      kind = EConKey::Up;
      break;
    case kVkDown:
      kind = EConKey::Down;
      break;
    case kVkLeft:
      kind = EConKey::Left;
      break;
    case kVkRight:
      kind = EConKey::Right;
      break;
    case kVkPrior:
      kind = EConKey::PgUp;
      break;
    case kVkNext:
      kind = EConKey::PgDn;
      break;
    case kVkHome:
      kind = EConKey::Home;
      break;
    case kVkEnd:
      kind = EConKey::End;
      break;
    case kVkInsert:
      kind = EConKey::Insert;
      break;
    case kVkDelete:
      kind = EConKey::Delete;
      break;
    case kVkF1:
      kind = EConKey::F1;
      break;
    case kVkClear:
      kind = EConKey::OtherExtended;
      break;  // number pad 5 without Num Lock
    default:
      if (ev.VirtualKey > kVkF1 && ev.VirtualKey <= kVkF24) kind = EConKey::OtherExtended;
      break;
  }
  if (kind == EConKey::None) return false;
  *key = {kind, 0};
  return true;
}

}  // namespace win
}  // namespace plat
