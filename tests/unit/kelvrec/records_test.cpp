/*
 * Checks the fixed-size binary encoders and decoders for player, state, weapon/armour, trainer and
 * monster records. Each test builds a record in memory, encodes it, and compares the upper-case
 * hex of byte runs at given offsets with the expected layout. HexAt and ExpectSpots do that
 * comparison and report the offset of any mismatch. The round-trip tests then decode the bytes
 * into a fresh record and encode it again, expecting identical bytes, which shows that fields the
 * set-up never edits are carried through.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/text.h"
#include "setup/kelvrec/monsterrec.h"
#include "setup/kelvrec/playerrec.h"
#include "setup/kelvrec/staterec.h"
#include "setup/kelvrec/trainerrec.h"
#include "setup/kelvrec/weaparmrec.h"

namespace {

// Returns a marker instead of reading past the end, so a record shorter than expected fails the
// comparison rather than reading out of bounds; offset + len equal to the size is still in range.
std::string HexAt(const std::string& bytes, size_t offset, size_t len) {
  if (offset + len > bytes.size()) return "<out of range>";
  return HexUpper(bytes.data() + offset, len);
}

// One expected byte run: the offset into the encoded record and the hex text, two characters per
// byte, that must be found there.
struct TSpot {
  size_t offset;
  const char* hex;
};

// The byte count is half the hex text's length, so "1400" checks two bytes; the offset is streamed
// into the failure message so that each spot can be told apart.
void ExpectSpots(const std::string& bytes, std::initializer_list<TSpot> spots) {
  for (const TSpot& s : spots) {
    EXPECT_EQ(HexAt(bytes, s.offset, std::string(s.hex).size() / 2), s.hex)
        << "offset " << s.offset;
  }
}

// Hex of the string's own characters only, for comparing text fields whose padding after the text
// is not checked.
std::string HexOf(const std::string& text) { return HexUpper(text.data(), text.size()); }

// Pins both the encoder's output length and the size constant for each type, so a change to either
// the layout or the constant fails here.
TEST(Records, EncodedSizes) {
  EXPECT_EQ(EncodePlayerRec(TPlayerRec()).size(), size_t(kPlayerRecSize));
  EXPECT_EQ(kPlayerRecSize, 807);
  EXPECT_EQ(EncodeStateRec(TStateRec()).size(), size_t(kStateRecSize));
  EXPECT_EQ(kStateRecSize, 40);
  EXPECT_EQ(EncodeWeapArmRec(TWeapArmRec()).size(), size_t(kWeapArmRecSize));
  EXPECT_EQ(kWeapArmRecSize, 28);
  EXPECT_EQ(EncodeTrainerRec(TTrainerRec()).size(), size_t(kTrainerRecSize));
  EXPECT_EQ(kTrainerRecSize, 214);
  EXPECT_EQ(EncodeMonsterRec(TMonsterRec()).size(), size_t(kMonsterRecSize));
  EXPECT_EQ(kMonsterRecSize, 236);
}

// The default player, checked at the file offsets the game reads.
TEST(Records, PlayerDefaultsSitAtTheirOffsets) {
  TPlayerRec p;
  EXPECT_EQ(p.recNo, -1);
  EXPECT_FALSE(p.valid);
  const std::string b = EncodePlayerRec(p);
  // Numbers are little-endian: hitPoints 20 is 14 00 and gold 500 is F4 01 00 00, the low byte
  // first.
  ExpectSpots(b, {
                     {0, "0000"},            // name empty
                     {70, "1400"},           // hitPoints 20
                     {76, "1400"},           // maxHitPoints 20
                     {78, "01"},             // weaponNum
                     {79, "537469636B00"},   // "Stick"
                     {100, "0F00"},          // forestFights 15
                     {104, "F4010000"},      // gold 500
                     {112, "01000A000100"},  // defence, strength, charm
                     {120, "01"},            // level
                     {121, "00000080"},      // lastDay 2^31
                     {125, "436F617400"},    // "Coat"
                     {145, "01"},            // armourNum
                     {150, "01000000"},      // experience 1
                     {154, "4D"},            // "M"
                     {164, "30303A3030"},    // "00:00"
                     {169, "00"},            // charClass
                     {175, "000000000000"},  // skills
                     {181, "FFFF"},          // marriedTo -1
                     {189, "00FF000000"},    // dayFlags
                     {707, "00"},            // leftBank
                 });
}

// Each field set here is checked at its offset, including values too large for their stored width
// and negative values.
TEST(Records, PlayerFieldsLandAtTheirOffsets) {
  TPlayerRec p;
  p.name = "Zed";
  p.realName = "Zed Real";
  p.gold = -5;
  p.bank = 3000000000LL;  // saturates to the largest signed 32-bit value
  p.experience = 123456;
  p.lastDay = 7;
  p.sex = "F";
  p.onNow = true;
  p.skills[5] = 100;
  p.maelisCount = 200;  // signed byte: stored as 127
  p.goldTransferred = 65536;
  p.playerKills = 3;
  p.doneTower = true;
  p.leftBank = true;
  const std::string b = EncodePlayerRec(p);
  // Gold -5 is two's complement FB FF FF FF at 104; the bank is clamped to 7FFFFFFF at 108;
  // experience 123456 is 40 E2 01 00 at 150; true booleans become FF; goldTransferred 65536 is 00
  // 00 01 00 at 183.
  ExpectSpots(b, {
                     {0, "5A656400"},
                     {20, HexOf("Zed Real").c_str()},
                     {104, "FBFFFFFF"},
                     {108, "FFFFFF7F"},
                     {121, "07000000"},
                     {150, "40E20100"},
                     {154, "46"},
                     {163, "FF"},
                     {180, "64"},
                     {183, "00000100"},
                     {187, "0300"},
                     {194, "7F"},
                     {195, "FF"},
                     {707, "FF"},
                 });
  // Decoding gives back the clamped values, not the originals, since bank and maelisCount cannot
  // hold more than their stored widths, while a negative gold comes back whole.
  TPlayerRec back;
  DecodePlayerRec(b, back);
  EXPECT_EQ(back.bank, 2147483647);
  EXPECT_EQ(back.maelisCount, 127);
  EXPECT_EQ(back.gold, -5);
}

// Fields the set-up program never edits must survive a read and a write.
TEST(Records, PlayerRoundTripKeepsCarriedThroughBytes) {
  // The long texts fill their fields to the last byte, 451 for text197 (197 + 254) and 806 for
  // text708, the record's final byte, so nothing else may be written over them.
  TPlayerRec p;
  p.flag162 = true;
  p.timeText = "23:59";
  p.dayFlags[4] = true;
  p.flag196 = true;
  p.text197 = std::string(255, 'a');
  p.text452 = "\x01\x80\xFE high bytes stay";
  p.text708 = std::string(99, 'z');
  const std::string first = EncodePlayerRec(p);
  ExpectSpots(first, {{162, "FF"},
                      {193, "FF"},
                      {196, "FF"},
                      {197, "61"},
                      {451, "61"},
                      {452, "0180FE"},
                      {708, "7A"},
                      {806, "7A"}});

  // Only gold at offsets 104 to 107 changes, so every byte before and after it must equal the
  // first encoding.
  TPlayerRec back;
  DecodePlayerRec(first, back);
  back.gold = 777;  // an edit elsewhere in the record
  const std::string second = EncodePlayerRec(back);
  ASSERT_EQ(second.size(), first.size());
  EXPECT_EQ(second.substr(0, 104), first.substr(0, 104));
  EXPECT_EQ(second.substr(108), first.substr(108));
  EXPECT_EQ(back.timeText, "23:59");
  EXPECT_EQ(back.text452, p.text452);
}

// A record written by the game, read and written back unchanged, is the same
// bytes (every flag 0x00 or 0xFF, texts NUL-padded).
TEST(Records, EveryRecordTypeRoundTripsByteForByte) {
  // Edge values: a name with a colour code, skills from -10 to 25 in steps of 7, every day flag
  // inverted from its default, and a reincarnation day at the top of the unsigned 32-bit range.
  TPlayerRec p;
  p.name = "`2Green Name";
  p.weaponName = "Frostbrand";
  for (int i = 0; i < 6; ++i) p.skills[i] = i * 7 - 10;
  for (bool& f : p.dayFlags) f = !f;
  p.marriedTo = 12;
  p.reincarnatedDay = 4294967295LL;
  const std::string pb = EncodePlayerRec(p);
  TPlayerRec p2;
  DecodePlayerRec(pb, p2);
  EXPECT_EQ(EncodePlayerRec(p2), pb);
  EXPECT_EQ(p2.reincarnatedDay, 4294967295LL);
  EXPECT_EQ(p2.skills[0], -10);

  // daysRunning 4000000000 is above the signed 32-bit range, is stored as its four unsigned bytes
  // at 24 and decodes back whole; lostGold -1 becomes FF FF FF FF at 36, and state34 -7 becomes F9
  // FF at 34.
  TStateRec s;
  s.latestHero = "Someone";
  s.daysRunning = 4000000000LL;
  s.state30 = 99;
  s.state34 = -7;
  s.lostGold = -1;
  const std::string sb = EncodeStateRec(s);
  ExpectSpots(sb, {{0, HexOf("Someone").c_str()},
                   {20, "FFFFFFFF"},
                   {24, "00286BEE"},
                   {28, "FFFF"},
                   {30, "63000000"},
                   {34, "F9FF"},
                   {36, "FFFFFFFF"}});
  TStateRec s2;
  DecodeStateRec(sb, s2);
  EXPECT_EQ(EncodeStateRec(s2), sb);
  EXPECT_EQ(s2.daysRunning, 4000000000LL);

  // The trainer keeps its default weapon text at 30; expNeeded 5000000 lands at 210 as 40 4B 4C 00
  // and defGained -3 at 208 as FD FF.
  TTrainerRec t;
  t.name = "Master";
  t.expNeeded = 5000000;
  t.defGained = -3;
  const std::string tb = EncodeTrainerRec(t);
  ExpectSpots(tb, {{30, HexOf("Fists").c_str()}, {200, "0500"}, {208, "FDFF"}, {210, "404B4C00"}});
  TTrainerRec t2;
  DecodeTrainerRec(tb, t2);
  EXPECT_EQ(EncodeTrainerRec(t2), tb);

  // The monster defaults 5, 500 and 1 sit at 60, 64 and 128, with the weapon text at 68 and the
  // hit points, 15000 as 98 3A 00 00, at 132.
  TMonsterRec m;
  m.name = "Thing";
  m.hitPoints = 15000;
  const std::string mb = EncodeMonsterRec(m);
  ExpectSpots(mb, {{60, "05000000"},
                   {64, "F4010000"},
                   {68, HexOf("Fists").c_str()},
                   {128, "01000000"},
                   {132, "983A0000"}});
  TMonsterRec m2;
  DecodeMonsterRec(mb, m2);
  EXPECT_EQ(EncodeMonsterRec(m2), mb);

  // A price of 4000000000 fits in unsigned 32 bits and decodes back whole, while a bonus of -1 is
  // written as four zero bytes and decodes as 0, so a negative bonus is not kept.
  TWeapArmRec w;
  w.name = "Blade";
  w.price = 4000000000LL;
  w.bonus = -1;
  const std::string wb = EncodeWeapArmRec(w);
  ExpectSpots(wb, {{20, "00286BEE"}, {24, "00000000"}});
  TWeapArmRec w2;
  DecodeWeapArmRec(wb, w2);
  EXPECT_EQ(w2.price, 4000000000LL);
  EXPECT_EQ(w2.bonus, 0);
}

// Defaults that new records and the stock tables start from; the trainer's hit points, gains and
// experience needed add up to 5 in total.
TEST(Records, StateAndTableDefaults) {
  TStateRec s;
  EXPECT_EQ(s.latestHero, "Master Halvard");
  EXPECT_EQ(s.odanMarriedTo, -1);
  EXPECT_EQ(s.linnetMarriedTo, -1);
  EXPECT_EQ(s.wonBy, -1);
  EXPECT_EQ(s.lostGold, 100);
  TTrainerRec t;
  EXPECT_EQ(t.weapon, "Fists");
  EXPECT_EQ(t.strength, 5);
  EXPECT_EQ(t.hitPoints + t.hpGained + t.strGained + t.defGained + t.expNeeded, 5);
  EXPECT_FALSE(t.beatenLine.empty());
  EXPECT_NE(t.readyLine1.find("&PWE"), std::string::npos);
  TMonsterRec m;
  EXPECT_EQ(m.strength, 5);
  EXPECT_EQ(m.gold, 500);
  EXPECT_EQ(m.weapon, "Fists");
  EXPECT_EQ(m.experience, 1);
  EXPECT_EQ(m.hitPoints, 1);
  EXPECT_FALSE(m.deathLine.empty());
}

}  // namespace
