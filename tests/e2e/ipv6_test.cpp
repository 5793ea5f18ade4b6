// IPv6 callers against the real server over ::1: the dual-stack ports, the
// address each caller is shown and matched as, Deny and bans by network, a
// malformed Bind, and the web port holding against one address's slow
// request heads.
#include <gtest/gtest.h>

#include <memory>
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

TEST(IPv6, TelnetRLoginAndWebCallersOverIPv6AreShownAsColonColonOne) {
  TServerDir srv;
  const int webPort = FreePort();
  srv.Set("WebPort", std::to_string(webPort));
  srv.WriteFile("bbses.dat", BBSLine("FOO", "Foo BBS", kFooKey));
  ASSERT_TRUE(srv.StartAndWait());

  TTelnetClient six;
  six.ServerAddress = "::1";
  ASSERT_TRUE(six.Connect(srv.TelnetPort()));
  ASSERT_TRUE(ReachNamePrompt(six));
  ASSERT_TRUE(MakeAccount(six, "Sixer", "secret1"));
  EXPECT_TRUE(srv.WaitForLog("telnet connection from ::1", 3000)) << srv.Log();
  EXPECT_TRUE(srv.WaitForLog("Sixer logged on (::1)", 3000)) << srv.Log();

  // The same port takes IPv4, shown dotted (never ::ffff:127.0.0.1).
  TTelnetClient four;
  ASSERT_TRUE(four.Connect(srv.TelnetPort()));
  ASSERT_TRUE(ReachNamePrompt(four));
  ASSERT_TRUE(MakeAccount(four, "Fourer", "secret1"));
  EXPECT_TRUE(srv.WaitForLog("Fourer logged on (127.0.0.1)", 3000)) << srv.Log();

  TTelnetClient bbs(false);
  bbs.ServerAddress = "::1";
  ASSERT_TRUE(RLoginConnect(bbs, srv.RLoginPort(), "Bob", kFooKey));
  EXPECT_TRUE(ExpectMenu(bbs));
  EXPECT_TRUE(srv.WaitForLog("Bob@FOO logged on (::1)", 3000)) << srv.Log();

  TWsBridge web;
  web.ServerAddress = "::1";
  ASSERT_TRUE(web.Open(webPort));
  TTelnetClient webCaller;
  ASSERT_TRUE(webCaller.Connect(web.Port()));
  ASSERT_TRUE(ReachNamePrompt(webCaller));
  ASSERT_TRUE(MakeAccount(webCaller, "Webber", "secret1"));
  EXPECT_TRUE(srv.WaitForLog("web connection from ::1", 3000)) << srv.Log();
  EXPECT_TRUE(srv.WaitForLog("Webber logged on (::1)", 3000)) << srv.Log();
  EXPECT_FALSE(Contains(srv.Log(), "::ffff:")) << srv.Log();
}

TEST(IPv6, DenyOfColonColonOneRefusesTheIPv6CallerOnly) {
  TServerDir srv;
  srv.Set("Deny", "0:0:0:0:0:0:0:1");
  ASSERT_TRUE(srv.StartAndWait());
  TTelnetClient six;
  six.ServerAddress = "::1";
  ASSERT_TRUE(six.Connect(srv.TelnetPort()));
  EXPECT_TRUE(six.WaitClosed(5000));
  EXPECT_TRUE(srv.WaitForLog("::1 refused (Deny)", 3000)) << srv.Log();
  TTelnetClient four;
  ASSERT_TRUE(four.Connect(srv.TelnetPort()));
  EXPECT_TRUE(ReachNamePrompt(four));
}

