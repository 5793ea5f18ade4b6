// kelvcfg as the server runs it: relayed to a sysop's telnet client from the
// caller menu, and run with -reset by the console's reset command while a
// player is in the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/cfgrun.h"
#include "e2e/door.h"
#include "platform/fs.h"

using namespace e2e;

namespace {

::testing::AssertionResult StartWithKelvcfg(TServerDir& srv) {
  if (!plat::FileExists(KelvcfgPath()))
    return ::testing::AssertionFailure() << "kelvcfg is not built: " << KelvcfgPath();
  if (!plat::FileExists(TestDoorPath()))
    return ::testing::AssertionFailure() << "the test door is not built: " << TestDoorPath();
  srv.Set("GameExe", TestDoorPath());
  srv.Set("ConfigExe", KelvcfgPath());
  srv.WriteIni();
  return srv.StartAndWait();
}

TEST(KelvcfgFromServer, SysopGetsTheSetUpProgramRelayedAndQuitsBackToTheMenu) {
  TServerDir srv;
  srv.Set("Sysops", "Boss");
  ASSERT_TRUE(StartWithKelvcfg(srv));
  TTelnetClient c;
  ASSERT_TRUE(NewCaller(c, srv, "Boss"));
  c.Send("!");
  ASSERT_TRUE(c.ExpectText("  Which game? "));
  c.Send("a");
  ASSERT_TRUE(c.ExpectText("KELV 5.02 FP Setup - Main Menu", 10000));
  ASSERT_TRUE(c.ExpectText("  Game directory: " + GameDirText(srv)));
  ASSERT_TRUE(c.ExpectText("[Q] Quit"));
  ASSERT_TRUE(c.ExpectText("  Choice: "));
  EXPECT_TRUE(srv.WaitForLog("[1] Boss running kelvcfg for game A", 3000));
  c.Send("q");
  ASSERT_TRUE(c.ExpectText("  Your choice: ", 10000));
  EXPECT_TRUE(srv.WaitForLog("[1] kelvcfg for game A done (exit 0)", 3000)) << srv.Log();
  // The set-up program made the game's settings file on its way in.
  EXPECT_TRUE(plat::FileExists(GameDirText(srv) + "kelv.ini"));
}

TEST(KelvcfgFromServer, ConsoleResetEndsThePlayersGameThenResetsWithTheSetUpProgram) {
  TServerDir srv;
  ASSERT_TRUE(StartWithKelvcfg(srv));
  const std::string game = GameDirText(srv);
  ASSERT_TRUE(plat::WriteWholeFile(game + "player.bin", std::string(100, 'p')));
  ASSERT_TRUE(plat::WriteWholeFile(game + "LOGNOW.KLD", "today\r\n"));
  ASSERT_TRUE(plat::WriteWholeFile(game + "kelv.ini", "[KELV]\r\n"));
  TTelnetClient ann;
  ASSERT_TRUE(NewCaller(ann, srv, "Ann"));
  ASSERT_TRUE(EnterDoor(ann, "A", nullptr));

  std::vector<std::string> reply = AdminCommand(srv, "reset a");
  ASSERT_EQ(reply.size(), 2u) << ::testing::PrintToString(reply);
  EXPECT_EQ(reply[0], "Disconnecting 1 player(s) in game A...");
  EXPECT_EQ(reply[1], "Game reset: 2 files removed from " + game);
  EXPECT_TRUE(ann.WaitClosed(5000));
  EXPECT_FALSE(plat::FileExists(game + "player.bin"));
  EXPECT_FALSE(plat::FileExists(game + "LOGNOW.KLD"));
  EXPECT_TRUE(plat::FileExists(game + "kelv.ini"));
  EXPECT_TRUE(srv.WaitForLog("console: reset game A (Game reset: 2 files removed from ", 3000));
  std::vector<std::string> games = AdminCommand(srv, "games");
  ASSERT_EQ(games.size(), 1u);
  EXPECT_EQ(games[0].find("CLOSED"), std::string::npos) << games[0];
}

// A sysop over the relay may change the game's options but not point its data
// outside the game folder, and a reset from there never empties a folder
// outside it; the server's own console reset does what its operator chose.
TEST(KelvcfgFromServer, RelayedSysopCannotAimTheDataOutsideTheGameFolder) {
  TServerDir srv;
  srv.Set("Sysops", "Boss");
  ASSERT_TRUE(StartWithKelvcfg(srv));
  const std::string game = GameDirText(srv);
  const std::string decoy = JoinPath(srv.Dir(), "decoy") + plat::kPathSep;
  ASSERT_TRUE(plat::CreateDirs(decoy));
  for (const char* name : {"player.bin", "state.bin", "lognow.kld", "mine.lock"})
    ASSERT_TRUE(plat::WriteWholeFile(decoy + name, "not the game's"));

  TTelnetClient c;
  ASSERT_TRUE(NewCaller(c, srv, "Boss"));
  auto openSetup = [&] {
    c.Send("!");
    if (!c.ExpectText("  Which game? ")) return false;
    c.Send("a");
    return static_cast<bool>(c.ExpectText("  Choice: ", 10000));
  };
  ASSERT_TRUE(openSetup());
  c.Send("1");
  ASSERT_TRUE(c.ExpectText("(page 1 of 3)"));
  c.Send("+");
  ASSERT_TRUE(c.ExpectText("(page 2 of 3)"));
  c.Send("D");  // Game data prefix/dir
  ASSERT_TRUE(c.ExpectText("Game data prefix/dir: "));
  c.Send("../../decoy/\r");
  ASSERT_TRUE(c.ExpectText("  Choice: "));
  c.Send("q");
  ASSERT_TRUE(
      c.ExpectText("A folder outside the game folder can be set only at the server's "
                   "own console; nothing was saved."));
  c.Send(" ");
  ASSERT_TRUE(c.ExpectText("  Choice: "));
  std::string ini;
  ASSERT_TRUE(plat::ReadWholeFile(game + "kelv.ini", &ini));
  EXPECT_EQ(ini.find("decoy"), std::string::npos) << ini;

  // The operator points the data outside by hand; the relayed reset refuses
  // before it asks, and the decoy keeps every file.
  c.Send("q");
  ASSERT_TRUE(c.ExpectText("  Your choice: ", 10000));
  ASSERT_TRUE(plat::WriteWholeFile(game + "kelv.ini", "GamePrefix=../../decoy/\r\n"));
  ASSERT_TRUE(openSetup());
  c.Send("r");
  ASSERT_TRUE(c.ExpectText("is outside the game folder: only the server's own console can reset"));
  c.Send(" ");
  ASSERT_TRUE(c.ExpectText("  Choice: "));
  c.Send("q");
  ASSERT_TRUE(c.ExpectText("  Your choice: ", 10000));
  EXPECT_EQ(plat::ListFiles(decoy).size(), 4u);
  EXPECT_TRUE(srv.WaitForLog("[1] kelvcfg for game A done (exit 0)", 3000)) << srv.Log();
}

}  // namespace
