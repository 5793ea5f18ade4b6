// kelvcfg's game options and tournament screens driven over pipes, with
// kelv.ini compared byte for byte afterwards.
#include <gtest/gtest.h>

#include "e2e/cfgrun.h"
#include "e2e/kelvcfg_drive.h"

namespace e2e {
namespace {

// kelv.ini as written for the default settings with the given replacements
// (each "Key=<tabs>old" line text replaced as a whole).
std::string KelvIni(const std::vector<std::pair<std::string, std::string>>& changes = {}) {
  // The default file: tab-padded keys, then `[IGM]` with its comment lines and `[Tournament]`.
  std::string ini =
      "BBSName=\t\t\r\n"
      "SysopName=\t\t\r\n"
      "InactivityDays=\t\t15\r\n"
      "Delete1XP=\t\ttrue\r\n"
      "CleanMode=\t\tfalse\r\n"
      "DeedsToWin=\t\t3\r\n"
      "BankTransfersAllowed=\ttrue\r\n"
      "BankTransfersPerDay=\t2\r\n"
      "MaximumTransferAmount=\t2000000\r\n"
      "PlayerFightsPerDay=\t3\r\n"
      "ForestFightsPerDay=\t15\r\n"
      "ResurrectionDays=\t3\r\n"
      "OutOfTimeFile=\t\t\r\n"
      "SafeNode=\t\ttrue\r\n"
      "UseFancyMore=\t\ttrue\r\n"
      "NoNPCChatter=\t\tfalse\r\n"
      "Maelis=\t\t\ttrue\r\n"
      "FunkyFlowers=\t\ttrue\r\n"
      "ShopLimit=\t\tfalse\r\n"
      "FiveSkillPoints=\tfalse\r\n"
      "BonusDefForPlayerKill=\tfalse\r\n"
      "BonusStrForPlayerKill=\tfalse\r\n"
      "GamePrefix=\t\t\r\n"
      "MenuDir=\t\t\r\n"
      "BeefUpForHeroes=\tfalse\r\n"
      "OldStealAmounts=\ttrue\r\n"
      "WakeUpDragon=\t\tfalse\r\n"
      "DeathKnightBoost=\tfalse\r\n"
      "NewUglyStick=\t\tfalse\r\n"
      "NoLEnemy=\t\tfalse\r\n"
      "\r\n"
      "[IGM]\r\n"
      "; DOS KELV 4.06 IGMs listed in 3RDPARTY.DAT run in DOSBox-X (dosbox\\dosbox-x.exe\r\n"
      "; beside kelv.exe) with the game folder as C: and the node folder as D:.\r\n"
      "; %x = DOSBox-X, %c = the DOSBOX.CONF made for each run, %n = node number.\r\n"
      "; Take out -silent to watch an IGM run in a DOSBox-X window (when testing).\r\n"
      "DOSBoxCommand=\t\t\"%x\" -conf \"%c\" -silent -fastlaunch\r\n"
      "; DOSBox-X's CPU speed for IGMs (fixed 10000 is a fast 386; max uses a whole core)\r\n"
      "DOSBoxCycles=\t\tfixed 10000\r\n"
      "; load KELV Server's FOSSIL driver (dosbox\\KVFOSSIL.COM) for COM1 first: most\r\n"
      "; IGMs want a FOSSIL; 0 leaves COM1 to their own UART code\r\n"
      "DOSBoxFossil=\t\t1\r\n"
      "; the game folder as DOS sees it (blank: C:\\)\r\n"
      "DOSGameDir=\t\t\r\n"
      "; DOS commands before each IGM, separated by ; (for example: share)\r\n"
      "PreCommands=\t\t\r\n"
      "\r\n"
      "[Tournament]\r\n"
      "Enabled=\t\tfalse\r\n"
      "Days=\t\t\t0\r\n"
      "WinStat=\t\tXP\r\n"
      "Experience=\t\t0\r\n"
      "DragonKills=\t\t0\r\n"
      "PlayerKills=\t\t0\r\n"
      "Level=\t\t\t0\r\n"
      "Lays=\t\t\t0\r\n";
  // A key matches only at the file's start or right after a newline, so `Days=` finds the
  // Tournament line and not `ResurrectionDays=`; a key not found is reported and skipped.
  for (const auto& c : changes) {
    const size_t at = ini.compare(0, c.first.size(), c.first) == 0 ? 0 : ini.find("\n" + c.first);
    if (at == std::string::npos) {
      ADD_FAILURE() << "no line " << c.first;
      continue;
    }
    // `at + 1` skips the newline that was part of the match.
    ini.replace(at == 0 ? 0 : at + 1, c.first.size(), c.second);
  }
  return ini;
}

// With no kelv.ini, starting and quitting writes the full default file.
TEST(KelvcfgOptions, DefaultsAreWrittenAtStart) {
  TTempFolder game;
  TCfgProcess cfg;
  ASSERT_TRUE(StartAtMenu(cfg, game.Dir()));
  ASSERT_TRUE(QuitFromMenu(cfg));
  EXPECT_EQ(game.Read("kelv.ini"), KelvIni());
}

TEST(KelvcfgOptions, ChangesAreSavedAsExpected) {
  TTempFolder game;
  // A file with a comment and one key.
  ASSERT_TRUE(game.Write("kelv.ini", "; hand-written\r\nBBSName=Old Board\r\n"));
  TCfgProcess cfg;
  ASSERT_TRUE(StartAtMenu(cfg, game.Dir()));
  ASSERT_TRUE(Step(cfg, "1", "Game Options  (page 1 of 3)"));
  ASSERT_TRUE(Step(cfg, "1", "BBS name: "));
  ASSERT_TRUE(Step(cfg, "The Dark Forest BBS\r", "  Choice: "));
  ASSERT_TRUE(Step(cfg, "9", "  Choice: "));  // Clean mode on
  ASSERT_TRUE(Step(cfg, "3", "Forest fights per day (1..32000): "));
  // 0 is below 1..32000; the value stays and a key pause follows.
  ASSERT_TRUE(Step(cfg, "0\r", "Not a number in range - unchanged."));
  ASSERT_TRUE(Step(cfg, " ", "  Choice: "));
  ASSERT_TRUE(Step(cfg, "3", "Forest fights per day (1..32000): "));
  ASSERT_TRUE(Step(cfg, "1\r", "  Choice: "));
  ASSERT_TRUE(Step(cfg, "+", "(page 2 of 3)"));
  ASSERT_TRUE(Step(cfg, "9", "  Choice: "));  // Ignore lenemy.bin/dragon.bin
  ASSERT_TRUE(Step(cfg, "+", "(page 3 of 3)"));
  ASSERT_TRUE(Step(cfg, "4", "  Choice: "));  // FOSSIL driver off
  // Leaving the options after changes saves the file.
  ASSERT_TRUE(Step(cfg, "q", "  kelv.ini saved."));
  ASSERT_TRUE(Step(cfg, " ", "Main Menu"));
  ASSERT_TRUE(QuitFromMenu(cfg));
  // The changed keys go over the file as it was: the comment stays, a key
  // already there is set in place, the others follow in their sections.
  EXPECT_EQ(game.Read("kelv.ini"),
            "; hand-written\r\nBBSName=\t\tThe Dark Forest BBS\r\nCleanMode=\t\ttrue\r\n"
            "ForestFightsPerDay=\t1\r\nNoLEnemy=\t\ttrue\r\n\r\n[IGM]\r\nDOSBoxFossil=\t\t0\r\n");
}

// A lower-case key with spaces and a `no` value, plus a key kelvcfg does not know.
TEST(KelvcfgOptions, LeavingWithoutChangeKeepsTheFile) {
  TTempFolder game;
  const std::string mine = "; hand-written\r\nmaelis = no\r\nunknownkey=1\r\n";
  ASSERT_TRUE(game.Write("kelv.ini", mine));
  TCfgProcess cfg;
  ASSERT_TRUE(StartAtMenu(cfg, game.Dir()));
  ASSERT_TRUE(Step(cfg, "1", "  Choice: "));
  // The lower-case key is read: Maelis shows No, padded to the value column.
  EXPECT_NE(ShownText(cfg.Output()).find("  [D] Maelis event" + std::string(22, ' ') + "No\r\n"),
            std::string::npos);
  ASSERT_TRUE(Step(cfg, "+", "(page 2 of 3)"));
  ASSERT_TRUE(Step(cfg, "q", "Main Menu"));
  ASSERT_TRUE(Step(cfg, "2", "  Choice: "));
  ASSERT_TRUE(Step(cfg, "q", "Tournament win stat"));
  ASSERT_TRUE(Step(cfg, "q", "Main Menu"));
  ASSERT_TRUE(QuitFromMenu(cfg));
  // Visiting every screen without a change does not rewrite the file.
  EXPECT_EQ(game.Read("kelv.ini"), mine);
}

// The file has Days=10 but no other Tournament key.
TEST(KelvcfgOptions, TournamentWinStatRoundAndGoals) {
  TTempFolder game;
  ASSERT_TRUE(game.Write("kelv.ini", "; hand-written\r\n[Tournament]\r\nDays=10\r\n"));
  TCfgProcess cfg;
  ASSERT_TRUE(StartAtMenu(cfg, game.Dir()));
  ASSERT_TRUE(Step(cfg, "2", "Tournament  (winner by: XP)"));
  // W five times: round to XP again. Nothing changes, so the save leaves
  // the file as it was.
  for (const char* next : {"DragonKills", "PlayerKills", "Level", "Lays", "XP"}) {
    ASSERT_TRUE(Step(cfg, "q", "Change win stat"));
    ASSERT_TRUE(Step(cfg, "w", std::string("Tournament  (winner by: ") + next + ")"));
  }
  ASSERT_TRUE(Step(cfg, "q", "Rank a days-mode tournament by: "));
  ASSERT_TRUE(Step(cfg, "q", "  kelv.ini saved."));
  ASSERT_TRUE(Step(cfg, " ", "Main Menu"));
  // Back to XP counts as no change, so the file is not rewritten.
  EXPECT_EQ(game.Read("kelv.ini"), "; hand-written\r\n[Tournament]\r\nDays=10\r\n");

  // Then goals: enabled, level 12 (13 refused), and the win stat once on.
  ASSERT_TRUE(Step(cfg, "2", "Tournament  (winner by: XP)"));
  // Switches Enabled on.
  ASSERT_TRUE(Step(cfg, "1", "  Choice: "));
  ASSERT_TRUE(Step(cfg, "6", "Goal: level (0..12): "));
  // 13 is above the level goal's 0..12, so the goal stays.
  ASSERT_TRUE(Step(cfg, "13\r", "Not a number in range - unchanged."));
  ASSERT_TRUE(Step(cfg, " ", "  Choice: "));
  ASSERT_TRUE(Step(cfg, "6", "Goal: level (0..12): "));
  ASSERT_TRUE(Step(cfg, "12\r", "  Choice: "));
  ASSERT_TRUE(Step(cfg, "q", "Change win stat"));
  // One W from XP gives DragonKills, which is saved.
  ASSERT_TRUE(Step(cfg, "w", "Tournament  (winner by: DragonKills)"));
  ASSERT_TRUE(Step(cfg, "q", "Change win stat"));
  ASSERT_TRUE(Step(cfg, "q", "  kelv.ini saved."));
  ASSERT_TRUE(Step(cfg, " ", "Main Menu"));
  ASSERT_TRUE(QuitFromMenu(cfg));
  // Only the changed keys are written, at the end of their section.
  EXPECT_EQ(game.Read("kelv.ini"),
            "; hand-written\r\n[Tournament]\r\nDays=10\r\nEnabled=\t\ttrue\r\n"
            "WinStat=\t\tDragonKills\r\nLevel=\t\t\t12\r\n");
}

}  // namespace
}  // namespace e2e