TEST(IPv6, WrongPasswordsFromAnIPv6CallerBanItsNetwork) {
  TServerDir srv;
  srv.Set("BanFailures", "5");
  srv.Set("BanMinutes", "10");
  ASSERT_TRUE(srv.StartAndWait());
  TTelnetClient owner;
  ASSERT_TRUE(NewCaller(owner, srv, "Alice"));

  int sent = 0;
  for (int call = 0; call < 5 && sent < 5; ++call) {
    TTelnetClient guesser;
    guesser.ServerAddress = "::1";
    ASSERT_TRUE(guesser.Connect(srv.TelnetPort()));
    ASSERT_TRUE(ReachNamePrompt(guesser));
    while (sent < 5) {
      guesser.SendLine("Alice");
      if (!guesser.ExpectText("Password: ", 3000)) break;
      guesser.SendLine("guess" + std::to_string(sent));
      ++sent;
      if (!guesser.ExpectText("Wrong password.", 3000)) break;
    }
  }
  ASSERT_EQ(sent, 5);
  EXPECT_TRUE(srv.WaitForLog("::/64 banned for 10 minutes (5 wrong passwords", 3000)) << srv.Log();

  TTelnetClient again;
  again.ServerAddress = "::1";
  ASSERT_TRUE(again.Connect(srv.TelnetPort()));
  EXPECT_TRUE(again.ExpectText("Your address is locked out for a while.  Please try again later."));
  // IPv4 loopback is another network.
  TTelnetClient four;
  ASSERT_TRUE(four.Connect(srv.TelnetPort()));
  ASSERT_TRUE(ReachNamePrompt(four));
  ASSERT_TRUE(LogIn(four, "Alice", "secret1"));

  std::vector<std::string> bans = AdminCommand(srv, "bans");
  ASSERT_EQ(bans.size(), 2u) << ::testing::PrintToString(bans);
  EXPECT_TRUE(Contains(bans[1], "::/64")) << bans[1];
  EXPECT_EQ(AdminCommand(srv, "unban ::1"), std::vector<std::string>{"::/64 may connect again."});
}

TEST(IPv6, AMalformedBindIsAWarningAndOpensNoListener) {
  for (const char* bind : {"127.0.0.l", "::1, 127.0.0.1.5", "fe80::1%lo"}) {
    SCOPED_TRACE(bind);
    TServerDir srv;
    srv.Set("Bind", bind);
    srv.WriteIni();
    TRunResult check = RunToEnd(KelvsrvPath(), {"-check", "-d", srv.Dir()}, 10000);
    EXPECT_EQ(check.exitCode, 1) << check.output;
    EXPECT_TRUE(Contains(check.output, std::string("Bind=") + bind)) << check.output;

    ASSERT_TRUE(srv.Start(false));
    EXPECT_TRUE(srv.WaitForLog(Format("unable to listen for telnet on port %d: Bind=",
                                      srv.TelnetPort()),
                               8000))
        << srv.Log();
    // With no port to listen on the server stops rather than run deaf.
    EXPECT_TRUE(srv.WaitForLog("nothing to listen on - stopping", 8000)) << srv.Log();
    int code = 0;
    EXPECT_TRUE(srv.WaitExit(8000, &code));
    EXPECT_FALSE(Contains(srv.Log(), "listening for telnet")) << srv.Log();
    for (const char* addr : {"127.0.0.1", "127.0.0.2", "::1"}) {
      plat::TSocketHandle s = plat::TcpConnect(addr, srv.TelnetPort());
      EXPECT_EQ(s, plat::kInvalidSocket) << addr;
      plat::SockClose(s);
    }
  }
}

TEST(IPv6, ABindListOpensEachAddressAndNoOther) {
  TServerDir srv;
  srv.Set("Bind", "[::1], 127.0.0.1");
  ASSERT_TRUE(srv.StartAndWait());
  for (const char* addr : {"127.0.0.1", "::1"}) {
    TTelnetClient c;
    c.ServerAddress = addr;
    ASSERT_TRUE(c.Connect(srv.TelnetPort())) << addr;
    EXPECT_TRUE(ReachNamePrompt(c)) << addr;
  }
  plat::TSocketHandle other = plat::TcpConnect("127.0.0.2", srv.TelnetPort());
  EXPECT_EQ(other, plat::kInvalidSocket);
  plat::SockClose(other);
}

