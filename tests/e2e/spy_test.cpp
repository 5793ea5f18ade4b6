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

// The server's own console (the link in the same process) spies the same
// way: a caller at the menu, their keys seen live, a message sent.
TEST_F(SpyE2E, TheServersOwnConsoleSpiesOnACallerAtTheMenu) {
  TServerDir srv;
  srv.Set("GameExe", TestDoorPath());
  srv.WriteIni();
  TConsolePane pane(srv.Dir(), "local");
  const std::string cmd = ShQuote(KelvsrvPath()) + " -d " + ShQuote(srv.Dir()) + "; sleep 600";
  ASSERT_TRUE(pane.Start(cmd, 100, 40));
  ASSERT_TRUE(pane.WaitFor("Type help for the commands.")) << pane.Screen();
  ASSERT_TRUE(pane.WaitFor("listening for telnet on port")) << pane.Screen();
  TTelnetClient caller;
  ASSERT_TRUE(NewCaller(caller, srv, "Erin"));

  ASSERT_TRUE(pane.TypeLine("spy 1"));
  ASSERT_TRUE(pane.WaitFor("Node 1: watching")) << pane.Screen();
  EXPECT_TRUE(pane.WaitFor("Your choice:")) << pane.Screen();
  ASSERT_TRUE(caller.Send("W"));
  ASSERT_TRUE(caller.ExpectText("Who's on"));
  EXPECT_TRUE(pane.WaitFor("Who's on")) << pane.Screen();
  ASSERT_TRUE(pane.Keys({"Escape"}));
  ASSERT_TRUE(pane.WaitFor("You stopped watching node 1.")) << pane.Screen();
  ASSERT_TRUE(caller.Send("x"));  // the who's-on pause ends; the menu again
  ASSERT_TRUE(caller.ExpectText("Your choice: "));
  ASSERT_TRUE(pane.TypeLine("send 1 hello"));
  EXPECT_TRUE(pane.WaitFor("Sent to node 1.")) << pane.Screen();
  EXPECT_TRUE(caller.ExpectText("Sysop: hello"));
  ASSERT_TRUE(pane.TypeLine("spy 7"));
  EXPECT_TRUE(pane.WaitFor("No caller on node 7.")) << pane.Screen();
  ASSERT_TRUE(pane.TypeLine("chat one"));
  EXPECT_TRUE(pane.WaitFor("chat <#>   (the connection number that who shows)")) << pane.Screen();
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

// An attached console's side of the admin port, as a test drives it: one
// request, one reply block.
class TAdminClient {
 public:
  ~TAdminClient() {
    if (sock_ != plat::kInvalidSocket) plat::SockClose(sock_);
  }
  bool Open(TServerDir& srv) {
    std::vector<std::string> key = SplitAt(Trim(srv.ReadFile("kelvsrv.key")), ' ');
    if (key.size() != 2) return false;
    sock_ = plat::TcpConnect("127.0.0.1", StrToIntDef(key[0], 0));
    std::string line;
    return sock_ != plat::kInvalidSocket && Send("AUTH " + key[1]) && Line(&line) && line == "OK";
  }
  std::vector<std::string> Request(const std::string& request) {
    std::vector<std::string> reply;
    std::string line;
    if (!Send(request)) return reply;
    while (Line(&line) && line != ".") reply.push_back(!line.empty() && line[0] == '.' ? line.substr(1) : line);
    return reply;
  }
  // Reads a channel until its decoded data holds `text` (or 5 s pass).
  bool ReadUntil(int id, const std::string& text, std::string* all) {
    const uint64_t end = plat::TickCount64() + 5000;
    while (plat::TickCount64() < end) {
      std::vector<std::string> r = Request(Format("NODEREAD %d 200", id));
      for (size_t i = 1; i < r.size(); ++i) *all += Decode(r[i]);
      if (all->find(text) != std::string::npos) return true;
    }
    return false;
  }
  static std::string Decode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '%' && i + 2 < text.size()) {
        out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
        i += 2;
      } else {
        out.push_back(text[i]);
      }
    }
    return out;
  }

 private:
  bool Send(const std::string& line) {
    const std::string text = line + "\n";
    return plat::SockSend(sock_, text.data(), text.size()) == static_cast<int>(text.size());
  }
  bool Line(std::string* line) {
    const uint64_t end = plat::TickCount64() + 5000;
    for (;;) {
      const size_t lf = buffer_.find('\n');
      if (lf != std::string::npos) {
        *line = buffer_.substr(0, lf);
        buffer_.erase(0, lf + 1);
        return true;
      }
      const uint64_t now = plat::TickCount64();
      if (now >= end || plat::WaitReadable(sock_, static_cast<int>(end - now)) != 1) return false;
      char buf[4096];
      const int n = plat::SockRecv(sock_, buf, sizeof buf);
      if (n <= 0) return false;
      buffer_.append(buf, static_cast<size_t>(n));
    }
  }
  plat::TSocketHandle sock_ = plat::kInvalidSocket;
  std::string buffer_;
};

