// The web port end to end: the page, a WebSocket caller who plays exactly as
// a telnet caller does, the limits that apply to both, the forwarded address
// of a trusted proxy, and clients that break the protocol.
#include <gtest/gtest.h>

#include <string>

#include "e2e/client.h"
#include "e2e/door.h"
#include "e2e/harness.h"
#include "e2e/wsclient.h"

using namespace e2e;

namespace {

// A server with the web port on (and the test door as game A when asked).
using TSettings = std::vector<std::pair<std::string, std::string>>;
struct TWebServer {
  TServerDir srv;
  int webPort = FreePort();
  explicit TWebServer(const TSettings& settings = TSettings()) {
    srv.Set("WebPort", std::to_string(webPort));
    for (const auto& kv : settings) srv.Set(kv.first, kv.second);
  }
};

bool Contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

}  // namespace

TEST(Web, ServesThePageAndRefusesEverythingElse) {
  TWebServer w;
  ASSERT_TRUE(w.srv.StartAndWait());
  ASSERT_TRUE(w.srv.WaitForLog("listening for web on port " + std::to_string(w.webPort), 5000));

  std::string page = HttpExchange(w.webPort, "GET / HTTP/1.1\r\nHost: x\r\n\r\n", 5000);
  EXPECT_EQ(HttpStatus(page), 200) << page.substr(0, 200);
  EXPECT_TRUE(Contains(page, "<title>KELV Server</title>"));
  EXPECT_TRUE(Contains(page, "Content-Type: text/html"));
  for (const char* file : {"/kelvterm.js", "/xterm.js", "/xterm.css", "/addon-fit.js"}) {
    std::string a = HttpExchange(w.webPort, std::string("GET ") + file + " HTTP/1.1\r\nHost: x\r\n\r\n",
                                 5000);
    EXPECT_EQ(HttpStatus(a), 200) << file;
  }
  struct {
    const char* request;
    int status;
  } errors[] = {
      {"GET /missing HTTP/1.1\r\nHost: x\r\n\r\n", 404},
      {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 405},
      {"GET /ws HTTP/1.1\r\nHost: x\r\n\r\n", 426},
      {"BREW / HTCPCP/1.0\r\n\r\n", 400},
  };
  for (const auto& e : errors) {
    bool closed = false;
    std::string a = HttpExchange(w.webPort, e.request, 5000, &closed);
    EXPECT_EQ(HttpStatus(a), e.status) << e.request;
    EXPECT_TRUE(closed) << e.request;
  }
  // A browser page from another site may not open a session.
  std::string foreign = HttpExchange(
      w.webPort, WsUpgradeRequest(w.webPort, "Origin: http://elsewhere.example\r\n"), 5000);
  EXPECT_EQ(HttpStatus(foreign), 403);
  EXPECT_TRUE(w.srv.WaitForLog("refused: origin http://elsewhere.example", 5000));
}

TEST(Web, WebCallerLogsInPlaysAndIsListedAsWeb) {
  TWebServer w;
  ASSERT_TRUE(StartWithDoor(w.srv));
  TWsBridge bridge;
  ASSERT_TRUE(bridge.Open(w.webPort, "Origin: http://127.0.0.1:" + std::to_string(w.webPort) +
                                         "\r\n"));
  TTelnetClient c;
  ASSERT_TRUE(c.Connect(bridge.Port()));
  // The same telnet offer and probes as on the telnet port (the ANSI probe,
  // then the two cursor requests around the UTF-8 test), then the window size.
  ASSERT_TRUE(ReachNamePrompt(c)) << c.Transcript();
  EXPECT_EQ(c.Commands(), TelnetOffer());
  EXPECT_EQ(c.CursorRequests(), 3);
  c.Send(NawsReport(100, 40));
  ASSERT_TRUE(MakeAccount(c, "Webby", "secret1")) << c.Transcript();
  EXPECT_TRUE(w.srv.WaitForLog("[1] web connection from 127.0.0.1", 5000));

  std::vector<std::string> who = AdminCommand(w.srv, "who");
  std::string whoText;
  for (const auto& line : who) whoText += line + "\n";
  EXPECT_TRUE(Contains(whoText, "Webby")) << whoText;
  EXPECT_TRUE(Contains(whoText, " web ")) << whoText;

  std::string lines;
  ASSERT_TRUE(EnterDoor(c, "a", &lines)) << c.Transcript();
  EXPECT_EQ(DoorLines(lines, "ARG").back(), "6 40");  // the rows of the window size
  c.Send("echo on\r");
  c.Send("k");
  EXPECT_TRUE(c.ExpectRaw("k")) << c.Transcript();  // the key echoed by the game
  c.Send("\r");
  EXPECT_TRUE(c.ExpectText("WHAT k")) << c.Transcript();
  // Bytes of every value pass the WebSocket and the telnet layer both ways.
  c.Send("take 3\r");
  c.Send(std::string("\xff\xff\x01\x80", 4));  // IAC doubled on the wire: 3 data bytes
  EXPECT_TRUE(c.ExpectText("TOOK 3 ")) << c.Transcript();
  c.Send("exit 0\r");
  ASSERT_TRUE(c.ExpectText("Your choice: ")) << c.Transcript();
  c.Send("q");
  // Logging off closes the WebSocket with a normal close.
  EXPECT_TRUE(c.WaitClosed(10000)) << c.Transcript();
  EXPECT_EQ(bridge.CloseCode(), 1000);
  EXPECT_TRUE(w.srv.WaitForLog("Webby logged off", 5000));
}

