// The KELV 4.06 record layout, TIME.DAT, new days, the playing-now mark and
// the once-a-run PLAYER.BAK.
#include "setup/oldtools/oldrec.h"

#include <gtest/gtest.h>

#include "setup/oldtools/oldfiles.h"
#include "unit/cfgkit/cfgfixture.h"

namespace {

// Byte ranges that no field covers.
const std::pair<size_t, size_t> kUncovered[] = {{74, 4},  {168, 2}, {171, 8}, {182, 26},
                                                {220, 1}, {223, 6}, {233, 3}};

// Writes v little-endian, low byte first, in width bytes at offset at. Negative values keep their
// two's-complement bytes, so -1 at width 2 gives FF FF.
void PutLe(std::string& b, size_t at, int width, int64_t v) {
  for (int i = 0; i < width; ++i)
    b[at + static_cast<size_t>(i)] = static_cast<char>(static_cast<uint64_t>(v) >> (8 * i));
}

// A record written byte by byte from the layout, with a pattern in the
// bytes no field covers and after the texts.
std::string Record(const std::string& name, int64_t lastDay) {
  // The string is exactly kOldRecSize bytes, one record, 236 bytes as the file tests slice it.
  std::string b(kOldRecSize, '\0');
  // Fills every byte with a repeating non-zero pattern first, so a byte the encoder drops or
  // zeroes shows up when compared.
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>(0xA0 + i % 7);
  // A text field is a length byte followed by the characters; the bytes after the text keep the
  // pattern.
  auto text = [&](size_t at, const std::string& s) {
    b[at] = static_cast<char>(s.size());
    b.replace(at + 1, s.size(), s);
  };
  text(0, name);
  text(21, "Real Name");
  PutLe(b, 72, 2, 0);       // hit points
  PutLe(b, 78, 2, 55);      // max
  PutLe(b, 80, 2, 3);
  text(82, "Axe");
  PutLe(b, 103, 2, 5);      // seen master
  PutLe(b, 105, 2, 12);
  PutLe(b, 107, 2, 3);
  PutLe(b, 109, 4, 123456);
  PutLe(b, 113, 4, 2000000000);
  PutLe(b, 117, 2, 9);
  PutLe(b, 119, 2, 10);
  PutLe(b, 121, 2, 11);
  PutLe(b, 123, 2, 0);
  PutLe(b, 125, 2, 5);
  PutLe(b, 127, 2, 4);
  PutLe(b, 129, 2, lastDay);
  text(131, "Coat");
  PutLe(b, 152, 2, 2);
  b[154] = 5;  // dead
  b[155] = 0;
  PutLe(b, 156, 2, 7);
  PutLe(b, 158, 4, 99999);
  b[162] = 5;
  b[163] = 0;
  PutLe(b, 164, 2, 1);
  PutLe(b, 166, 2, 2);
  b[170] = 1;
  b[179] = 2;
  PutLe(b, 180, 2, 1);
  PutLe(b, 208, 2, 7);
  PutLe(b, 210, 2, 1);
  PutLe(b, 212, 2, 2);
  for (size_t i = 214; i < 220; ++i) b[i] = static_cast<char>(i - 200);
  PutLe(b, 221, 2, 7);
  PutLe(b, 229, 2, 5);
  b[231] = 1;
  b[232] = 0;
  return b;
}

// EncodeOldPlayer takes the old bytes as its base, so getting b back shows every byte is
// reproduced, the uncovered ones included. The name keeps its backtick codes as they are.
TEST(OldRecord, RoundTripKeepsEveryByte) {
  const std::string b = Record("`2Seth", 40);
  TOldPlayer p = DecodeOldPlayer(b);
  EXPECT_EQ(p.name, "`2Seth");
  EXPECT_EQ(p.realName, "Real Name");
  EXPECT_EQ(p.bank, 2000000000);
  EXPECT_EQ(p.lastDay, 40);
  EXPECT_TRUE(p.dead);
  EXPECT_TRUE(p.seenMaster);
  EXPECT_FALSE(p.seenDragon);
  EXPECT_TRUE(p.playingNow);
  EXPECT_TRUE(p.horse);
  EXPECT_EQ(p.classNum, 2);
  EXPECT_EQ(p.usesThief, 19);
  EXPECT_EQ(p.marriedTo, 7);
  EXPECT_TRUE(p.weirdEventDue);
  EXPECT_EQ(EncodeOldPlayer(p, b), b);
}

// Changes fields past their limits and checks each against the bytes written.
TEST(OldRecord, WritingClampsFlagsAndKeepsUncoveredBytes) {
  const std::string b = Record("Seth", 40);
  TOldPlayer p = DecodeOldPlayer(b);
  p.name = "A much longer name than twenty";
  p.level = 99;
  p.hitPoints = -5;
  p.marriedTo = -1;
  p.playingNow = true;
  p.specialDone = true;
  p.seenDragon = true;
  p.weaponName = "Sword";
  std::string out = EncodeOldPlayer(p, b);
  ASSERT_EQ(out.size(), static_cast<size_t>(kOldRecSize));
  for (const auto& r : kUncovered) EXPECT_EQ(out.substr(r.first, r.second), b.substr(r.first, r.second)) << r.first;
  // The name is cut to 20 characters and its length byte says 20.
  EXPECT_EQ(out[0], 20);
  EXPECT_EQ(out.substr(1, 20), "A much longer name t");
  // "Sword" overwrites bytes 83 to 87 of the weapon field; the old pattern from 88 to 102 stays.
  EXPECT_EQ(out.substr(83 + 5, 15), b.substr(83 + 5, 15)) << "bytes after a text stay";
  // A level of 99 is written as 12.
  EXPECT_EQ(out[127], 12);
  // A hit point value of -5 is written as 0.
  EXPECT_EQ(out.substr(72, 2), std::string(2, '\0'));
  // A married-to value of -1 is written as FF FF in both of its places.
  EXPECT_EQ(out.substr(208, 2), "\xFF\xFF");
  EXPECT_EQ(out.substr(221, 2), "\xFF\xFF");
  // Setting seenDragon writes 5 into byte 123, which Record leaves at 0.
  EXPECT_EQ(out[123], 5);
  EXPECT_EQ(out[170], 1);
  EXPECT_EQ(out[231], 1);
  // A flag byte that is neither 0 nor 5 reads as no and is written as 0.
  std::string odd = b;
  odd[162] = 3;
  EXPECT_EQ(EncodeOldPlayer(DecodeOldPlayer(odd), odd)[162], 0);
}

// Each yes-or-no field reads by its own rule: five-flags and the horse only
// at their value, the game's own marks at any non-zero byte; married-to is
// read from its second place.
TEST(OldRecord, EachFieldReadsByItsOwnRule) {
  // Each case sets one byte, reads one field and names the result wanted.
  const struct {
    size_t at;
    char byte;
    bool (*get)(const TOldPlayer&);
    bool expect;
  } cases[] = {
      {103, 1, [](const TOldPlayer& p) { return p.seenMaster; }, false},
      {103, 5, [](const TOldPlayer& p) { return p.seenMaster; }, true},
      {180, 2, [](const TOldPlayer& p) { return p.horse; }, false},
      {180, 1, [](const TOldPlayer& p) { return p.horse; }, true},
      {170, 7, [](const TOldPlayer& p) { return p.playingNow; }, true},
      {170, 0, [](const TOldPlayer& p) { return p.playingNow; }, false},
      {231, 9, [](const TOldPlayer& p) { return p.specialDone; }, true},
      {232, 5, [](const TOldPlayer& p) { return p.flirtedPlayer; }, true},
      {232, 4, [](const TOldPlayer& p) { return p.flirtedPlayer; }, false},
  };
  // Each case starts from a fresh record, so only its one byte differs from Record's.
  for (const auto& c : cases) {
    std::string b = Record("Seth", 40);
    b[c.at] = c.byte;
    EXPECT_EQ(c.get(DecodeOldPlayer(b)), c.expect) << "byte " << c.at << " = " << int(c.byte);
  }
  // The two married-to places disagree here (3 and 9). Decoding takes 9, the value at 221.
  std::string b = Record("Seth", 40);
  PutLe(b, 208, 2, 3);
  PutLe(b, 221, 2, 9);
  TOldPlayer p = DecodeOldPlayer(b);
  EXPECT_EQ(p.marriedTo, 9);
  const std::string out = EncodeOldPlayer(p, b);
  EXPECT_EQ(out.substr(208, 2), out.substr(221, 2)) << "written to both places";
  // Five bytes decode: length 4 and "Seth" give the name, and the missing bytes read as zeros.
  EXPECT_EQ(DecodeOldPlayer(std::string("\x04Seth")).name, "Seth") << "a short record reads as zeros";
}

class OldFiles : public TCfgFixture {
 protected:
  // CloseOldFiles runs before the base fixture's own teardown.
  void TearDown() override {
    CloseOldFiles();
    TCfgFixture::TearDown();
  }
  // The read's success is not checked.
  std::string Read(const std::string& name) {
    std::string s;
    plat::ReadWholeFile(Path(name), &s);
    return s;
  }
};

// Only the first line counts: spaces around the number are accepted, and the 12 on line two is
// ignored. Empty text, a non-number or trailing letters all give -1. A "0" with no line end gives
// 0.
TEST_F(OldFiles, TodayFromTimeDat) {
  struct {
    const char* content;
    int64_t today;
  } cases[] = {{" 57 \r\n12\r\n", 57}, {"", -1}, {"x\r\n", -1}, {"5x\r\n", -1}, {"0", 0}};
  EXPECT_EQ(OldToday(game), -1) << "no TIME.DAT";
  for (const auto& c : cases) {
    MakeFile("time.dat", c.content);
    EXPECT_EQ(OldToday(game), c.today) << c.content;
  }
}

// The file holds three whole records plus 7 stray bytes. Those 7 bytes are never counted as a
// record and stay at the end.
TEST_F(OldFiles, NewDaysAndOneBackupPerRun) {
  const std::string original = Record("A", 57) + Record("B", 55) + Record("", 57) + "partial";
  MakeFile("player.dat", original);
  EXPECT_EQ(OldPlayerCount(game), 3);
  EXPECT_EQ(OldPartialBytes(game), 7);
  EXPECT_FALSE(OldNewDay(game, 0)) << "no TIME.DAT";
  MakeFile("TIME.DAT", "57\r\n");
  // Record A's last day equals TIME.DAT's 57, so it is a new day and its lastDay is written as 56.
  EXPECT_TRUE(OldNewDay(game, 0));
  EXPECT_TRUE(OldNewDay(game, 1));
  // Record C has an empty name, so it gets no new day.
  EXPECT_FALSE(OldNewDay(game, 2)) << "empty record";
  EXPECT_FALSE(OldNewDay(game, 3)) << "no whole record";
  std::string now = Read("player.dat");
  EXPECT_EQ(DecodeOldPlayer(now.substr(0, 236)).lastDay, 56);
  EXPECT_EQ(now.substr(236, 236), original.substr(236, 236)) << "55 is left as it is";
  EXPECT_EQ(now.substr(3 * 236), "partial");
  // The backup holds the file exactly as it was before the first write.
  EXPECT_EQ(Read("PLAYER.BAK"), original);

  // With today 0, record C's lastDay of 0 comes back as 1.
  MakeFile("TIME.DAT", "0\r\n");
  std::string third = Record("C", 0);
  ASSERT_TRUE(WriteOldRecord(game, 2, third));
  EXPECT_TRUE(OldNewDay(game, 2));
  EXPECT_EQ(DecodeOldPlayer(Read("player.dat").substr(2 * 236, 236)).lastDay, 1);
  // A second write in the same run leaves the first backup in place.
  EXPECT_EQ(Read("PLAYER.BAK"), original) << "one backup, of the file before the first write";
}

// Only the record with byte 170 set is rewritten, so the count is 1. That byte goes to 0 and every
// other byte stays, even a level of 50 that encoding would clamp.
TEST_F(OldFiles, ClearingPlayingNowWritesOnlyMarkedRecords) {
  std::string off = Record("Off", 3);
  off[170] = 0;
  std::string on = Record("On", 3);
  on[127] = 50;  // a level outside the editor's bounds survives
  MakeFile("PLAYER.DAT", off + on);
  EXPECT_EQ(ClearOldPlayingNow(game), 1);
  std::string now = Read("PLAYER.DAT");
  EXPECT_EQ(now.substr(0, 236), off);
  std::string want = on;
  want[170] = 0;
  EXPECT_EQ(now.substr(236), want);
}

// Without a player file the path is empty, the count is 0 and reading fails. No read creates
// PLAYER.DAT.
TEST_F(OldFiles, MissingPlayerFileIsNotCreated) {
  EXPECT_EQ(OldPlayerPath(game), "");
  EXPECT_EQ(OldPlayerCount(game), 0);
  std::string bytes;
  EXPECT_FALSE(ReadOldRecord(game, 0, &bytes));
  EXPECT_FALSE(plat::FileExists(Path("PLAYER.DAT")));
}

}  // namespace
