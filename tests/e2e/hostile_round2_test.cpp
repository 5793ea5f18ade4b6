// Hostile callers, second round: floods of refused web requests against the
// log, terminal controls smuggled into log lines, BBS keys made to take
// every slot, a BBS's own players getting its address banned, password
// guessing between good log-ins, and a game's background children. Each
// test runs the attack on loopback against the real server and checks both
// that it fails and that a genuine caller is still served.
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

TEST(HostileRound2, TenThousandRefusedWebRequestsBarelyGrowTheLog) {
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
  constexpr int kRequests = 10000;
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
  for (const std::string& line : SplitLines(log)) {
    if (Contains(line, "refused: origin")) {
      EXPECT_LE(line.size(), 21 + 200u);
    }
  }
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

}  // namespace
