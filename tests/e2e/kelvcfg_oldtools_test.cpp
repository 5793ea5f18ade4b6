// kelvcfg -406 over pipes: the KELV 4.06 tools on a PLAYER.DAT of 20
// records built byte by byte from the older edition's layout.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "e2e/cfgrun.h"
#include "e2e/kelvcfg_bytes.h"
#include "e2e/kelvcfg_drive.h"

namespace e2e {
namespace {

// Bytes per record in a KELV 4.06 PLAYER.DAT.
constexpr size_t kRec = 236;
constexpr const char* kListEnd406 = "Back\r\n  Choice: ";
// Byte ranges of a record that the tools never change.
const std::pair<size_t, size_t> kKept[] = {{74, 4},  {168, 2}, {171, 8}, {182, 26},
                                           {220, 1}, {223, 6}, {233, 3}};

// Fills every byte with a pattern first, so the bytes the tools must keep are not zero; byte 74,
// for example, holds 0x40 + (74*7)%50 = 0x40 + 18 = 0x52.
std::string OldRecord(const std::string& name, int level, int lastDay) {
  std::string b(kRec, '\0');
  for (size_t i = 0; i < kRec; ++i) b[i] = static_cast<char>(0x40 + (i * 7) % 50);
  auto put = [&](size_t at, int width, int64_t v) { b.replace(at, width, LeInt(v, width)); };
  // The name is a length byte followed by its characters.
  b[0] = static_cast<char>(name.size());
  b.replace(1, name.size(), name);
  b[21] = 0;
  // Hit points, 30 here; 55 at 78 is the value the save later puts in these bytes.
  put(72, 2, 30);
  put(78, 2, 55);
  put(80, 2, 1);
  put(103, 2, 0);
  put(105, 2, 10);
  put(107, 2, 3);
  put(109, 4, 500);
  put(113, 4, 0);
  put(117, 2, 1);
  put(119, 2, 10);
  put(121, 2, 1);
  put(123, 2, 0);
  put(125, 2, 0);
  put(127, 2, level);
  // Day last played, the value the new-day tool takes back by one.
  put(129, 2, lastDay);
  put(152, 2, 1);
  b[154] = 0;
  b[155] = 0;
  put(156, 2, 0);
  // The list shows this value beside the level: 100 for level 1.
  put(158, 4, level * 100);
  b[162] = 0;
  b[163] = 0;
  put(164, 2, 0);
  put(166, 2, 0);
  b[170] = 0;
  b[179] = 1;
  put(180, 2, 0);
  put(208, 2, -1);
  put(210, 2, 0);
  put(212, 2, 0);
  for (size_t i = 214; i < 220; ++i) b[i] = 0;
  put(221, 2, -1);
  put(229, 2, 0);
  b[231] = 0;
  b[232] = 0;
  return b;
}

TEST(KelvcfgOldTools, TwentyPlayersPagesNewDayHitPointsAndOneBackup) {
  TTempFolder game;
  std::string file;
  for (int n = 0; n < 20; ++n) {
    // The colour code in each name must not show in the list; records 0 to 9 last played day 57,
    // today, the rest day 50.
    std::string r = OldRecord("Player `2" + std::to_string(n), 1 + n % 12, n < 10 ? 57 : 50);
    if (n == 5) {
      r[154] = 5;                       // dead
      r.replace(72, 2, LeInt(0, 2));    // with no hit points
    }
    if (n == 7) r[170] = 1;             // playing now
    file += r;
  }
  ASSERT_TRUE(game.Write("player.dat", file));
  // TIME.DAT gives today's day for the list and for the new-day tool.
  ASSERT_TRUE(game.Write("TIME.DAT", "57\r\n"));

  TCfgProcess cfg;
  ASSERT_TRUE(cfg.Start({"-p", game.Dir(), "-406"}));
  ASSERT_TRUE(cfg.WaitFor("  Choice: ", 10000));
  EXPECT_NE(LineStarting(LastScreen(cfg.Output()), "  KELV 4.06 directory: " + game.Dir()), "");
  EXPECT_FALSE(game.Exists("kelv.ini")) << "old-version mode leaves kelv.ini alone";
  ASSERT_TRUE(Step(cfg, "p", kListEnd406));
  std::vector<std::string> screen = LastScreen(cfg.Output());
  EXPECT_NE(LineStarting(screen, "  Today is day 57 (TIME.DAT)."), "");
  // Record, name, level, the value at byte 158, last day, and state, with "on" for record 7.
  EXPECT_NE(LineStarting(screen, "    0  Player 0                 1         100   57  alive"), "");
  EXPECT_NE(LineStarting(screen, "    5  Player 5                 6         600   57  dead"), "");
  EXPECT_NE(LineStarting(screen, "    7  Player 7                 8         800   57  alive on"), "");
  // 14 records to a page: 0 to 13 on the first, 14 to 19 on the second.
  EXPECT_NE(LineStarting(screen, "   13  Player 13"), "");
  EXPECT_EQ(LineStarting(screen, "   14  Player 14"), "");
  EXPECT_NE(LineStarting(screen, "  [N] Next page"), "");
  EXPECT_EQ(LineStarting(screen, "  [P] Previous page"), "");
  ASSERT_TRUE(Step(cfg, "n", kListEnd406));
  screen = LastScreen(cfg.Output());
  EXPECT_NE(LineStarting(screen, "   14  Player 14"), "");
  EXPECT_NE(LineStarting(screen, "   19  Player 19"), "");
  EXPECT_EQ(LineStarting(screen, "   13  Player 13"), "");
  EXPECT_EQ(LineStarting(screen, "  [N] Next page"), "");
  EXPECT_NE(LineStarting(screen, "  [P] Previous page"), "");

  // A new day for record 3, last played today: its day goes back by one.
  ASSERT_TRUE(Step(cfg, "r", "  Record number (0..19): "));
  // Record 3 last played on day 57, today.
  ASSERT_TRUE(Step(cfg, "3\r", "Press any key..."));
  EXPECT_NE(cfg.Output().find("  New day at the next login."), std::string::npos);
  ASSERT_TRUE(Step(cfg, " ", kListEnd406));
  EXPECT_EQ(LeIntAt(game.Read("player.dat"), 3 * kRec + 129, 2, false), 56);
  // The backup holds the file as it was before this first write.
  EXPECT_EQ(game.Read("PLAYER.BAK"), file) << "the file before the first write";

  // Record 5: dead with 0 hit points; Dead cleared on page 2 (key C).
  ASSERT_TRUE(Step(cfg, "e", "  Record number (0..19): "));
  ASSERT_TRUE(Step(cfg, "5\r", kFieldsEnd));
  EXPECT_NE(LineStarting(LastScreen(cfg.Output()),
                         " KELV 5.02 FP Setup - KELV 4.06 player #5: Player 5"),
            "");
  ASSERT_TRUE(Step(cfg, "+", kFieldsEnd));
  EXPECT_NE(LineStarting(LastScreen(cfg.Output()), "  [C] Dead                              Yes"), "");
  ASSERT_TRUE(Step(cfg, "c", kFieldsEnd));
  ASSERT_TRUE(Step(cfg, "q", "  Choice: "));
  // Clearing Dead with 0 hit points makes the save set them to 55.
  ASSERT_TRUE(Step(cfg, "s", "Press any key..."));
  const std::string out = cfg.Output();
  EXPECT_NE(out.find("  Hit points were 0 - set to 55 so the player is alive."), std::string::npos);
  EXPECT_NE(out.find("  Saved (the file before your first change today is PLAYER.BAK)."),
            std::string::npos);
  ASSERT_TRUE(Step(cfg, " ", kListEnd406));
  std::string now = game.Read("player.dat");
  // Every range in `kKept` must come through the save byte for byte.
  const std::string before5 = file.substr(5 * kRec, kRec), after5 = now.substr(5 * kRec, kRec);
  EXPECT_EQ(after5[154], 0);
  EXPECT_EQ(LeIntAt(after5, 72, 2, true), 55);
  for (const auto& r : kKept)
    EXPECT_EQ(after5.substr(r.first, r.second), before5.substr(r.first, r.second)) << r.first;

  // Clearing "playing now" writes record 7 only; PLAYER.BAK stays the first copy.
  ASSERT_TRUE(Step(cfg, "o", "Press any key..."));
  ASSERT_TRUE(Step(cfg, " ", kListEnd406));
  now = game.Read("player.dat");
  EXPECT_EQ(now[7 * kRec + 170], 0);
  // Records after 7 are unchanged.
  EXPECT_EQ(now.substr(8 * kRec), file.substr(8 * kRec));
  EXPECT_EQ(game.Read("PLAYER.BAK"), file);
  ASSERT_TRUE(Step(cfg, "q", "  Choice: "));
  int code = -1;
  ASSERT_TRUE(cfg.Send("q"));
  ASSERT_TRUE(cfg.WaitExit(10000, &code));
  EXPECT_EQ(code, 0);
}

TEST(KelvcfgOldTools, NoPlayerFileIsSaidAndNothingMade) {
  TTempFolder game;
  TCfgProcess cfg;
  // The options work in either order.
  ASSERT_TRUE(cfg.Start({"-406", "-p", game.Dir()}));
  ASSERT_TRUE(cfg.WaitFor("No KELV 4.06 PLAYER.DAT in " + game.Dir(), 10000));
  int code = -1;
  // One key after the message ends the program.
  ASSERT_TRUE(cfg.Send(" "));
  ASSERT_TRUE(cfg.WaitExit(10000, &code));
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(game.Files().empty());
}

}  // namespace
}  // namespace e2e
