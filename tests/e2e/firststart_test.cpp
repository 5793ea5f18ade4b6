// A new server folder works without naming any program: the game and the
// set-up program are found beside kelvsrv (as in an unpacked or installed
// server), and game A lives in games/A.
#include <gtest/gtest.h>

#include "e2e/client.h"
#include "e2e/gameplay.h"
#include "e2e/harness.h"
#include "platform/clock.h"
#include "platform/fs.h"

using namespace e2e;

TEST(FirstStart, ServesTheGameBesideTheServerWithoutProgramSettings) {
  if (!plat::FileExists(KelvPath())) GTEST_SKIP() << "the game is not built: " << KelvPath();
  TServerDir srv;
  // Only what a test machine must change: free ports instead of 23 and 513,
  // and the name the harness's menu check expects. Every program and folder
  // takes its default.
  ASSERT_TRUE(srv.WriteFile("kelvsrv.ini",
                            "[Server]\r\nName=KELV Test\r\nTelnetPort=" +
                                std::to_string(srv.TelnetPort()) +
                                "\r\nRLoginPort=" + std::to_string(srv.RLoginPort()) +
                                "\r\nAdminPort=" + std::to_string(srv.AdminPort()) +
                                "\r\n\r\n[Game A]\r\n"));
  ASSERT_TRUE(srv.Start(false));
  TTelnetClient c;
  bool connected = false;
  for (int i = 0; i < 100 && !connected; ++i) {
    connected = c.Connect(srv.TelnetPort());
    if (!connected) plat::SleepMs(100);
  }
  ASSERT_TRUE(connected) << srv.Log();
  ASSERT_TRUE(ReachNamePrompt(c));
  ASSERT_TRUE(MakeAccount(c, "Firstcomer", "secret1"));
  EXPECT_TRUE(MakeCharacter(c, "Firstcomer")) << srv.Log();
  EXPECT_TRUE(srv.FileExists(GameFile("player.bin")));
  EXPECT_EQ(srv.Log().find("not found"), std::string::npos) << srv.Log();
}
