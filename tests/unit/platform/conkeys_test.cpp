// The Win32 console screen's key translation and its code page 437 cells.
// Pure functions: they run on every build, with no console.
#include "platform/win32/conkeys.h"

#include <gtest/gtest.h>

namespace {

using plat::EConKey;
using plat::TConKey;
using plat::win::TConKeyEvent;
using plat::win::TranslateConKey;

TConKeyEvent Press(uint16_t vk, char16_t ch = 0) {
  TConKeyEvent ev;
  ev.Down = true;
  ev.VirtualKey = vk;
  ev.Unicode = ch;
  return ev;
}

TEST(ConKeys, CursorAndFunctionKeys) {
  struct {
    uint16_t vk;
    EConKey kind;
  } cases[] = {
      {0x26, EConKey::Up},
      {0x28, EConKey::Down},
      {0x25, EConKey::Left},
      {0x27, EConKey::Right},
      {0x21, EConKey::PgUp},
      {0x22, EConKey::PgDn},
      {0x24, EConKey::Home},
      {0x23, EConKey::End},
      {0x2D, EConKey::Insert},
      {0x2E, EConKey::Delete},
      {0x70, EConKey::F1},
      {0x71, EConKey::OtherExtended},
      {0x7B, EConKey::OtherExtended},  // F12
      {0x0C, EConKey::OtherExtended},  // number pad 5, Num Lock off
  };
  for (const auto& c : cases) {
    TConKey key;
    ASSERT_TRUE(TranslateConKey(Press(c.vk), &key)) << c.vk;
    EXPECT_EQ(key.Kind, c.kind) << c.vk;
  }
}

TEST(ConKeys, CharactersBecomeTheirCodePage437Byte) {
  struct {
    uint16_t vk;
    char16_t ch;
    unsigned char byte;
  } cases[] = {
      {0x41, u'a', 'a'},
      {0x0D, 13, 13},
      {0x1B, 27, 27},
      {0x08, 8, 8},
      {0x09, 9, 9},
      {0x43, 3, 3},             // Ctrl+C is a key
      {0xBA, u'\u00E9', 0x82},  // é
      {0xBA, u'\u00FC', 0x81},  // ü
      {0xDE, u'\u00A3', 0x9C},  // £
      {0xDE, u'\u00A0', 0xFF},  // no-break space, the last byte
      {0x68, u'8', '8'},        // number pad with Num Lock on
  };
  for (const auto& c : cases) {
    TConKey key;
    ASSERT_TRUE(TranslateConKey(Press(c.vk, c.ch), &key)) << static_cast<int>(c.ch);
    EXPECT_EQ(key.Kind, EConKey::Char);
    EXPECT_EQ(key.Ch, c.byte) << static_cast<int>(c.ch);
  }
}

TEST(ConKeys, EventsThatAreNoKey) {
  TConKey key{EConKey::Up, 0};
  TConKeyEvent release = Press(0x41, u'a');
  release.Down = false;
  EXPECT_FALSE(TranslateConKey(release, &key));
  EXPECT_FALSE(TranslateConKey(Press(0x10), &key));             // Shift alone
  EXPECT_FALSE(TranslateConKey(Press(0x11), &key));             // Ctrl alone
  EXPECT_FALSE(TranslateConKey(Press(0x12), &key));             // Alt alone
  EXPECT_FALSE(TranslateConKey(Press(0x14), &key));             // Caps Lock
  EXPECT_FALSE(TranslateConKey(Press(0x41, u'\u20AC'), &key));  // euro: not in 437
  EXPECT_FALSE(TranslateConKey(Press(0x41, 0xD83D), &key));     // half a surrogate pair
  EXPECT_EQ(key.Kind, EConKey::Up);                             // left as it was
}

TEST(ConKeys, AltNumberPadCharacterComesWithAltRelease) {
  TConKeyEvent ev = Press(0x12, u'\u2591');  // Alt+176 typed: light shade
  ev.Down = false;
  TConKey key;
  ASSERT_TRUE(TranslateConKey(ev, &key));
  EXPECT_EQ(key.Kind, EConKey::Char);
  EXPECT_EQ(key.Ch, 0xB0);
}

TEST(ConKeys, CellsShowCodePage437AndHideControlBytes) {
  using plat::win::Cp437Cell;
  EXPECT_EQ(Cp437Cell('A'), u'A');
  EXPECT_EQ(Cp437Cell(' '), u' ');
  EXPECT_EQ(Cp437Cell('~'), u'~');
  EXPECT_EQ(Cp437Cell(0xB3), u'\u2502');  // box drawing
  EXPECT_EQ(Cp437Cell(0xDB), u'\u2588');  // full block
  EXPECT_EQ(Cp437Cell(0xE1), u'\u00DF');
  for (unsigned char b : {0, 7, 8, 9, 10, 13, 27, 31, 127}) EXPECT_EQ(Cp437Cell(b), u'?') << +b;
}

TEST(ConKeys, CodePageRoundTripsEveryHighByte) {
  // Each byte has its own character, so what is typed comes back as the
  // byte shown.
  for (int b = 0x80; b <= 0xFF; ++b)
    EXPECT_EQ(plat::Cp437Byte(plat::Cp437Char(static_cast<unsigned char>(b))), b) << b;
}

}  // namespace