int OpenedId(const std::vector<std::string>& reply) {
  std::vector<std::string> f = reply.empty() ? std::vector<std::string>() : SplitAt(reply[0], ' ');
  return f.size() == 4 && f[0] == "OK" ? StrToIntDef(f[1], 0) : 0;
}

// The attached console's protocol against a real server on every system
// (no terminal needed): the stream, the keys, and a chat.
TEST(SpyAdminPort, AnAttachedConsoleSpiesTypesAndChatsOverThePort) {
  TServerDir srv;
  ASSERT_TRUE(StartWithDoor(srv));
  TTelnetClient caller;
  ASSERT_TRUE(NewCaller(caller, srv, "Dora"));
  ASSERT_TRUE(EnterDoor(caller, "A", nullptr));
  TAdminClient console;
  ASSERT_TRUE(console.Open(srv));

  const std::vector<std::string> opened = console.Request("NODEOPEN SPY 1");
  const int spy = OpenedId(opened);
  ASSERT_GT(spy, 0) << (opened.empty() ? "" : opened[0]);
  std::string seen;
  for (size_t i = 1; i < opened.size(); ++i) seen += TAdminClient::Decode(opened[i]);
  EXPECT_NE(seen.find("READY\r\n"), std::string::npos) << seen;
  ASSERT_TRUE(caller.SendLine("marco"));
  std::string streamed;
  EXPECT_TRUE(console.ReadUntil(spy, "WHAT marco\r\n", &streamed)) << streamed;
  EXPECT_TRUE(console.Request(Format("NODESEND %d sleep 1%%0D", spy)).empty());
  ASSERT_TRUE(caller.ExpectText("AWAKE"));
  EXPECT_TRUE(console.Request(Format("NODECLOSE %d", spy)).empty());

  const int chat = OpenedId(console.Request("NODEOPEN CHAT 1"));
  ASSERT_GT(chat, 0);
  ASSERT_TRUE(caller.ExpectText("The sysop would like a word with you."));
  EXPECT_TRUE(console.Request(Format("NODESEND %d Need a hand?", chat)).empty());
  ASSERT_TRUE(caller.ExpectText("Need a hand?"));
  ASSERT_TRUE(caller.Send("yes please"));
  ASSERT_TRUE(caller.Send("\r"));
  std::string said;
  EXPECT_TRUE(console.ReadUntil(chat, "yes please\n", &said)) << said;
  EXPECT_TRUE(console.Request(Format("NODECLOSE %d", chat)).empty());
  ASSERT_TRUE(caller.ExpectText("Back to the game: press a key to redraw."));
  ASSERT_TRUE(caller.SendLine("exit 0"));
  ASSERT_TRUE(caller.ExpectText("BYE 0"));
  const std::string log = srv.Log();
  for (const char* line : {"sysop watching node 1", "sysop watching node 1 ended after",
                           "sysop chat with node 1", "sysop chat with node 1 ended after"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
}

}  // namespace
}  // namespace e2e
