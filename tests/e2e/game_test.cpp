// The demo game through the real server and the real set-up program: what
// a caller does in the game is in player.bin, kelvcfg shows and edits it,
// and a sysop's table edit reaches the game.
#include <gtest/gtest.h>

#include "common/text.h"
#include "e2e/cfgrun.h"
#include "e2e/gameplay.h"
#include "e2e/harness.h"
#include "e2e/kelvcfg_drive.h"
#include "platform/clock.h"

using namespace e2e;

namespace {

// kelvcfg's player list row for a live player (the name cut to 22).
std::string ListRow(int n, const TPlayerView& p) {
  // The two trailing spaces make the experience field end where the row ends, so a row whose
  // number only starts with the same digits does not match.
  return Format("  %3d  %-22s %3d %11d  ", n, p.name.c_str(), static_cast<int>(p.level),
                static_cast<int>(p.experience));
}

// Gives -1 for a name not in the list, so if both Ann and Ben were missing, the check at the end
// of the two-node test would fail.
int IndexOf(const std::vector<TPlayerView>& players, const std::string& name) {
  for (size_t i = 0; i < players.size(); ++i)
    if (players[i].name == name) return static_cast<int>(i);
  return -1;
}

}  // namespace

TEST(Game, ACallersCharacterIsInPlayerBinAndKelvcfgListsIt) {
  TServerDir srv;
  ASSERT_TRUE(StartWithGame(srv));
  TTelnetClient tess;
  ASSERT_TRUE(tess.Connect(srv.TelnetPort()));
  ASSERT_TRUE(ReachNamePrompt(tess));
  ASSERT_TRUE(MakeAccount(tess, "Tess", "tess1"));
  ASSERT_TRUE(MakeCharacter(tess, "Tess"));
  ASSERT_TRUE(StartForestFight(tess));
  std::string fight;
  const TFightOutcome outcome = FinishFight(tess, &fight);
  ASSERT_NE(outcome, TFightOutcome::kFailed) << Visible(fight) << tess.Transcript();
  // Only a winner is still at the game's prompt to quit; for a slain caller the test relies on the
  // game ending the visit, which the log line below must show.
  if (outcome == TFightOutcome::kWon) {
    ASSERT_TRUE(QuitGame(tess));
  }
  // Node 1 because she is the only caller, and exit 0 for either outcome.
  EXPECT_TRUE(srv.WaitForLog("[1] Tess left game A node 1 (exit 0)", 5000)) << srv.Log();

  const std::vector<TPlayerView> players = ReadPlayers(srv.ReadFile(GameFile("player.bin")));
  ASSERT_EQ(players.size(), 1u);
  const TPlayerView& p = players[0];
  EXPECT_EQ(p.name, "Tess");
  EXPECT_EQ(p.realName, "Tess");
  EXPECT_FALSE(p.onNow);
  EXPECT_EQ(p.forestFights, 14);
  if (outcome == TFightOutcome::kWon) {
    EXPECT_GT(p.experience, 1);
    EXPECT_GT(p.gold, 500);
  } else {
    EXPECT_TRUE(p.dead);
  }
  // The day's log that kelvcfg shows has her visit.
  const std::string log = srv.ReadFile(GameFile("lognow.kld"));
  // The raw log keeps the `7 after the name, while kelvcfg's log view below is expected to show
  // the name without it.
  EXPECT_NE(log.find("Tess`7 entered the realm (node 1)."), std::string::npos) << log;

  TCfgProcess cfg;
  ASSERT_TRUE(StartAtMenu(cfg, GameDirFull(srv)));
  ASSERT_TRUE(Step(cfg, "3", "Player Editor (1 records)"));
  ASSERT_TRUE(cfg.WaitFor("  Choice: ", 5000));
  // The row is built from the record just read from player.bin, so kelvcfg's list must agree with
  // the file field by field.
  EXPECT_NE(cfg.Output().find(ListRow(0, p)), std::string::npos)
      << ListRow(0, p) << "\n" << Visible(cfg.Output());
  ASSERT_TRUE(Step(cfg, "q", "Main Menu"));
  ASSERT_TRUE(Step(cfg, "6", "Log: lognow.kld"));
  EXPECT_TRUE(cfg.WaitFor("Tess entered the realm (node 1).", 5000)) << Visible(cfg.Output());
  ASSERT_TRUE(Step(cfg, " ", "Main Menu"));
  ASSERT_TRUE(QuitFromMenu(cfg));
}

