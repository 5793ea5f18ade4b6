// How a game visit ends when the caller does not end it: hang-up, the
// sysop's kick (admin port and server stop), idleness, and a game that
// ignores the end of its input; and bytes moving promptly both ways.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include "e2e/door.h"
#include "e2e/harness.h"
#include "platform/clock.h"
#include "platform/runfile.h"

using namespace e2e;

namespace {

const char kKickLine[] = "\r\n\x1b[1;31mThe sysop has closed this connection.\x1b[0m\r\n";
const char kStopLine[] = "\r\n\x1b[1;31mThe server is restarting - back in a moment.\x1b[0m\r\n";

// FNV-1a, as the test door's "take" reports it.
std::string Fnv(const std::string& bytes) {
  uint32_t h = 2166136261u;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 16777619u;
  }
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(h));
  return hex;
}

// The log line at `first` comes before the one at `second`.
::testing::AssertionResult LoggedInOrder(TServerDir& srv, const std::string& first,
                                         const std::string& second) {
  std::string log = srv.Log();
  size_t a = log.find(first), b = log.find(second);
  if (a == std::string::npos || b == std::string::npos || a > b)
    return ::testing::AssertionFailure()
           << "not \"" << first << "\" then \"" << second << "\" in:\n"
           << Tail(log);
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST(VisitEnd, HangUpEndsTheGameAndTheSessionSilently) {
  TServerDir srv;
  ASSERT_TRUE(StartWithDoor(srv));
  TTelnetClient c;
  ASSERT_TRUE(NewCaller(c, srv, "Dropper"));
  ASSERT_TRUE(EnterDoor(c, "a", nullptr));
  c.Close();
  ASSERT_TRUE(srv.WaitForLog("[1] Dropper logged off", 5000)) << srv.Log();
  EXPECT_TRUE(LoggedInOrder(srv, "[1] Dropper hung up in a game",
                            "[1] Dropper left game A node 1 (exit 0)"));
  EXPECT_TRUE(LoggedInOrder(srv, "(exit 0)", "[1] Dropper logged off"));
  EXPECT_EQ(srv.Log().find("did not quit"), std::string::npos);
}

TEST(VisitEnd, AdminKickTellsThePlayerLetsTheGameEndAndSaysGoodbye) {
  TServerDir srv;
  srv.WriteFile(JoinPath("text", "goodbye.asc"), "So long.\r\n");
  ASSERT_TRUE(StartWithDoor(srv));
  TTelnetClient c;
  ASSERT_TRUE(NewCaller(c, srv, "Rowdy"));
  ASSERT_TRUE(EnterDoor(c, "a", nullptr));
  AdminCommand(srv, "kick 1");
  EXPECT_TRUE(c.ExpectRaw(kKickLine));
  // The game saw its input end, said so, and ended; then the goodbye screen.
  EXPECT_TRUE(c.ExpectText("EOF\r\n"));
  EXPECT_TRUE(c.ExpectText("So long."));
  EXPECT_TRUE(c.WaitClosed(5000));
  ASSERT_TRUE(srv.WaitForLog("[1] Rowdy logged off", 5000));
  EXPECT_TRUE(
      LoggedInOrder(srv, "[1] Rowdy kicked in a game", "[1] Rowdy left game A node 1 (exit 0)"));
}

TEST(VisitEnd, ServerStopKicksPlayersFirst) {
  TServerDir srv;
  ASSERT_TRUE(StartWithDoor(srv));
  TTelnetClient c;
  ASSERT_TRUE(NewCaller(c, srv, "Late"));
  ASSERT_TRUE(EnterDoor(c, "a", nullptr));
  // A second caller waits at the menu.
  TTelnetClient m;
  ASSERT_TRUE(NewCaller(m, srv, "Waiter"));
  ASSERT_TRUE(srv.Stop());
  EXPECT_TRUE(c.ExpectRaw(kStopLine)) << c.Transcript();
  EXPECT_TRUE(c.ExpectText("EOF\r\n"));
  EXPECT_TRUE(c.WaitClosed(5000));
  EXPECT_TRUE(m.ExpectRaw(kStopLine)) << m.Transcript();
  EXPECT_TRUE(m.WaitClosed(5000));
  // The log names the shutdown, not a kick.
  EXPECT_TRUE(LoggedInOrder(srv, "[1] Late: the server is shutting down; stopping the game",
                            "[1] Late left game A node 1"));
  EXPECT_EQ(srv.Log().find("kicked in a game"), std::string::npos);
  EXPECT_TRUE(LoggedInOrder(srv, "[1] Late logged off", "stopped"));
}

TEST(VisitEnd, BroadcastReachesACallerAtTheMenuNotOneInAGame) {
  TServerDir srv;
  ASSERT_TRUE(StartWithDoor(srv));
  TTelnetClient player;
  ASSERT_TRUE(NewCaller(player, srv, "Player"));
  ASSERT_TRUE(EnterDoor(player, "a", nullptr));
  TTelnetClient m;
  ASSERT_TRUE(NewCaller(m, srv, "Waiter"));
  EXPECT_EQ(AdminCommand(srv, "broadcast Back in five minutes"),
            std::vector<std::string>{"Sent to 1 caller(s) at the menu or logging in."});
  // Shown under the prompt, which is then written again.
  EXPECT_TRUE(m.ExpectText("Sysop: Back in five minutes\r\n", 5000)) << m.Transcript();
  EXPECT_TRUE(m.ExpectText("Your choice: "));
  EXPECT_EQ(player.TakePlainFor(300).find("Back in five"), std::string::npos);
}

TEST(VisitEnd, IdlePlayerIsSentBackToTheMenuWhoseOwnTimeOutThenApplies) {
  TServerDir srv;
  srv.Set("IdleMinutes", "1");
  srv.SetMinuteMs(800);
  ASSERT_TRUE(StartWithDoor(srv));
  TTelnetClient c;
  ASSERT_TRUE(NewCaller(c, srv, "Dozy"));
  ASSERT_TRUE(EnterDoor(c, "a", nullptr));
  // Keys keep the player on for longer than a "minute".
  for (int i = 0; i < 8; ++i) {
    c.Send("x");
    plat::SleepMs(150);
  }
  EXPECT_EQ(srv.Log().find("idle in a game"), std::string::npos);
  const uint64_t quiet = plat::TickCount64();
  ASSERT_TRUE(c.ExpectRaw("\r\n\x1b[1;31mIdle too long - goodbye.\x1b[0m\r\n", 5000));
  EXPECT_GE(plat::TickCount64() - quiet, 600u);
  EXPECT_TRUE(c.ExpectText("EOF\r\n"));
  EXPECT_TRUE(c.ExpectText("Your choice: "));
  EXPECT_TRUE(srv.WaitForLog("[1] Dozy idle in a game", 3000));
  EXPECT_TRUE(srv.WaitForLog("[1] Dozy left game A node 1 (exit 0)", 3000));
  // At the menu its own time-out ends the session.
  EXPECT_TRUE(c.ExpectText("Idle too long - goodbye.", 5000));
  EXPECT_TRUE(c.WaitClosed(5000));
}

TEST(VisitEnd, GameThatIgnoresEndOfInputIsStoppedWithItsChildren) {
  TServerDir srv;
  ASSERT_TRUE(StartWithDoor(srv, 600));
  TTelnetClient c;
  ASSERT_TRUE(NewCaller(c, srv, "Stuck"));
  ASSERT_TRUE(EnterDoor(c, "a", nullptr));
  const std::string lock = JoinPath(srv.Dir(), "grandchild.lock");
  c.Send("ignore-eof\rspawn-child " + lock + "\r");
  ASSERT_TRUE(c.ExpectText("CHILD HOLDS LOCK\r\n"));
  plat::TRunFile probe;
  ASSERT_FALSE(probe.Acquire(lock));
  c.Close();
  ASSERT_TRUE(srv.WaitForLog("[1] Stuck left game A node 1 (exit 1)", 5000)) << srv.Log();
  EXPECT_TRUE(
      LoggedInOrder(srv, "[1] Stuck hung up in a game", "[1] game did not quit; stopping it"));
  EXPECT_TRUE(LoggedInOrder(srv, "did not quit", "[1] Stuck left game A node 1 (exit 1)"));
  EXPECT_TRUE(LockFreedWithin(lock, 3000)) << "the game's child outlived it";
}

TEST(VisitRelay, MegabyteFloodArrivesWholeAndKeysWaitForTheGame) {
  TServerDir srv;
  ASSERT_TRUE(StartWithDoor(srv));
  TTelnetClient c;
  ASSERT_TRUE(NewCaller(c, srv, "Busy"));
  ASSERT_TRUE(EnterDoor(c, "a", nullptr));

  const size_t n = 1 << 20;
  c.Send("flood " + std::to_string(n) + "\r");
  ASSERT_TRUE(c.ExpectRaw("\r\nFLOOD END\r\n", 20000));
  const std::string begin = "FLOOD BEGIN\r\n";
  const std::string got = c.Raw().substr(c.Raw().find(begin) + begin.size());
  std::string pattern(n, '\0');
  for (size_t i = 0; i < n; ++i) pattern[i] = static_cast<char>(i % 256);
  // The client undoes the doubled IAC bytes: what arrives is what was written.
  ASSERT_GE(got.size(), n);
  EXPECT_TRUE(got.compare(0, n, pattern) == 0) << "the flood arrived changed";

  // Keys typed while the game reads nothing all reach it once it reads.
  std::string payload;
  for (size_t i = 0; i < 300000; ++i) payload.push_back(static_cast<char>('a' + (i * 13) % 26));
  c.Send("sleep 1000\rtake " + std::to_string(payload.size()) + "\r" + payload);
  EXPECT_TRUE(c.ExpectText("AWAKE\r\n", 10000));
  EXPECT_TRUE(
      c.ExpectText("TOOK " + std::to_string(payload.size()) + " " + Fnv(payload) + "\r\n", 10000));
  c.Send("exit 0\r");
  EXPECT_TRUE(c.ExpectText("Your choice: "));
}
