// Callers who sit at the menu: the idle time-out, and what a server stop does
// to callers at the menu and at the log-in prompt.
#include <gtest/gtest.h>

#include "e2e/harness.h"
#include "platform/clock.h"
#include "platform/fs.h"

using namespace e2e;

TEST(Idle, MenuTimesOutAfterIdleMinutes) {
  TServerDir srv;
  srv.Set("IdleMinutes", "1");
  // One server "minute" lasts 600 ms here; a real minute would make the test
  // wait a minute.
  srv.SetMinuteMs(600);
  ASSERT_TRUE(srv.StartAndWait());

  TTelnetClient c;
  ASSERT_TRUE(c.Connect(srv.TelnetPort()));
  ASSERT_TRUE(ReachNamePrompt(c));
  ASSERT_TRUE(MakeAccount(c, "Sleepy", "zzzz"));
  uint64_t menuShown = plat::TickCount64();
  ASSERT_TRUE(c.ExpectRaw("\r\nIdle too long - goodbye.\r\n", 5000));
  uint64_t waited = plat::TickCount64() - menuShown;
  EXPECT_GE(waited, 450u) << "the time-out came before a minute had passed";
  EXPECT_TRUE(c.WaitClosed(3000)) << c.Transcript();
  EXPECT_TRUE(srv.WaitForLog("[1] Sleepy logged off", 3000));
}

TEST(Idle, ZeroMeansNeverAndAKeyKeepsTheCallerOn) {
  TServerDir srv;
  srv.Set("IdleMinutes", "0");
  srv.SetMinuteMs(200);
  ASSERT_TRUE(srv.StartAndWait());
  TTelnetClient c;
  ASSERT_TRUE(c.Connect(srv.TelnetPort()));
  ASSERT_TRUE(ReachNamePrompt(c));
  ASSERT_TRUE(MakeAccount(c, "Patient", "wait1"));
  // Many "minutes" pass without a key.
  std::string said = c.TakePlainFor(1500);
  EXPECT_EQ(said.find("Idle too long"), std::string::npos) << said;
  EXPECT_FALSE(c.PeerClosed());
  // An unknown key redraws the menu.
  c.Send("x");
  EXPECT_TRUE(ExpectMenu(c));
}

TEST(Idle, StopTellsCallersWhyAndDisconnectsThem) {
  TServerDir srv;
  ASSERT_TRUE(srv.StartAndWait());

  TTelnetClient atMenu;
  ASSERT_TRUE(atMenu.Connect(srv.TelnetPort()));
  ASSERT_TRUE(ReachNamePrompt(atMenu));
  ASSERT_TRUE(MakeAccount(atMenu, "Stayer", "stay1"));
  TTelnetClient atLogin;
  ASSERT_TRUE(atLogin.Connect(srv.TelnetPort()));
  ASSERT_TRUE(ReachNamePrompt(atLogin));
  atMenu.TakeRaw();
  atLogin.TakeRaw();

  TRunResult stop = srv.RunStopCommand();
  EXPECT_TRUE(stop.finished);
  EXPECT_EQ(stop.exitCode, 0) << stop.output;
  // Both callers are told why as the connection closes, and nothing more:
  // no goodbye screen, no idle text.
  EXPECT_TRUE(atMenu.WaitClosed(3000));
  EXPECT_TRUE(atLogin.WaitClosed(3000));
  const std::string notice =
      "\r\n\x1b[1;31mThe server is restarting - back in a moment.\x1b[0m\r\n";
  EXPECT_EQ(atMenu.TakeRaw(), notice);
  EXPECT_EQ(atLogin.TakeRaw(), notice);

  int code = -1;
  ASSERT_TRUE(srv.WaitExit(10000, &code));
  EXPECT_EQ(code, 0);
  std::string log = srv.Log();
  size_t off = log.find("[1] Stayer logged off");
  size_t away = log.find("[2] 127.0.0.1 disconnected at log-in");
  size_t stopped = log.rfind("stopped");
  EXPECT_NE(off, std::string::npos) << log;
  EXPECT_NE(away, std::string::npos) << log;
  ASSERT_NE(stopped, std::string::npos) << log;
  // The stop waits for the sessions to end before it reports itself done.
  EXPECT_LT(off, stopped) << log;
  EXPECT_LT(away, stopped) << log;
  EXPECT_EQ(log.find("still closing"), std::string::npos) << log;
}
