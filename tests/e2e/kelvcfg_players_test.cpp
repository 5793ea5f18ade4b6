// The player editor of kelvcfg driven over pipes, with player.bin checked
// byte by byte after each change, and next to a game that holds records.
#include <gtest/gtest.h>

#include "e2e/cfgrun.h"
#include "e2e/kelvcfg_drive.h"
#include "platform/clock.h"
#include "platform/reclock.h"

namespace e2e {
namespace {

using namespace prec;

// A player with every field the editor never edits filled, so that a
// rewrite that loses or moves any of them shows.
std::string CarryingPlayer(const std::string& name) {
  // 255 characters cycling through 90 printable ones from '!' to 'z': i = 90 wraps back to '!'.
  std::string long197;
  for (int i = 0; i < 255; ++i) long197.push_back(static_cast<char>('!' + i % 90));
  // Each field set here is one the editor never edits, so a byte lost or moved in a rewrite shows
  // up.
  return TPlayerBytes(name)
      .Text(kRealName, 50, name + " of the BBS")
      .Flag(kFlag162, true)
      .Text(kTimeText, 5, "07:45")
      .Flag(kDayFlags + 4, true)
      .Flag(kFlag196, true)
      .Text(kText197, 255, long197)
      .Text(kText452, 255, "middle text")
      .Text(kText708, 99, std::string(99, 'z'))
      .Bytes();
}

// Records are joined in order, so vector index = record number in player.bin.
std::string Join(const std::vector<std::string>& recs) {
  std::string all;
  for (const std::string& r : recs) all += r;
  return all;
}

// From the main menu into the player editor's list.
::testing::AssertionResult OpenPlayerEditor(TCfgProcess& cfg, int records) {
  // The editor's title gives the record count, which this checks too.
  return Step(cfg, "3", "Player Editor (" + std::to_string(records) + " records)");
}

// Edits record n: the keys of the field list, then `save` ("s", "w" or "q").
::testing::AssertionResult EditRecord(TCfgProcess& cfg, int n, int count,
                                      const std::vector<std::pair<std::string, std::string>>& keys,
                                      const std::string& save, const std::string& after) {
  ::testing::AssertionResult r =
      Step(cfg, "e", "Record number (0.." + std::to_string(count - 1) + "): ");
  if (r) r = Step(cfg, std::to_string(n) + "\r", "  Choice: ");
  for (const auto& k : keys) {
    if (r) r = Step(cfg, k.first, k.second);
  }
  if (r) r = Step(cfg, "q", "Discard changes");
  if (r) r = Step(cfg, save, after);
  return r;
}

TEST(KelvcfgPlayers, EditedFieldIsTheOnlyChangeInTheFile) {
  TTempFolder game;
  const std::string original = Join({CarryingPlayer("Ann"), CarryingPlayer("Ben")});
  ASSERT_TRUE(game.Write("player.bin", original));
  TCfgProcess cfg;
  ASSERT_TRUE(StartAtMenu(cfg, game.Dir()));
  ASSERT_TRUE(OpenPlayerEditor(cfg, 2));
  // Gold on hand (key B) to 123456, saved.
  ASSERT_TRUE(EditRecord(cfg, 1, 2,
                         {{"b", "Gold on hand (0..2000000000): "}, {"123456\r", "  Choice: "}}, "s",
                         "Press any key..."));
  EXPECT_NE(cfg.Output().find("Player #1: Ben"), std::string::npos);
  ASSERT_TRUE(Step(cfg, " ", "Player Editor (2 records)"));
  ASSERT_TRUE(Step(cfg, "q", "Main Menu"));
  ASSERT_TRUE(QuitFromMenu(cfg));
  std::string want = original;
  // Only the second record's 4-byte gold field differs; every other byte of both records must be
  // as written.
  want.replace(kSize + kGold, 4, std::string("\x40\xE2\x01\x00", 4));  // 123456
  EXPECT_EQ(game.Read("player.bin"), want);
}

TEST(KelvcfgPlayers, DeadAndHitPointRule) {
  TTempFolder game;
  // Both records are dead with 0 of 25 hit points.
  const std::string dead0 =
      TPlayerBytes("Dee").Flag(kDead, true).Int(kHitPoints, 2, 0).Int(kMaxHitPoints, 2, 25).Bytes();
  ASSERT_TRUE(game.Write("player.bin", Join({dead0, dead0})));
  TCfgProcess cfg;
  ASSERT_TRUE(StartAtMenu(cfg, game.Dir()));
  ASSERT_TRUE(OpenPlayerEditor(cfg, 2));
  // Record 0: "Dead" (page 2, key C) turned off, saved: alive with 25.
  ASSERT_TRUE(EditRecord(cfg, 0, 2, {{"+", "(page 2 of 4)"}, {"c", "  Choice: "}}, "s",
                         "Press any key..."));
  EXPECT_TRUE(cfg.WaitFor("  Hit points were 0 - set to 25 so the player is alive.", 1000));
  ASSERT_TRUE(Step(cfg, " ", "Player Editor (2 records)"));
  // Record 1: only the charm changes; still dead, so it keeps 0.
  const size_t mark = cfg.Mark();
  ASSERT_TRUE(EditRecord(cfg, 1, 2, {{"a", "Charm (0..32000): "}, {"9\r", "  Choice: "}}, "s",
                         "Press any key..."));
  // Record 1 stays dead, so no hit point message may follow the mark.
  EXPECT_EQ(cfg.Output().find("Hit points were", mark), std::string::npos);
  ASSERT_TRUE(Step(cfg, " ", "Player Editor (2 records)"));
  ASSERT_TRUE(Step(cfg, "q", "Main Menu"));
  ASSERT_TRUE(QuitFromMenu(cfg));

  const std::string file = game.Read("player.bin");
  ASSERT_EQ(file.size(), 2 * kSize);
  std::string want0 = dead0, want1 = dead0;
  // The dead flag goes to 0 and the 2-byte hit points become 0x19, that is 25, low byte first.
  want0[kDead] = '\0';
  want0.replace(kHitPoints, 2, std::string("\x19\x00", 2));
  want1.replace(kCharm, 2, std::string("\x09\x00", 2));
  EXPECT_EQ(RecordOf(file, 0), want0);
  EXPECT_EQ(RecordOf(file, 1), want1);
}

TEST(KelvcfgPlayers, DeleteMarksXAndRemovesTheMailFile) {
  TTempFolder game;
  const std::vector<std::string> recs = {
      CarryingPlayer("Ann"), TPlayerBytes("Ben").Flag(kOnNow, true).Bytes(), CarryingPlayer("Cid")};
  ASSERT_TRUE(game.Write("player.bin", Join(recs)));
  // mail1.kld goes with record 1, while mail10.kld shares its prefix and must stay.
  ASSERT_TRUE(game.Write("mail1.kld", "for Ben"));
  ASSERT_TRUE(game.Write("mail10.kld", "for someone else"));
  TCfgProcess cfg;
  ASSERT_TRUE(StartAtMenu(cfg, game.Dir()));
  ASSERT_TRUE(OpenPlayerEditor(cfg, 3));
  ASSERT_TRUE(Step(cfg, "d", "Record number to delete (0..2): "));
  ASSERT_TRUE(Step(cfg, "1\r", "Delete Ben? (y/N) "));
  ASSERT_TRUE(Step(cfg, "y", "(deleted)"));
  ASSERT_TRUE(cfg.WaitFor("  Choice: ", 5000, cfg.Output().rfind("(deleted)")));
  ASSERT_TRUE(Step(cfg, "q", "Main Menu"));
  ASSERT_TRUE(QuitFromMenu(cfg));

  std::string ben = recs[1];
  // A deleted record's name and real name become "X" padded with zeros, and its on-now flag is
  // cleared; every other byte is kept.
  ben.replace(kName, 20, "X" + std::string(19, '\0'));
  ben.replace(kRealName, 50, "X" + std::string(49, '\0'));
  ben[kOnNow] = '\0';
  EXPECT_EQ(game.Read("player.bin"), recs[0] + ben + recs[2]);
  EXPECT_FALSE(game.Exists("mail1.kld"));
  EXPECT_TRUE(game.Exists("mail10.kld"));
}

// New day for everyone on game day 0 (no state.bin) and on day 57.
TEST(KelvcfgPlayers, NewDayForEveryone) {
  // Day 0 runs without a state.bin; day 57 fits in the single byte written at offset 24.
  for (int64_t today : {0, 57}) {
    SCOPED_TRACE(today);
    TTempFolder game;
    std::string state;
    if (today != 0) {
      // state.bin's one 40-byte record: latestHero T(20) ... daysRunning U32 at 24.
      state = std::string(40, '\0');
      state.replace(0, 5, "Hero!");
      state[24] = static_cast<char>(today);
      ASSERT_TRUE(game.Write("state.bin", state));
    }
    // Only "Due" and "Due2" are due today and may change; "Later" is 3 days ahead, and the records
    // named "X" and "" are left alone though due.
    const std::vector<std::string> recs = {
        TPlayerBytes("Due").Int(kLastDay, 4, today).Bytes(),
        TPlayerBytes("Later").Int(kLastDay, 4, today + 3).Bytes(),
        TPlayerBytes("X").Int(kLastDay, 4, today).Bytes(),
        TPlayerBytes("").Int(kLastDay, 4, today).Bytes(),
        TPlayerBytes("Due2").Int(kLastDay, 4, today).Flag(kOnNow, true).Bytes(),
    };
    ASSERT_TRUE(game.Write("player.bin", Join(recs)));
    TCfgProcess cfg;
    ASSERT_TRUE(StartAtMenu(cfg, game.Dir()));
    ASSERT_TRUE(OpenPlayerEditor(cfg, 5));
    ASSERT_TRUE(Step(cfg, "a", "Give every player a new day at their next login? (y/N) "));
    ASSERT_TRUE(Step(cfg, "y", "Press any key..."));
    EXPECT_NE(cfg.Output().find("  Done."), std::string::npos);
    ASSERT_TRUE(Step(cfg, " ", "Player Editor (5 records)"));
    ASSERT_TRUE(Step(cfg, "q", "Main Menu"));
    ASSERT_TRUE(QuitFromMenu(cfg));

    // A due record's last day is set one day back, 57 to 56, or to 1 on day 0.
    const int64_t newDay = today == 0 ? 1 : today - 1;
    std::vector<std::string> want = recs;
    want[0] = TPlayerBytes("Due").Int(kLastDay, 4, newDay).Bytes();
    want[4] = TPlayerBytes("Due2").Int(kLastDay, 4, newDay).Flag(kOnNow, true).Bytes();
    EXPECT_EQ(game.Read("player.bin"), Join(want));
    if (today == 0) {
      // On day 0 no state.bin may be made; on day 57 it is left as it was.
      EXPECT_FALSE(game.Exists("state.bin")) << "day 0 needs no state.bin";
    } else {
      EXPECT_EQ(game.Read("state.bin"), state);
    }
  }
}

TEST(KelvcfgPlayers, OnNowClearedOnlyWhereSet) {
  TTempFolder game;
  // Record 0 holds a true flag162 as 0x01: any rewrite would make it 0xFF.
  const std::vector<std::string> recs = {
      CarryingPlayer("Off").replace(kFlag162, 1, "\x01"),
      TPlayerBytes("On").Flag(kOnNow, true).Bytes(),
      TPlayerBytes("On2").Flag(kOnNow, true).Flag(kDead, true).Bytes(),
  };
  ASSERT_TRUE(game.Write("player.bin", Join(recs)));
  TCfgProcess cfg;
  ASSERT_TRUE(StartAtMenu(cfg, game.Dir()));
  ASSERT_TRUE(OpenPlayerEditor(cfg, 3));
  // The list is drawn before "o" is sent.
  EXPECT_TRUE(cfg.WaitFor("alive", 5000));
  // O clears the on-now flag everywhere it is set.
  ASSERT_TRUE(Step(cfg, "o", "Press any key..."));
  ASSERT_TRUE(Step(cfg, " ", "Player Editor (3 records)"));
  ASSERT_TRUE(Step(cfg, "q", "Main Menu"));
  ASSERT_TRUE(QuitFromMenu(cfg));
  std::string want = recs[0] + recs[1] + recs[2];
  // Only the on-now bytes of records 1 and 2 change; record 0, its 0x01 flag byte included, stays
  // byte for byte.
  want[kSize + kOnNow] = '\0';
  want[2 * kSize + kOnNow] = '\0';
  EXPECT_EQ(game.Read("player.bin"), want);
}

// The game holds record 1 locked (this test process stands for it): the
// editor still lists and edits the other records, and its save of record 1
// waits until the lock is released.
TEST(KelvcfgPlayers, HeldRecordBlocksOnlyItsOwnWrite) {
  TTempFolder game;
  const std::vector<std::string> recs = {CarryingPlayer("Ann"), CarryingPlayer("Ben"),
                                         CarryingPlayer("Cid")};
  ASSERT_TRUE(game.Write("player.bin", Join(recs)));
  plat::TSharedFile gameSide;
  int err = 0;
  ASSERT_TRUE(gameSide.Open(game.Path("player.bin"), &err)) << err;
  const int64_t lockAt = (int64_t(1) << 62) + int64_t(kSize);  // record 1
  // The lock covers one record's length, kSize bytes, held by this test process.
  ASSERT_TRUE(gameSide.LockRange(lockAt, int64_t(kSize), false));

  TCfgProcess cfg;
  ASSERT_TRUE(StartAtMenu(cfg, game.Dir()));
  ASSERT_TRUE(OpenPlayerEditor(cfg, 3));
  // The wait starts at the editor's title, so the list is fully drawn before it is checked.
  ASSERT_TRUE(cfg.WaitFor("  Choice: ", 5000, cfg.Output().rfind("Player Editor")));
  EXPECT_NE(cfg.Output().find("    1  Ben "), std::string::npos) << "listed while held";
  // Record 2: charm to 5, saved at once.
  ASSERT_TRUE(EditRecord(cfg, 2, 3, {{"a", "Charm (0..32000): "}, {"5\r", "  Choice: "}}, "s",
                         "Press any key..."));
  ASSERT_TRUE(Step(cfg, " ", "Player Editor (3 records)"));
  std::string want2 = recs[2];
  want2.replace(kCharm, 2, std::string("\x05\x00", 2));
  // Record 2 can be saved while record 1 is still held.
  EXPECT_EQ(RecordOf(game.Read("player.bin"), 2), want2);

  // Record 1 is free while the editor reads it, and held again when it saves.
  ASSERT_TRUE(gameSide.UnlockRange(lockAt, int64_t(kSize)));
  ASSERT_TRUE(Step(cfg, "e", "Record number (0..2): "));
  ASSERT_TRUE(Step(cfg, "1\r", "Player #1: Ben"));
  ASSERT_TRUE(cfg.WaitFor("  Choice: ", 5000, cfg.Output().rfind("Player #1: Ben")));
  ASSERT_TRUE(Step(cfg, "a", "Charm (0..32000): "));
  ASSERT_TRUE(Step(cfg, "7\r", "  Choice: "));
  ASSERT_TRUE(Step(cfg, "q", "Discard changes"));
  ASSERT_TRUE(cfg.WaitFor("  Choice: ", 5000, cfg.Output().rfind("Discard changes")));
  // The lock comes back only once the save question is up, so only the write itself can be
  // blocked.
  ASSERT_TRUE(gameSide.LockRange(lockAt, int64_t(kSize), false));
  const size_t mark = cfg.Mark();
  ASSERT_TRUE(cfg.Send("s"));
  // For 1.5 s no "Saved." may appear, and the file must still hold record 1's old bytes.
  EXPECT_FALSE(cfg.WaitFor("Saved.", 1500, mark)) << "saved while the game held the record";
  EXPECT_EQ(game.Read("player.bin"), recs[0] + recs[1] + want2);
  ASSERT_TRUE(gameSide.UnlockRange(lockAt, int64_t(kSize)));
  // Once released, the waiting save must go through within 10 s.
  ASSERT_TRUE(cfg.WaitFor("Saved.", 10000, mark)) << Visible(Tail(cfg.Output()));
  ASSERT_TRUE(Step(cfg, " ", "Player Editor (3 records)"));
  ASSERT_TRUE(Step(cfg, "q", "Main Menu"));
  ASSERT_TRUE(QuitFromMenu(cfg));
  std::string want1 = recs[1];
  want1.replace(kCharm, 2, std::string("\x07\x00", 2));
  // In the end records 1 and 2 each hold their new charm, and record 0 is unchanged.
  EXPECT_EQ(game.Read("player.bin"), recs[0] + want1 + want2);
}

}  // namespace
}  // namespace e2e
