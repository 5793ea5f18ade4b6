// Two kelvcfg sessions on one game at the same time, as two sysops (or a
// sysop and the console) would run them: each one's save keeps the other's.
#include <gtest/gtest.h>

#include "e2e/cfgrun.h"
#include "e2e/kelvcfg_bytes.h"
#include "e2e/kelvcfg_drive.h"

namespace e2e {
namespace {

TEST(KelvcfgTogether, EachSavesItsOwnOptionAndBothStay) {
  TTempFolder game;
  ASSERT_TRUE(game.Write("kelv.ini", "; our board\r\nSysopName=Sam\r\n"));
  TCfgProcess a, b;
  ASSERT_TRUE(StartAtMenu(a, game.Dir()));
  ASSERT_TRUE(StartAtMenu(b, game.Dir()));
  // Both open the options before either saves.
  ASSERT_TRUE(Step(a, "1", "Game Options  (page 1 of 3)"));
  ASSERT_TRUE(Step(b, "1", "Game Options  (page 1 of 3)"));
  ASSERT_TRUE(Step(a, "9", "  Choice: "));  // Clean mode on
  ASSERT_TRUE(Step(a, "q", "  kelv.ini saved."));
  ASSERT_TRUE(Step(a, " ", kMainMenuEnd));
  ASSERT_TRUE(Step(b, "3", "Forest fights per day (1..32000): "));
  ASSERT_TRUE(Step(b, "40\r", "  Choice: "));
  ASSERT_TRUE(Step(b, "q", "  kelv.ini saved."));
  ASSERT_TRUE(Step(b, " ", kMainMenuEnd));
  EXPECT_EQ(game.Read("kelv.ini"),
            "; our board\r\nSysopName=Sam\r\nCleanMode=\t\ttrue\r\nForestFightsPerDay=\t40\r\n");
  // Each one's next screen shows the other's change.
  ASSERT_TRUE(Step(a, "1", "  Choice: "));
  EXPECT_NE(ShownText(a.Output()).rfind("  [3] Forest fights per day" + std::string(13, ' ') +
                                        "40\r\n"),
            std::string::npos);
  ASSERT_TRUE(Step(b, "1", "  Choice: "));
  EXPECT_NE(ShownText(b.Output()).rfind("  [9] Clean mode" + std::string(24, ' ') + "Yes\r\n"),
            std::string::npos);
  ASSERT_TRUE(Step(a, "q", kMainMenuEnd));
  ASSERT_TRUE(Step(b, "q", kMainMenuEnd));
  ASSERT_TRUE(QuitFromMenu(a));
  ASSERT_TRUE(QuitFromMenu(b));
}

// Renames one master in a session that sits in the Masters list.
::testing::AssertionResult RenameMaster(TCfgProcess& cfg, const std::string& level,
                                        const std::string& name) {
  auto r = Step(cfg, "e", "Master (level)");
  if (r) r = Step(cfg, level + "\r", "  Choice: ");
  if (r) r = Step(cfg, "1", "Name");
  if (r) r = Step(cfg, name + "\r", "  Choice: ");
  if (r) r = Step(cfg, "q", kListEnd);
  if (r) r = Step(cfg, "s", "Press any key...");
  if (r) r = Step(cfg, " ", kListEnd);
  return r;
}

TEST(KelvcfgTogether, EachSavesItsOwnMasterAndBothStay) {
  TTempFolder game;
  TCfgProcess a, b;
  ASSERT_TRUE(StartAtMenu(a, game.Dir()));
  ASSERT_TRUE(StartAtMenu(b, game.Dir()));
  for (TCfgProcess* cfg : {&a, &b}) {
    ASSERT_TRUE(Step(*cfg, "4", kTablesMenuEnd));
    ASSERT_TRUE(Step(*cfg, "3", kListEnd));
  }
  ASSERT_TRUE(RenameMaster(a, "1", "Alpha"));
  ASSERT_TRUE(RenameMaster(b, "2", "Beta"));
  const std::string saved = game.Read("trainers.bin");
  ASSERT_EQ(saved.size(), 11u * 214u);
  EXPECT_EQ(saved.substr(0, 6), std::string("Alpha\0", 6));
  EXPECT_EQ(saved.substr(214, 4), "Beta");
  // B's list after its save shows A's master too.
  std::vector<std::string> screen = LastScreen(b.Output());
  EXPECT_NE(LineStarting(screen, "   1   Alpha "), "") << Visible(Tail(b.Output()));
  for (TCfgProcess* cfg : {&a, &b}) {
    ASSERT_TRUE(Step(*cfg, "q", kTablesMenuEnd));
    ASSERT_TRUE(Step(*cfg, "q", kMainMenuEnd));
    ASSERT_TRUE(QuitFromMenu(*cfg));
  }
}

}  // namespace
}  // namespace e2e
