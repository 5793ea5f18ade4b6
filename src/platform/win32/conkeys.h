// Private to the Win32 console screen, but free of Windows headers so that
// its tests run on every build: the translation of a console key event into
// a TConKey, and code page 437 both ways (the bytes our screens are written
// in, and the byte a typed character stands for).
#pragma once
#include <cstdint>

#include "platform/conscreen.h"
#include "platform/cp437.h"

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

// What a screen cell shows for a byte: its CP437 glyph, and '?' for the
// control bytes (0..31 and DEL), which the console would otherwise act on
// or show as the PC's picture glyphs.
inline char16_t Cp437Cell(unsigned char b) {
  if (b < 32 || b == 127) return u'?';
  return plat::Cp437Char(b);
}

// The key an event stands for; false when it is none (a key release, a
// Shift or Ctrl press on its own, a character code page 437 does not have).
// A character typed as Alt + number pad digits arrives with the release of
// Alt, so that release is the one key-up that counts.
inline bool TranslateConKey(const TConKeyEvent& ev, TConKey* key) {
  if (!ev.Down && !(ev.VirtualKey == kVkMenu && ev.Unicode != 0)) return false;
  if (ev.Unicode != 0) {
    int b = plat::Cp437Byte(ev.Unicode);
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
