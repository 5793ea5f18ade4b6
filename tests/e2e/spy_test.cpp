// The sysop at a caller's side, end to end: an attached console (tmux) spies
// on a caller inside the test door, types to the door after Ctrl-T, chats
// with the caller and sends a message to the menu; the admin port's node
// requests keep to their bounds and their owners.
#include <gtest/gtest.h>

#include "common/text.h"
#include "e2e/client.h"
#include "e2e/consolepane.h"
#include "e2e/door.h"
#include "e2e/harness.h"
#include "platform/clock.h"
#include "platform/net.h"

namespace e2e {
namespace {

class SpyE2E : public testing::Test {
 protected:
  void SetUp() override {
    std::string why = TConsolePane::Unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
  }
  // An attached console in a pane of its own, 100x40 (the caller's 80x24
  // screen fits under the spy's key line).
  ::testing::AssertionResult Attach(TServerDir& srv, TConsolePane& pane) {
    const std::string cmd = ShQuote(KelvsrvPath()) + " -d " + ShQuote(srv.Dir()) + "; sleep 600";
    if (!pane.Start(cmd, 100, 40)) return ::testing::AssertionFailure() << "tmux did not start";
    if (!pane.WaitFor("[attached]")) return ::testing::AssertionFailure() << pane.Screen();
    return ::testing::AssertionSuccess();
  }
};

TEST_F(SpyE2E, ASpySeesTheGameAtOnceAndCtrlTTypesToIt) {
  TServerDir srv;
  ASSERT_TRUE(StartWithDoor(srv));
  TTelnetClient caller;
  ASSERT_TRUE(NewCaller(caller, srv, "Alice"));
  ASSERT_TRUE(EnterDoor(caller, "A", nullptr));
  TConsolePane pane(srv.Dir(), "spy");
  ASSERT_TRUE(Attach(srv, pane));

  const size_t mark = srv.LogMark();
  ASSERT_TRUE(pane.TypeLine("spy 1"));
  // What the door wrote before the spy began is on its screen at once.
  ASSERT_TRUE(pane.WaitFor("Node 1: watching   Esc or Ctrl-] leaves   Ctrl-T types to the caller"))
      << pane.Screen();
  EXPECT_TRUE(pane.WaitFor("READY")) << pane.Screen();
  EXPECT_TRUE(srv.WaitForLog("sysop watching node 1", 5000, mark));

  // New game output reaches the spy as it reaches the caller.
  ASSERT_TRUE(caller.SendLine("look at this"));
  ASSERT_TRUE(caller.ExpectText("WHAT look at this"));
  const uint64_t callerSaw = plat::TickCount64();
  ASSERT_TRUE(pane.WaitFor("WHAT look at this", 2000)) << pane.Screen();
  const uint64_t lag = plat::TickCount64() - callerSaw;
  RecordProperty("SpyLagMs", static_cast<int>(lag));
  std::printf("spy saw the game's line %llu ms after the caller (tmux capture included)\n",
              static_cast<unsigned long long>(lag));

  // Keys typed before Ctrl-T stay on the console.
  ASSERT_TRUE(pane.TypeLine("exit 9"));
  EXPECT_EQ(caller.TakePlainFor(300).find("BYE 9"), std::string::npos);
  // Ctrl-T: the sysop types into the game, which acts on it.
  ASSERT_TRUE(pane.Keys({"C-t"}));
  ASSERT_TRUE(pane.WaitFor("you type to the caller")) << pane.Screen();
  ASSERT_TRUE(pane.Type("exit 7"));
  ASSERT_TRUE(pane.Keys({"Enter"}));
  ASSERT_TRUE(caller.ExpectText("BYE 7"));
  EXPECT_TRUE(srv.WaitForLog("left game A node 1 (exit 7)", 5000, mark)) << srv.Log();
  // Back at the menu, the spy follows.
  ASSERT_TRUE(caller.ExpectText("Your choice: "));
  EXPECT_TRUE(pane.WaitFor("Your choice:")) << pane.Screen();

  // Ctrl-] leaves (Esc would go to the caller while the keyboard is taken).
  ASSERT_TRUE(pane.Keys({"C-]"}));
  ASSERT_TRUE(pane.WaitFor("You stopped watching node 1.")) << pane.Screen();
  EXPECT_TRUE(srv.WaitForLog("sysop watching node 1 ended after", 5000, mark)) << srv.Log();
  // The caller was not touched: the menu still answers.
  ASSERT_TRUE(caller.Send("W"));
  EXPECT_TRUE(caller.ExpectText("Who's on"));
}

TEST_F(SpyE2E, AChatGoesBothWaysAndTheGameGetsNoneOfIt) {
  TServerDir srv;
  ASSERT_TRUE(StartWithDoor(srv));
  TTelnetClient caller;
  ASSERT_TRUE(NewCaller(caller, srv, "Bob"));
  ASSERT_TRUE(EnterDoor(caller, "A", nullptr));
  TConsolePane pane(srv.Dir(), "chat");
  ASSERT_TRUE(Attach(srv, pane));

  const size_t mark = srv.LogMark();
  ASSERT_TRUE(pane.TypeLine("chat 1"));
  ASSERT_TRUE(pane.WaitFor("Chat with node 1   Esc ends the chat")) << pane.Screen();
  ASSERT_TRUE(caller.ExpectText("The sysop would like a word with you."));
  ASSERT_TRUE(pane.TypeLine("Hello Bob, stuck?"));
  ASSERT_TRUE(caller.ExpectText("Hello Bob, stuck?"));
  ASSERT_TRUE(caller.Send("exit 3"));
  ASSERT_TRUE(caller.Send("\r"));
  ASSERT_TRUE(pane.WaitFor(" exit 3")) << pane.Screen();
  ASSERT_TRUE(pane.Keys({"Escape"}));
  ASSERT_TRUE(pane.WaitFor("The chat with node 1 ended.")) << pane.Screen();
  // No redraw key is set: the caller is asked for one, and the game got
  // nothing of the chat (it would have ended on "exit 3").
  ASSERT_TRUE(caller.ExpectText("Back to the game: press a key to redraw."));
  ASSERT_TRUE(caller.SendLine("still here"));
  ASSERT_TRUE(caller.ExpectText("WHAT still here"));
  EXPECT_EQ(caller.Transcript().find("BYE 3"), std::string::npos);
  EXPECT_TRUE(srv.WaitForLog("sysop chat with node 1 ended after", 5000, mark)) << srv.Log();

  // At the menu a message shows at once.
  ASSERT_TRUE(caller.SendLine("exit 0"));
  ASSERT_TRUE(caller.ExpectText("Your choice: "));
  ASSERT_TRUE(pane.TypeLine("send 1 hello from the sysop"));
  EXPECT_TRUE(pane.WaitFor("Sent to node 1.")) << pane.Screen();
  EXPECT_TRUE(caller.ExpectText("Sysop: hello from the sysop"));
  ASSERT_TRUE(pane.TypeLine("send 5 nobody"));
  EXPECT_TRUE(pane.WaitFor("No caller on node 5.")) << pane.Screen();
}

// A message to a caller in a game waits for the menu unless
// NodeMessagesInGames is on; then it shows at once on the bottom row.
TEST(SpyMessages, AMessageInAGameWaitsOrShowsAtOnceByTheSetting) {
  for (bool atOnce : {false, true}) {
    SCOPED_TRACE(atOnce ? "NodeMessagesInGames=1" : "NodeMessagesInGames=0");
    TServerDir srv;
    srv.Set("NodeMessagesInGames", atOnce ? "1" : "0");
    ASSERT_TRUE(StartWithDoor(srv));
    TTelnetClient caller;
    ASSERT_TRUE(NewCaller(caller, srv, "Carol"));
    ASSERT_TRUE(EnterDoor(caller, "A", nullptr));
    EXPECT_EQ(AdminCommand(srv, "send 1 supper is ready"),
              std::vector<std::string>{"Sent to node 1."});
    const std::string soon = caller.TakePlainFor(500);
    EXPECT_EQ(soon.find("Sysop: supper is ready") != std::string::npos, atOnce) << soon;
    if (atOnce) {
      EXPECT_NE(caller.Raw().find("\x1b" "7\x1b[24;1H"), std::string::npos);
    }
    ASSERT_TRUE(caller.SendLine("exit 0"));
    ASSERT_TRUE(caller.ExpectText("Your choice: "));
    const std::string menu = caller.TakePlainFor(300);
    EXPECT_EQ(menu.find("Sysop: supper is ready") != std::string::npos, !atOnce) << menu;
  }
}

}  // namespace
}  // namespace e2e
