// Hostile callers, second round: floods of refused web requests against the
// log, terminal controls smuggled into log lines, BBS keys made to take
// every slot, a BBS's own players getting its address banned, password
// guessing between good log-ins, and a game's background children. Each
// test runs the attack on loopback against the real server and checks both
// that it fails and that a genuine caller is still served.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "common/text.h"
#include "e2e/door.h"
#include "e2e/harness.h"
#include "e2e/rlogin_client.h"
#include "e2e/wsclient.h"
#include "platform/clock.h"
#include "platform/net.h"

using namespace e2e;

namespace {

bool Contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

// The numbers N of every "N more like this from `address`" line.
long long FoldedCount(const std::string& log, const std::string& address) {
  long long total = 0;
  const std::string tail = " more like this from " + address;
  for (const std::string& line : SplitLines(log)) {
    size_t at = line.find(tail);
    if (at == std::string::npos) continue;
    size_t start = line.rfind(' ', at - 1);
    total += std::atoll(line.substr(start + 1, at - start - 1).c_str());
  }
  return total;
}

int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(HostileRound2, ThousandsOfRefusedWebRequestsBarelyGrowTheLog) {
  TServerDir srv;
  const int webPort = FreePort();
  srv.Set("WebPort", std::to_string(webPort));
  // A proxy on this machine forwards the attacker's address.
  srv.Set("WebTrustedProxies", "127.0.0.1");
  ASSERT_TRUE(srv.StartAndWait());
  ASSERT_TRUE(srv.WaitForLog("listening for web on port", 5000));
  const long long before = static_cast<long long>(srv.ReadFile("kelvsrv.log").size());

  // Each request names a long foreign Origin, which the server refuses and logs.
  const std::string origin = "http://evil.example/" + std::string(3000, 'a');
  const std::string request =
      WsUpgradeRequest(webPort, "Origin: " + origin + "\r\nX-Forwarded-For: 198.51.100.7\r\n");
  // Under Wine each connection costs twenty times as much; 2,000 requests
  // written whole would still be 6 MB, far above the bound below.
#ifdef _WIN32
  constexpr int kRequests = 2000;
#else
  constexpr int kRequests = 10000;
#endif
  int refused = 0;
  for (int i = 0; i < kRequests; ++i) {
    if (HttpStatus(HttpExchange(webPort, request, 5000)) == 403) ++refused;
  }
  EXPECT_EQ(refused, kRequests);

  // A genuine visitor still gets the page.
  EXPECT_EQ(HttpStatus(HttpExchange(webPort, "GET / HTTP/1.1\r\nHost: x\r\n\r\n", 5000)), 200);
  ASSERT_TRUE(srv.Stop());
  const std::string log = srv.ReadFile("kelvsrv.log");
  const long long grown = static_cast<long long>(log.size()) - before;
  EXPECT_LT(grown, 100 * 1024) << "the log grew by " << grown << " bytes";
  std::printf("[ figure   ] %d refused web requests grew kelvsrv.log by %lld bytes\n", kRequests,
              grown);
  // Nothing is lost from the count: lines written plus lines folded is every request.
  const int written = CountOf(log, "web: 198.51.100.7 refused: origin http://evil.example/");
  EXPECT_GE(written, 1);
  EXPECT_EQ(written + FoldedCount(log, "198.51.100.7"), kRequests) << log.substr(0, 4000);
  // Each written line is cut short of the 3 KB the caller sent.
  int overlong = 0;
  for (const std::string& line : SplitLines(log))
    if (Contains(line, "refused: origin") && line.size() > 21 + 200u) ++overlong;
  EXPECT_EQ(overlong, 0);
}

// Bytes that must never reach the log or the console from a caller: ESC and
// the other C0 controls but TAB, the 8-bit CSI raw and in UTF-8, and the
// right-to-left override.
::testing::AssertionResult NoControls(const std::string& where, const std::string& text) {
  for (const char* bad : {"\x9b", "\xc2\x9b", "\xe2\x80\xae", "\x1b", "\x07"}) {
    size_t at = text.find(bad);
    if (at != std::string::npos)
      return ::testing::AssertionFailure() << where << " holds a control at " << at << ": "
                                           << text.substr(at > 40 ? at - 40 : 0, 80);
  }
  return ::testing::AssertionSuccess();
}

TEST(HostileRound2, ControlsInRLoginFieldsReachNeitherTheLogNorTheScreen) {
  TServerDir srv;
  ASSERT_TRUE(srv.StartAndWait());
  // A keyless door (RLoginAllow is blank, so anyone may) whose fields carry
  // an 8-bit CSI, its UTF-8 form, a right-to-left override and an OSC title.
  TTelnetClient door(false);
  ASSERT_TRUE(RLoginConnect(door, srv.RLoginPort(),
                            "Bob\x9b"
                            "2J\xc2\x9b"
                            "31m\xe2\x80\xae"
                            "Evil",
                            "serv\x1b]0;pwned\x07", "ansi\xe2\x80\xae/38400"));
  ASSERT_TRUE(ExpectMenu(door));
  ASSERT_TRUE(srv.WaitForLog(
      "rlogin client \"Bob?2J?31m?Evil\" server \"serv?]0;pwned\" terminal \"ansi?/38400\"", 5000))
      << srv.Log();

  // A name that cleans to nothing is echoed back to the caller, cleaned too.
  TTelnetClient bad(false);
  ASSERT_TRUE(RLoginConnect(bad, srv.RLoginPort(),
                            "\x9b\xe2\x80\xae"
                            "!!",
                            "x"));
  ASSERT_TRUE(
      bad.ExpectText("KELV Server: the user name \"??"
                     "!!\" can't be used here."));
  EXPECT_TRUE(bad.WaitClosed(5000));
  EXPECT_TRUE(NoControls("the refused caller's screen", bad.Raw()));

  ASSERT_TRUE(srv.Stop());
  EXPECT_TRUE(NoControls("kelvsrv.log", srv.ReadFile("kelvsrv.log")));
  // The server's standard output is what the operator's console shows.
  EXPECT_TRUE(NoControls("the server's standard output", srv.Log()));
}

// A sign-up at the screen any stranger may open: answers the key shown.
std::string SelfMadeKey(TServerDir& srv, const std::string& name, const std::string& tag) {
  TTelnetClient c(false);
  if (!RLoginConnect(c, srv.RLoginPort(), "sysop", "register")) return "";
  if (!c.ExpectText("  BBS name: ")) return "";
  c.SendLine(name);
  if (!c.ExpectText("  Tag: ")) return "";
  c.SendLine(tag);
  if (!c.ExpectText("? (Y/n) ")) return "";
  c.Send("y");
  if (!c.ExpectText("<Press any key>")) return "";
  std::smatch m;
  const std::string shown = c.Raw();
  if (!std::regex_search(shown, m, std::regex("\x1b\\[1;33m      ([0-9A-Z-]{19})\x1b"))) return "";
  c.Send(" ");
  c.WaitClosed(5000);
  return m[1].str();
}

// A keyed rlogin player: true when the menu came.
bool KeyedVisitReachesMenu(TTelnetClient& c, TServerDir& srv, const std::string& player,
                           const std::string& key) {
  return RLoginConnect(c, srv.RLoginPort(), player, key) && c.ExpectText("Your choice: ", 8000);
}

TEST(HostileRound2, ASelfMadeKeyHoldsItsCapAndLeavesSlotsForCallersWithoutOne) {
  TServerDir srv;
  srv.Set("MaxConnections", "8");
  srv.Set("MaxPerBBS", "4");
  srv.WriteFile("bbses.dat", BBSLine("FOO", "Foo BBS", kFooKey));
  ASSERT_TRUE(srv.StartAndWait());
  const std::string key = SelfMadeKey(srv, "Evil Board", "EVIL");
  ASSERT_FALSE(key.empty()) << srv.Log();

  // The key's owner tries to take every slot: it gets its cap of 4.
  std::vector<std::unique_ptr<TTelnetClient>> evil;
  int in = 0;
  for (int i = 0; i < 8; ++i) {
    evil.push_back(std::make_unique<TTelnetClient>(false));
    TTelnetClient& c = *evil.back();
    if (KeyedVisitReachesMenu(c, srv, "Hog" + std::to_string(i), key)) {
      ++in;
    } else {
      EXPECT_TRUE(Contains(c.Raw(),
                           "KELV Server: your BBS has as many players here as it may "
                           "have at once.  Please try again later."))
          << c.Transcript();
      EXPECT_TRUE(c.WaitClosed(5000));
    }
  }
  EXPECT_EQ(in, 4);
  std::printf("[ figure   ] one self-made key held %d of 8 slots (MaxPerBBS=4)\n", in);
  EXPECT_TRUE(srv.WaitForLog("BBS EVIL refused (4 of its players are on already)", 3000));

  // Another BBS gets in until BBS players hold 6 of the 8 slots...
  TTelnetClient foo1(false), foo2(false), foo3(false);
  ASSERT_TRUE(KeyedVisitReachesMenu(foo1, srv, "Ann", kFooKey));
  ASSERT_TRUE(KeyedVisitReachesMenu(foo2, srv, "Ben", kFooKey));
  EXPECT_FALSE(KeyedVisitReachesMenu(foo3, srv, "Cy", kFooKey));
  EXPECT_TRUE(Contains(foo3.Raw(), "Sorry, the server is full.  Please try again later."));
  EXPECT_TRUE(foo3.WaitClosed(5000));
  // ...and the last two are there for callers without a key.
  TTelnetClient me, you;
  ASSERT_TRUE(NewCaller(me, srv, "Genuine"));
  ASSERT_TRUE(NewCaller(you, srv, "Second"));
  EXPECT_EQ(AdminCommand(srv, "who").size(), 9u);  // a heading and eight callers
}

TEST(HostileRound2, ThirtyOneKeyedVisitsAMinuteBanNobody) {
  TServerDir srv;
  srv.Set("BanConnects", "30");  // named, so loopback callers are guarded too
  srv.Set("BanMinutes", "10");
  srv.WriteFile("bbses.dat", BBSLine("FOO", "Foo BBS", kFooKey));
  ASSERT_TRUE(srv.StartAndWait());
  for (int i = 0; i < 31; ++i) {
    TTelnetClient c(false);
    ASSERT_TRUE(KeyedVisitReachesMenu(c, srv, "Player" + std::to_string(i), kFooKey))
        << "visit " << i << "\n"
        << c.Transcript();
  }
  // The BBS's next player and a keyless caller from its address still get in.
  TTelnetClient next(false), keyless;
  EXPECT_TRUE(KeyedVisitReachesMenu(next, srv, "Late", kFooKey));
  EXPECT_TRUE(NewCaller(keyless, srv, "Local"));
  EXPECT_EQ(AdminCommand(srv, "bans"), std::vector<std::string>{"No address is banned."});
  EXPECT_FALSE(Contains(srv.Log(), "banned for"));

  // Keyless connections are still counted: 31 from one address ban it.
  for (int i = 0; i < 31; ++i) {
    TTelnetClient c;
    ASSERT_TRUE(c.ConnectFrom("127.0.0.2", srv.TelnetPort()));
    c.Close();
  }
  EXPECT_TRUE(srv.WaitForLog(
      "127.0.0.2 banned for 10 minutes (more than 30 connections in a minute)", 5000));
}

// From the name prompt: a wrong password for `victim`, then the attacker's
// own good log-in, then away.
::testing::AssertionResult GuessThenLogInAsOneself(TServerDir& srv, int round) {
  TTelnetClient c;
  if (!c.ConnectFrom("127.0.0.2", srv.TelnetPort()))
    return ::testing::AssertionFailure() << "connect";
  auto r = ReachNamePrompt(c);
  if (!r) return r << " (round " << round << ")";
  c.SendLine("Alice");
  if (!(r = c.ExpectText("Password: "))) return r;
  c.SendLine("guess" + std::to_string(round));
  if (!(r = c.ExpectText("Wrong password."))) return r;
  if (round == 3) {
    // The third miss in ten minutes ends in a ban, and this connection with it.
    if (!c.WaitClosed(8000)) return ::testing::AssertionFailure() << "not closed after the ban";
    return ::testing::AssertionSuccess();
  }
  if (!(r = c.ExpectText("Your name (or NEW for a new account): ", 8000))) return r;
  return LogIn(c, "Mallory", "secret1");
}

TEST(HostileRound2, WrongPasswordsBetweenGoodLogInsStillBan) {
  TServerDir srv;
  srv.Set("BanFailures", "3");
  srv.Set("BanMinutes", "10");
  ASSERT_TRUE(srv.StartAndWait());
  TTelnetClient alice, mallory;
  ASSERT_TRUE(NewCaller(alice, srv, "Alice"));
  ASSERT_TRUE(mallory.ConnectFrom("127.0.0.2", srv.TelnetPort()));
  ASSERT_TRUE(ReachNamePrompt(mallory));
  ASSERT_TRUE(MakeAccount(mallory, "Mallory", "secret1"));
  mallory.Close();

  for (int round = 1; round <= 3; ++round) ASSERT_TRUE(GuessThenLogInAsOneself(srv, round));
  EXPECT_TRUE(
      srv.WaitForLog("127.0.0.2 banned for 10 minutes (3 wrong passwords in 10 minutes)", 3000));
  TTelnetClient again;
  ASSERT_TRUE(again.ConnectFrom("127.0.0.2", srv.TelnetPort()));
  EXPECT_TRUE(again.ExpectText("Your address is locked out for a while.  Please try again later."));
  // Alice herself, from her own address, is not locked out.
  TTelnetClient alice2;
  ASSERT_TRUE(alice2.Connect(srv.TelnetPort()));
  ASSERT_TRUE(ReachNamePrompt(alice2));
  EXPECT_TRUE(LogIn(alice2, "Alice", "secret1"));
}

TEST(HostileRound2, EachWrongPasswordOnAConnectionWaitsLonger) {
  TServerDir srv;  // no guard keys: loopback is never banned here
  ASSERT_TRUE(srv.StartAndWait());
  TTelnetClient alice;
  ASSERT_TRUE(NewCaller(alice, srv, "Alice"));
  TTelnetClient g;
  ASSERT_TRUE(g.Connect(srv.TelnetPort()));
  ASSERT_TRUE(ReachNamePrompt(g));
  uint64_t waited[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    g.SendLine("Alice");
    ASSERT_TRUE(g.ExpectText("Password: "));
    g.SendLine("wrong" + std::to_string(i));
    ASSERT_TRUE(g.ExpectText("Wrong password."));
    const uint64_t start = plat::TickCount64();
    if (i < 2)
      ASSERT_TRUE(g.ExpectText("Your name (or NEW for a new account): ", 10000));
    else
      ASSERT_TRUE(g.WaitClosed(10000));
    waited[i] = plat::TickCount64() - start;
  }
  std::printf("[ figure   ] pauses after wrong passwords: %llu, %llu, %llu ms\n",
              static_cast<unsigned long long>(waited[0]),
              static_cast<unsigned long long>(waited[1]),
              static_cast<unsigned long long>(waited[2]));
  EXPECT_GE(waited[0], 1400u);
  EXPECT_GE(waited[1], 1900u);
  EXPECT_GE(waited[2], 3900u);
}

TEST(HostileRound2, AGamesBackgroundChildEndsWithTheVisitAndWithTheServer) {
  TServerDir srv;
  ASSERT_TRUE(StartWithDoor(srv));
  // A game leaves a child running and ends normally: the child goes too.
  TTelnetClient c;
  ASSERT_TRUE(NewCaller(c, srv, "Leaver"));
  ASSERT_TRUE(EnterDoor(c, "a", nullptr));
  const std::string lock = JoinPath(srv.Dir(), "left-behind.lock");
  c.Send("spawn-child " + lock + "\r");
  ASSERT_TRUE(c.ExpectText("CHILD HOLDS LOCK\r\n"));
  c.Send("exit 0\r");
  ASSERT_TRUE(srv.WaitForLog("[1] Leaver left game A node 1 (exit 0)", 5000));
  const uint64_t ended = plat::TickCount64();
  EXPECT_TRUE(LockFreedWithin(lock, 3000)) << "the game's background child outlived the visit";
  std::printf("[ figure   ] background child gone %llu ms after the visit ended\n",
              static_cast<unsigned long long>(plat::TickCount64() - ended));
  EXPECT_TRUE(c.ExpectText("Your choice: "));

  // A child left by a game that is still being played goes when the server stops.
  ASSERT_TRUE(EnterDoor(c, "a", nullptr));
  const std::string lock2 = JoinPath(srv.Dir(), "at-stop.lock");
  c.Send("spawn-child " + lock2 + "\r");
  ASSERT_TRUE(c.ExpectText("CHILD HOLDS LOCK\r\n"));
  ASSERT_TRUE(srv.Stop());
  EXPECT_TRUE(LockFreedWithin(lock2, 3000)) << "the game's background child outlived the server";
}

}  // namespace