TEST(Game, TwoNodesPlayWhileKelvcfgEditsAThirdPlayer) {
  TServerDir srv;
  // Cara played earlier; she is offline while the sysop edits her.
  ASSERT_TRUE(srv.WriteFile(GameFile("player.bin"),
                            TPlayerBytes("Cara").Text(prec::kRealName, 50, "Cara").Bytes()));
  ASSERT_TRUE(StartWithGame(srv));

  TTelnetClient ann, ben;
  ASSERT_TRUE(ann.Connect(srv.TelnetPort()));
  ASSERT_TRUE(ben.Connect(srv.TelnetPort()));
  ASSERT_TRUE(ReachNamePrompt(ann));
  ASSERT_TRUE(ReachNamePrompt(ben));
  ASSERT_TRUE(MakeAccount(ann, "Ann", "ann11"));
  ASSERT_TRUE(MakeAccount(ben, "Ben", "ben11"));
  // Both enter at once and make their characters at the same moment.
  ann.Send("a");
  ben.Send("a");
  ASSERT_TRUE(ann.ExpectText("[Ann] ", 10000));
  ASSERT_TRUE(ben.ExpectText("[Ben] ", 10000));
  ann.Send("\r");
  ben.Send("\r");
  ASSERT_TRUE(ann.ExpectText("(W)oman?\" "));
  ASSERT_TRUE(ben.ExpectText("(W)oman?\" "));
  ann.Send("w");
  ben.Send("m");
  for (TTelnetClient* c : {&ann, &ben}) {
    ASSERT_TRUE(c->ExpectText("Press a key to go on..."));
    c->Send(" ");
    ASSERT_TRUE(c->ExpectText("Your choice: "));
  }
  // Which caller has which slot and node is theirs to race for.
  EXPECT_TRUE(srv.WaitForLog(" Ann entered game A node ", 3000)) << srv.Log();
  EXPECT_TRUE(srv.WaitForLog(" Ben entered game A node ", 3000)) << srv.Log();

  // The sysop opens Cara's record while both play.
  TCfgProcess cfg;
  ASSERT_TRUE(StartAtMenu(cfg, GameDirFull(srv)));
  ASSERT_TRUE(Step(cfg, "3", "Player Editor (3 records)"));
  ASSERT_TRUE(Step(cfg, "e", "Record number (0..2): "));
  ASSERT_TRUE(Step(cfg, "0\r", "  Choice: "));
  ASSERT_TRUE(Step(cfg, "b", "Gold on hand (0..2000000000): "));
  // The edit stays in the editor until the save after both fights, so that save must leave the
  // records Ann and Ben wrote in the meantime as they are; the checks after quitting cover both.
  ASSERT_TRUE(Step(cfg, "123456\r", "  Choice: "));

  // Both fight, each in their own forest, before the sysop saves.
  ASSERT_TRUE(StartForestFight(ann));
  ASSERT_TRUE(StartForestFight(ben));
  std::string fightA, fightB;
  const TFightOutcome a = FinishFight(ann, &fightA);
  const TFightOutcome b = FinishFight(ben, &fightB);
  ASSERT_NE(a, TFightOutcome::kFailed) << Visible(fightA);
  ASSERT_NE(b, TFightOutcome::kFailed) << Visible(fightB);

  // q from the record asks whether to discard, and s there saves.
  ASSERT_TRUE(Step(cfg, "q", "Discard changes"));
  ASSERT_TRUE(Step(cfg, "s", "Press any key..."));
  ASSERT_TRUE(Step(cfg, " ", "Player Editor (3 records)"));
  ASSERT_TRUE(Step(cfg, "q", "Main Menu"));
  ASSERT_TRUE(QuitFromMenu(cfg));

  if (a == TFightOutcome::kWon) {
    ASSERT_TRUE(QuitGame(ann));
  }
  if (b == TFightOutcome::kWon) {
    ASSERT_TRUE(QuitGame(ben));
  }
  for (const char* name : {"Ann", "Ben"}) {
    ASSERT_TRUE(srv.WaitForLog(std::string(" ") + name + " left game A node ", 5000)) << srv.Log();
    const std::string log = srv.Log();
    // Each name visits once, so the first match is its only "left" line; the line runs to the next
    // LF.
    const size_t at = log.find(std::string(" ") + name + " left game A node ");
    const std::string line = log.substr(at, log.find('\n', at) - at);
    EXPECT_NE(line.find("(exit 0)"), std::string::npos) << line;
  }

  const std::vector<TPlayerView> players = ReadPlayers(srv.ReadFile(GameFile("player.bin")));
  ASSERT_EQ(players.size(), 3u);
  EXPECT_EQ(players[0].name, "Cara");
  EXPECT_EQ(players[0].realName, "Cara");
  // The sysop's gold reached the file.
  EXPECT_EQ(players[0].gold, 123456);
  EXPECT_EQ(players[0].experience, 1);
  EXPECT_FALSE(players[0].onNow);
  for (const auto& who : {std::make_pair("Ann", a), std::make_pair("Ben", b)}) {
    const TPlayerView p = PlayerNamed(players, who.first);
    EXPECT_EQ(p.realName, who.first);
    EXPECT_FALSE(p.onNow) << who.first;
    EXPECT_EQ(p.forestFights, 14) << who.first;
    // dead must be set exactly when that caller was slain.
    EXPECT_EQ(p.dead, who.second == TFightOutcome::kSlain) << who.first;
    if (who.second == TFightOutcome::kWon) {
      EXPECT_GT(p.experience, 1) << who.first;
    }
  }
  EXPECT_NE(IndexOf(players, "Ann"), IndexOf(players, "Ben"));
}