TEST(Web, WebCallersCountAgainstMaxConnections) {
  TWebServer w(TSettings{{"MaxConnections", "1"}});
  ASSERT_TRUE(w.srv.StartAndWait());
  TWsBridge bridge;
  ASSERT_TRUE(bridge.Open(w.webPort));
  TTelnetClient web;
  ASSERT_TRUE(web.Connect(bridge.Port()));
  ASSERT_TRUE(ReachNamePrompt(web));

  // The web caller holds the only slot: a telnet caller is turned away ...
  TTelnetClient telnet;
  ASSERT_TRUE(telnet.Connect(w.srv.TelnetPort()));
  EXPECT_TRUE(telnet.ExpectRaw("Sorry, the server is full.  Please try again later.\r\n"));
  EXPECT_TRUE(telnet.WaitClosed(5000));
  // ... and so is a second web caller, whose socket then closes normally.
  TWsConnection second;
  ASSERT_TRUE(second.Open(w.webPort));
  EXPECT_EQ(second.ReadUntilClose(8000), 1000);
  EXPECT_TRUE(Contains(second.Data(), "Sorry, the server is full.")) << Visible(second.Data());
  // The first one goes on.
  web.SendLine("NEW");
  EXPECT_TRUE(web.ExpectText("New account name: "));
}

TEST(Web, ForwardedForCountsOnlyFromATrustedProxy) {
  TWebServer w(TSettings{{"WebTrustedProxies", "127.0.0.1"}, {"Deny", "203.0.113.66"}});
  ASSERT_TRUE(w.srv.StartAndWait());
  {
    // Through the proxy: the forwarded address is the caller's, for the log
    // and for Deny.
    TWsBridge ok;
    ASSERT_TRUE(ok.Open(w.webPort, "X-Forwarded-For: 203.0.113.7\r\n"));
    TTelnetClient c;
    ASSERT_TRUE(c.Connect(ok.Port()));
    ASSERT_TRUE(ReachNamePrompt(c));
    EXPECT_TRUE(w.srv.WaitForLog("web connection from 203.0.113.7", 5000));
  }
  TWsConnection denied;
  ASSERT_TRUE(denied.Open(w.webPort, "X-Forwarded-For: 203.0.113.66\r\n"));
  EXPECT_TRUE(w.srv.WaitForLog("203.0.113.66 refused (Deny)", 5000));
  EXPECT_EQ(denied.ReadUntilClose(8000), 1000) << w.srv.Log();
}

TEST(Web, ForwardedForFromAnyoneElseIsIgnored) {
  TWebServer w(TSettings{{"WebTrustedProxies", "10.9.9.9"}});
  ASSERT_TRUE(w.srv.StartAndWait());
  TWsBridge b;
  ASSERT_TRUE(b.Open(w.webPort, "X-Forwarded-For: 203.0.113.7\r\n"));
  TTelnetClient c;
  ASSERT_TRUE(c.Connect(b.Port()));
  ASSERT_TRUE(ReachNamePrompt(c));
  EXPECT_TRUE(w.srv.WaitForLog("[1] web connection from 127.0.0.1", 5000));
  EXPECT_FALSE(Contains(w.srv.Log(), "203.0.113.7"));
}

TEST(Web, ProtocolBreakersAreClosedAndATelnetCallerGoesOn) {
  TWebServer w;
  ASSERT_TRUE(w.srv.StartAndWait());
  TTelnetClient telnet;
  ASSERT_TRUE(telnet.Connect(w.srv.TelnetPort()));
  ASSERT_TRUE(ReachNamePrompt(telnet));

  // An endless header: answered 431 and closed once the bound is passed.
  bool closed = false;
  std::string endless = "GET / HTTP/1.1\r\nHost: x\r\nX-Long: " + std::string(20000, 'x');
  std::string answer = HttpExchange(w.webPort, endless, 8000, &closed);
  EXPECT_EQ(HttpStatus(answer), 431) << answer.substr(0, 100);
  EXPECT_TRUE(closed);

  struct {
    const char* name;
    std::string frame;
    int code;
  } breakers[] = {
      {"unmasked frame", ClientFrame(0x2, "NEW\r\n", false), 1002},
      {"oversized frame", ClientFrame(0x2, std::string(70 * 1024, 'x')), 1009},
      {"bad opcode", ClientFrame(0x5, "x"), 1002},
  };
  for (const auto& b : breakers) {
    SCOPED_TRACE(b.name);
    TWsConnection ws;
    ASSERT_TRUE(ws.Open(w.webPort));
    ws.SendRaw(b.frame);
    EXPECT_EQ(ws.ReadUntilClose(8000), b.code);
    EXPECT_TRUE(ws.WaitEnd(8000));
  }
  // The sessions behind them ended and gave their slots back.
  EXPECT_TRUE(w.srv.WaitForLog("web: 127.0.0.1 closed: unmasked client frame", 5000));

  // The telnet caller was never disturbed.
  telnet.SendLine("NEW");
  EXPECT_TRUE(telnet.ExpectText("New account name: ")) << telnet.Transcript();
}

TEST(Web, ARequestThatNeverEndsTimesOut) {
  TWebServer w;
  ASSERT_TRUE(w.srv.StartAndWait());
  // Half a request and then silence: answered 408 once the head's time is
  // up, and closed.
  bool closed = false;
  std::string answer = HttpExchange(w.webPort, "GET / HTTP/1.1\r\nHost: x\r\n", 30000, &closed);
  EXPECT_EQ(HttpStatus(answer), 408) << answer;
  EXPECT_TRUE(closed);
}