// One address sends 32 request heads and never ends them; a caller from
// another address still gets the page and logs in through the WebSocket.
TEST(IPv6, SlowHeadsFromOneAddressDoNotLockOutTheWebPort) {
  TServerDir srv;
  const int webPort = FreePort();
  srv.Set("WebPort", std::to_string(webPort));
  ASSERT_TRUE(srv.StartAndWait());
  std::vector<plat::TSocketHandle> heads;
  int refused = 0;
  for (int i = 0; i < 32; ++i) {
    plat::TSocketHandle s = plat::TcpConnectFrom("127.0.0.2", "127.0.0.1", webPort);
    ASSERT_NE(s, plat::kInvalidSocket);
    const std::string half = "GET / HTTP/1.1\r\nHost: x\r\n";
    plat::SockSend(s, half.data(), half.size());
    heads.push_back(s);
  }
  plat::SleepMs(300);
  for (plat::TSocketHandle s : heads) {
    char buf[512];
    if (plat::WaitReadable(s, 0) == 1 && plat::SockRecv(s, buf, sizeof buf) > 0 &&
        std::string(buf, 12).find("503") != std::string::npos)
      ++refused;
  }
  // Eight (a browser's spare connections and its WebSocket) are let wait for
  // their ends; the rest get a short answer.
  EXPECT_EQ(refused, 32 - 8);

  int pages = 0;
  for (int i = 0; i < 10; ++i) {
    const std::string page =
        HttpExchangeFrom("127.0.0.3", webPort, "GET / HTTP/1.1\r\nHost: x\r\n\r\n", 5000);
    if (HttpStatus(page) == 200) ++pages;
  }
  EXPECT_EQ(pages, 10);
  TWsBridge web;
  web.LocalAddress = "127.0.0.3";
  ASSERT_TRUE(web.Open(webPort));
  TTelnetClient c;
  ASSERT_TRUE(c.Connect(web.Port()));
  ASSERT_TRUE(ReachNamePrompt(c));
  ASSERT_TRUE(MakeAccount(c, "Player", "secret1"));
  EXPECT_TRUE(srv.WaitForLog("Player logged on (127.0.0.3)", 3000)) << srv.Log();
  for (plat::TSocketHandle s : heads) plat::SockClose(s);
}

// A browser opens spare connections on speculation and sends nothing on
// them: when the server gives up on them, that is not a slow request and
// bans nobody, however many there were.
TEST(IPv6, SpareConnectionsThatSendNothingBanNobody) {
  TServerDir srv;
  const int webPort = FreePort();
  srv.Set("WebPort", std::to_string(webPort));
  srv.Set("BanFailures", "2");  // a value given guards loopback callers too
  ASSERT_TRUE(srv.StartAndWait());
  std::vector<plat::TSocketHandle> idle;
  for (int i = 0; i < 3; ++i) {
    plat::TSocketHandle s = plat::TcpConnectFrom("127.0.0.2", "127.0.0.1", webPort);
    ASSERT_NE(s, plat::kInvalidSocket);
    idle.push_back(s);
  }
  // The head's time (10 s) runs out for each of them.
  int timedOut = 0;
  for (plat::TSocketHandle s : idle) {
    char buf[512];
    if (plat::WaitReadable(s, 15000) == 1 && plat::SockRecv(s, buf, sizeof buf) > 0 &&
        std::string(buf, 12).find("408") != std::string::npos)
      ++timedOut;
    plat::SockClose(s);
  }
  EXPECT_EQ(timedOut, 3);
  const std::string page =
      HttpExchangeFrom("127.0.0.2", webPort, "GET / HTTP/1.1\r\nHost: x\r\n\r\n", 5000);
  EXPECT_EQ(HttpStatus(page), 200) << page.substr(0, 80);
  EXPECT_EQ(srv.Log().find("banned"), std::string::npos) << srv.Log();
}

// Malformed requests count toward a ban like wrong passwords; a banned
// address is closed at accept without a byte read or sent, and another
// address is served.
TEST(IPv6, MalformedWebRequestsBanTheAddressAtAccept) {
  TServerDir srv;
  const int webPort = FreePort();
  srv.Set("WebPort", std::to_string(webPort));
  srv.Set("BanFailures", "3");
  ASSERT_TRUE(srv.StartAndWait());
  for (int i = 0; i < 3; ++i) {
    const std::string answer =
        HttpExchangeFrom("127.0.0.2", webPort, "BREW /pot HTTP/9\r\n\r\n", 5000);
    EXPECT_GE(HttpStatus(answer), 400) << answer;
  }
  EXPECT_TRUE(srv.WaitForLog("127.0.0.2 banned for 10 minutes (3 slow or malformed web requests)",
                             3000))
      << srv.Log();
  bool closed = false;
  const std::string refused = HttpExchangeFrom(
      "127.0.0.2", webPort, "GET / HTTP/1.1\r\nHost: x\r\n\r\n", 5000, &closed);
  EXPECT_EQ(refused, "");
  EXPECT_TRUE(closed);
  EXPECT_EQ(HttpStatus(HttpExchangeFrom("127.0.0.3", webPort,
                                        "GET / HTTP/1.1\r\nHost: x\r\n\r\n", 5000)),
            200);
}

}  // namespace