TEST(Game, ACallerWhoHangsUpMidFightIsSavedAndOffLineWithinASecond) {
  TServerDir srv;
  ASSERT_TRUE(StartWithGame(srv));
  TTelnetClient c;
  ASSERT_TRUE(c.Connect(srv.TelnetPort()));
  ASSERT_TRUE(ReachNamePrompt(c));
  ASSERT_TRUE(MakeAccount(c, "Hal", "hal11"));
  ASSERT_TRUE(MakeCharacter(c, "Hal"));
  ASSERT_TRUE(StartForestFight(c));
  // Read while the fight is on: onNow must already be set, and this forestFights is what the saved
  // count is compared with.
  TPlayerView before = PlayerNamed(ReadPlayers(srv.ReadFile(GameFile("player.bin"))), "Hal");
  ASSERT_TRUE(before.onNow);

  c.Close();
  const uint64_t hungUp = plat::TickCount64();
  TPlayerView after;
  // Stays 0 unless onNow was seen cleared, which the assertion below relies on.
  uint64_t savedAt = 0;
  // Polls every 10 ms for up to 3 s, while the limit checked is 1 s, so a slow save shows its time
  // instead of just timing out.
  while (plat::TickCount64() - hungUp < 3000) {
    after = PlayerNamed(ReadPlayers(srv.ReadFile(GameFile("player.bin"))), "Hal");
    if (!after.onNow) {
      savedAt = plat::TickCount64();
      break;
    }
    plat::SleepMs(10);
  }
  ASSERT_NE(savedAt, 0u) << "onNow still set 3 s after the hang-up";
  EXPECT_LE(savedAt - hungUp, 1000u);
  EXPECT_EQ(after.forestFights, before.forestFights - 1);  // the fight was taken and saved
  EXPECT_FALSE(after.dead);
  EXPECT_TRUE(srv.WaitForLog("[1] Hal hung up in a game", 3000)) << srv.Log();
  EXPECT_TRUE(srv.WaitForLog("[1] Hal left game A node 1 (exit 0)", 3000)) << srv.Log();
  EXPECT_NE(srv.ReadFile(GameFile("lognow.kld")).find("Hal`7 left the realm."), std::string::npos);
}

TEST(Game, AWeaponRenamedInKelvcfgIsWhatTheShopShowsNextVisit) {
  TServerDir srv;
  ASSERT_TRUE(StartWithGame(srv));
  TTelnetClient c;
  ASSERT_TRUE(c.Connect(srv.TelnetPort()));
  ASSERT_TRUE(ReachNamePrompt(c));
  ASSERT_TRUE(MakeAccount(c, "Wren", "wren1"));
  ASSERT_TRUE(MakeCharacter(c, "Wren"));
  // The first visit checks weapon 1 under its default name before any weapon.bin exists.
  c.Send("w");
  ASSERT_TRUE(c.ExpectText("Brannoc's Weapons"));
  ASSERT_TRUE(c.ExpectText(" 1  Stick "));
  ASSERT_TRUE(c.ExpectText("Buy which number (Enter leaves)? "));
  c.Send("\r");
  ASSERT_TRUE(c.ExpectText("Your choice: "));
  // Wren leaves the game before the edit, so the shop she sees after it comes from a new visit.
  ASSERT_TRUE(QuitGame(c));

  // The sysop renames weapon 1 in the table editor and saves weapon.bin.
  TCfgProcess cfg;
  ASSERT_TRUE(StartAtMenu(cfg, GameDirFull(srv)));
  ASSERT_TRUE(Step(cfg, "4", "Edit Game Tables"));
  // The title names the built-in defaults here and weapon.bin after the edit, which is how the
  // test sees the table become custom.
  ASSERT_TRUE(Step(cfg, "1", "Weapons (built-in defaults)"));
  ASSERT_TRUE(Step(cfg, "e", "Item number"));
  // Enter takes the item number as offered; the shop check later expects weapon 1 to be the
  // renamed one.
  ASSERT_TRUE(Step(cfg, "\r", "  Choice: "));
  ASSERT_TRUE(Step(cfg, "1", "Name"));
  ASSERT_TRUE(Step(cfg, "Hazel Switch\r", "  Choice: "));
  ASSERT_TRUE(Step(cfg, "q", "Weapons (custom: weapon.bin)"));
  ASSERT_TRUE(Step(cfg, "s", "Press any key..."));
  ASSERT_TRUE(Step(cfg, " ", "Edit Game Tables"));
  ASSERT_TRUE(Step(cfg, "q", "Main Menu"));
  ASSERT_TRUE(QuitFromMenu(cfg));
  ASSERT_TRUE(srv.FileExists(GameFile("weapon.bin")));

  // Back in on the same connection, with no server restart in between.
  ASSERT_TRUE(EnterGame(c, "Wren"));
  c.Send("w");
  ASSERT_TRUE(c.ExpectText("Brannoc's Weapons"));
  ASSERT_TRUE(c.ExpectText(" 1  Hazel Switch "));
  ASSERT_TRUE(c.ExpectText(" 2  Skinning Knife "));  // the other rows as they were
  c.Send("\r");
  ASSERT_TRUE(c.ExpectText("Your choice: "));
  ASSERT_TRUE(QuitGame(c));
}
