// rlogin log-in as BBS doors and Debian's rlogin client do it: the BBS key in
// either user-name field, per-BBS accounts, disabled BBSes, RLoginAllow, the
// cleaning of player names, the account refusals, and "xtrn=" direct entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "common/text.h"
#include "e2e/door.h"
#include "e2e/harness.h"
#include "e2e/rlogin_client.h"
#include "e2e/tmuxrun.h"
#include "platform/clock.h"
#include "platform/fs.h"

using namespace e2e;

namespace {

// A refusal is a plain line, a 2-second pause, then the end of the connection.
constexpr int kRefusalCloseMs = 6000;

// Every client here connects over loopback, so this address is the one the server's log lines
// name.
const std::string kAddr = "127.0.0.1";

// Sorted so that the expected lists do not depend on the order of the lines in users.dat.
std::vector<std::string> SortedUserNames(const TServerDir& srv) {
  std::vector<std::string> names = UserNames(srv.ReadFile("users.dat"));
  std::sort(names.begin(), names.end());
  return names;
}

// Turns kFooKey into "23456789abcdefgh", a key in the looser form a door might send.
std::string NoDashesLower(std::string key) {
  key.erase(std::remove(key.begin(), key.end(), '-'), key.end());
  return LowerAscii(key);
}

// From the menu: Q, the goodbye and the end of the connection.
::testing::AssertionResult QuitFromMenu(TTelnetClient& c) {
  // Success means only that the connection closes within 5 seconds; the goodbye text is not
  // checked.
  c.Send("Q");
  if (!c.WaitClosed(5000)) return ::testing::AssertionFailure() << "still connected after Q";
  return ::testing::AssertionSuccess();
}

// Expects one refusal line and the close about 2 seconds later.
::testing::AssertionResult ExpectRefusal(TTelnetClient& c, const std::string& line) {
  auto r = c.ExpectText(line + "\r\n");
  if (!r) return r;
  // The clock starts once the refusal line has arrived, so the handshake's time is not counted in
  // the pause.
  uint64_t shown = plat::TickCount64();
  if (!c.WaitClosed(kRefusalCloseMs))
    return ::testing::AssertionFailure() << "not closed after: " << line;
  uint64_t waited = plat::TickCount64() - shown;
  // 1500 ms leaves slack under the 2-second pause, and kRefusalCloseMs caps it from above; the
  // escape check that follows covers the whole transcript, not just the refusal line.
  if (waited < 1500)
    return ::testing::AssertionFailure() << "closed after only " << waited << " ms";
  // Refusals of the log-in carry no colour codes.
  if (c.Raw().find('\x1b') != std::string::npos)
    return ::testing::AssertionFailure() << "escape sequence in " << Visible(c.Raw());
  return ::testing::AssertionSuccess();
}

// With RLoginAllow set to none, every case gets in only through its BBS key.
TEST(RLoginLogIn, KeyInEitherFieldGivesTheSameAccountAndEachBBSItsOwn) {
  TServerDir srv;
  srv.Set("RLoginAllow", "none");
  srv.WriteFile("bbses.dat",
                BBSLine("FOO", "Foo BBS", kFooKey) + BBSLine("BAR", "Bar BBS", kBarKey));
  ASSERT_TRUE(srv.StartAndWait());
  // `made` says whether this log-in should create the account: only the first use of Bob at each
  // BBS does. The second and third cases reach Bob@FOO again, with the key in the other field or
  // written in another way, and the player name taken from the field that holds no key.
  const struct {
    const char* name;
    std::string clientUser, serverUser;
    const char* tag;
    bool made;
  } cases[] = {
      {"key as server user name", "Bob", kFooKey, "FOO", true},
      {"key as client user name, lower case, no dashes", NoDashesLower(kFooKey), "Bob", "FOO",
       false},
      {"key with spaces", "Bob", "2345 6789 abcd EFGH", "FOO", false},
      {"the same player of another BBS", "Bob", kBarKey, "BAR", true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // Log searches start at this mark, so lines left by earlier cases cannot satisfy the later
    // ones.
    size_t mark = srv.LogMark();
    TTelnetClient c(false);
    ASSERT_TRUE(RLoginConnect(c, srv.RLoginPort(), k.clientUser, k.serverUser));
    ASSERT_TRUE(ExpectMenu(c)) << Visible(c.Raw());
    const std::string account = std::string("Bob@") + k.tag;
    EXPECT_TRUE(srv.WaitForLog(
        std::string("[1] rlogin client \"Bob\" from BBS ") + k.tag + " terminal \"ansi/38400\"",
        3000, mark));
    EXPECT_TRUE(srv.WaitForLog("[1] " + account + " logged on (" + kAddr + ")", 3000, mark));
    // The "new rlogin account" line must appear exactly when `made` is true.
    EXPECT_EQ(srv.Log().find("new rlogin account " + account + " (" + kAddr + ")", mark) !=
                  std::string::npos,
              k.made);
    ASSERT_TRUE(QuitFromMenu(c));
    EXPECT_TRUE(srv.WaitForLog("[1] " + account + " logged off", 3000, mark));
  }
  // Four log-ins make just two accounts, one for each BBS.
  EXPECT_EQ(SortedUserNames(srv), (std::vector<std::string>{"Bob@BAR", "Bob@FOO"}));
  // Every log-in of a BBS's player counts as one call of that BBS.
  std::string bbses = srv.ReadFile("bbses.dat");
  std::vector<std::string> foo = FieldsWhere(bbses, 0, "FOO");
  std::vector<std::string> bar = FieldsWhere(bbses, 0, "BAR");
  // The server rewrites bbses.dat with the same 8 fields that BBSLine writes. Field 7 goes from
  // "0" to 3 for FOO's three log-ins and to 1 for BAR's one, field 6 goes from empty to 16
  // characters, and the key hash is kept.
  ASSERT_EQ(foo.size(), 8u) << bbses;
  ASSERT_EQ(bar.size(), 8u) << bbses;
  EXPECT_EQ(foo[7], "3");
  EXPECT_EQ(bar[7], "1");
  EXPECT_EQ(foo[6].size(), 16u) << foo[6];
  EXPECT_EQ(foo[2], BBSKeyHash(kFooKey));
}

TEST(RLoginLogIn, ADisabledBBSIsTurnedAway) {
  TServerDir srv;
  // The last argument, true, makes BBSLine write "D" in field 3.
  srv.WriteFile("bbses.dat", BBSLine("OFF", "Off BBS", kFooKey, true));
  ASSERT_TRUE(srv.StartAndWait());
  TTelnetClient c(false);
  ASSERT_TRUE(RLoginConnect(c, srv.RLoginPort(), "Bob", kFooKey));
  EXPECT_TRUE(ExpectRefusal(
      c, "KELV Server: your BBS's access to KELV Test is turned off.  Ask its sysop."));
  EXPECT_TRUE(
      srv.WaitForLog("[1] rlogin client \"Bob\" from BBS OFF terminal \"ansi/38400\"", 3000));
  EXPECT_TRUE(srv.WaitForLog("[1] BBS OFF is disabled", 3000));
  EXPECT_TRUE(srv.WaitForLog("[1] 127.0.0.1 disconnected at log-in", 3000));
  EXPECT_TRUE(SortedUserNames(srv).empty());
  // A refused call leaves the BBS's count at "0".
  EXPECT_EQ(FieldsWhere(srv.ReadFile("bbses.dat"), 0, "OFF").at(7), "0");
}

// The parameter is the BBSSignup setting, on or off.
class RLoginAllowRefusal : public ::testing::TestWithParam<bool> {};

TEST_P(RLoginAllowRefusal, KeylessCallerIsRefusedAndTheHintFollowsBBSSignup) {
  const bool signup = GetParam();
  TServerDir srv;
  srv.Set("RLoginAllow", "none");
  srv.Set("BBSSignup", signup ? "1" : "0");
  srv.WriteFile("bbses.dat", BBSLine("FOO", "Foo BBS", kFooKey));
  ASSERT_TRUE(srv.StartAndWait());

  TTelnetClient c(false);
  // "Bob" in both fields holds no key, and RLoginAllow "none" admits no address.
  ASSERT_TRUE(RLoginConnect(c, srv.RLoginPort(), "Bob", "Bob"));
  EXPECT_TRUE(ExpectRefusal(c, "KELV Server: this BBS has no key for KELV Test."));
  const std::string hint =
      "Sysops: connect once with the server user name \"register\" to get one.\r\n";
  // The sign-up hint appears after the refusal exactly when BBSSignup is on.
  EXPECT_EQ(c.Raw().find(hint) != std::string::npos, signup) << Visible(c.Raw());
  EXPECT_TRUE(
      srv.WaitForLog("[1] rlogin from 127.0.0.1 refused (no BBS key, not in RLoginAllow)", 3000));
  EXPECT_TRUE(srv.WaitForLog("[1] 127.0.0.1 disconnected at log-in", 3000));

  // The same address with a key is let in.
  TTelnetClient keyed(false);
  // Reaching the menu from the same address with a key shows that the refusal turned on the
  // missing key, not on the address.
  ASSERT_TRUE(RLoginConnect(keyed, srv.RLoginPort(), "Bob", kFooKey));
  EXPECT_TRUE(ExpectMenu(keyed));
  EXPECT_TRUE(QuitFromMenu(keyed));
  EXPECT_EQ(SortedUserNames(srv), std::vector<std::string>{"Bob@FOO"});
}

// The name generator gives readable test names in place of the parameter's index.
INSTANTIATE_TEST_SUITE_P(RLogin, RLoginAllowRefusal, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "SignupOn" : "SignupOff";
                         });

// No RLoginAllow is set here, and the cases expect keyless callers to reach the account checks.
TEST(RLoginLogIn, KeylessNamesAreCleanedAndAccountsChecked) {
  TServerDir srv;
  // Alice has a password (telnet); Carol plays by rlogin but is disabled.
  srv.WriteFile("users.dat",
                "1\tAlice\t\t00112233445566778899AABBCCDDEEFF\t"
                "0123456789abcdef0123456789abcdef01234567\t2024-01-01\t\t0\r\n"
                "2\tCarol\tRD\t\t\t2024-01-01\t\t0\r\n");
  ASSERT_TRUE(srv.StartAndWait());

  // "  --Bob!!" is cleaned to Bob, and an empty client user name falls back to the server user
  // name, Dave. "carol" matches Carol despite its case and is refused as disabled. "!!" has
  // nothing left after cleaning, and the refusal quotes it as it was sent.
  const struct {
    const char* clientUser;
    const char* serverUser;
    const char* account;  // logged in as this, or refused with `refusal`
    const char* refusal;
  } cases[] = {
      {"  --Bob!!", "x", "Bob", nullptr},
      {"", "Dave", "Dave", nullptr},
      {"Alice", "Alice", nullptr,
       "KELV Server: \"Alice\" is a telnet account here.  Ask the sysop."},
      {"carol", "carol", nullptr, "KELV Server: that account is disabled."},
      {"!!", "Bob", nullptr, "KELV Server: the user name \"!!\" can't be used here."},
      {"New", "New", nullptr, "KELV Server: the user name \"New\" can't be used here."},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.clientUser);
    size_t mark = srv.LogMark();
    TTelnetClient c(false);
    // Only Trim is applied before logging, so the dashes and marks of "--Bob!!" still show in the
    // log line.
    ASSERT_TRUE(RLoginConnect(c, srv.RLoginPort(), k.clientUser, k.serverUser));
    // The handshake's fields arrive trimmed.
    EXPECT_TRUE(srv.WaitForLog(std::string("[1] rlogin client \"") + Trim(k.clientUser) +
                                   "\" server \"" + k.serverUser + "\" terminal \"ansi/38400\"",
                               3000, mark));
    if (k.account) {
      ASSERT_TRUE(ExpectMenu(c)) << Visible(c.Raw());
      EXPECT_TRUE(srv.WaitForLog(std::string("[1] new rlogin account ") + k.account, 3000, mark));
      ASSERT_TRUE(QuitFromMenu(c));
    } else {
      EXPECT_TRUE(ExpectRefusal(c, k.refusal));
      EXPECT_TRUE(srv.WaitForLog("[1] 127.0.0.1 disconnected at log-in", 3000, mark));
    }
  }
  // Alice and Carol came from the file written above; only Bob and Dave are new, and no refused
  // name adds an account.
  EXPECT_EQ(SortedUserNames(srv), (std::vector<std::string>{"Alice", "Bob", "Carol", "Dave"}));
}

// ---- xtrn= direct entry --------------------------------------------------------

class RLoginDirectEntry : public ::testing::Test {
 protected:
  // The door program is required; GameExe points the games at it, and one BBS, FOO, gets a key.
  void SetUp() override {
    if (!plat::FileExists(TestDoorPath()))
      GTEST_SKIP() << "the test game program is not built: " << TestDoorPath();
    srv_.Set("GameExe", TestDoorPath());
    srv_.WriteFile("bbses.dat", BBSLine("FOO", "Foo BBS", kFooKey));
    ASSERT_TRUE(srv_.StartAndWait());
  }
  TServerDir srv_;
};

// The request is accepted in the terminal text in lower case ("xtrn=a") and in a keyless caller's
// server user name in upper case. A "/38400" speed suffix is ignored.
TEST_F(RLoginDirectEntry, XtrnGoesStraightIntoTheGameAndLeavesAfterIt) {
  const struct {
    const char* name;
    const char* clientUser;
    std::string serverUser;
    const char* terminal;
    const char* account;
  } cases[] = {
      {"BBS player, terminal text", "Bob", kFooKey, "xtrn=a", "Bob@FOO"},
      {"keyless, server user name", "Dora", "XTRN=A", "vt100/9600", "Dora"},
      // rlogin clients send the terminal type with the line speed.
      {"terminal text with its speed", "Erin", kFooKey, "xtrn=A/38400", "Erin@FOO"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    size_t mark = srv_.LogMark();
    TTelnetClient c(false);
    ASSERT_TRUE(RLoginConnect(c, srv_.RLoginPort(), k.clientUser, k.serverUser, k.terminal));
    // READY comes from the test door once it has started.
    ASSERT_TRUE(c.ExpectText("READY", 8000)) << Visible(c.Raw());
    // The drop file names the account, and for a BBS player the handle is
    // the player's own name (lines 6 and 7).
    std::string alias = std::string(k.account).substr(0, std::string(k.account).find('@'));
    // The door's output shows the drop file's line ends as the two-character escapes, so the
    // search string holds backslash, r, backslash, n literally.
    EXPECT_NE(c.Raw().find(std::string("\\r\\n") + k.account + "\\r\\n" + alias + "\\r\\n"),
              std::string::npos)
        << Visible(c.Raw());
    // The door echoes the exit code as "BYE 3", and the server logs it. The call then ends without
    // ever showing the menu.
    c.Send("exit 3\r");
    ASSERT_TRUE(c.ExpectText("BYE 3"));
    EXPECT_TRUE(c.WaitClosed(5000));
    EXPECT_EQ(c.Raw().find("Your choice"), std::string::npos);
    const std::string n = std::string("[1] ") + k.account;
    EXPECT_TRUE(srv_.WaitForLog(n + " entered game A node 1", 3000, mark));
    EXPECT_TRUE(srv_.WaitForLog(n + " left game A node 1 (exit 3)", 3000, mark));
    EXPECT_TRUE(srv_.WaitForLog(n + " logged off", 3000, mark));
  }
}

// Each malformed or unknown request falls back to the menu, and the test door must not start.
TEST_F(RLoginDirectEntry, RequestsThatNameNoGameShowTheMenu) {
  const struct {
    const char* name;
    std::string clientUser, serverUser;
    const char* terminal;
  } cases[] = {
      {"two letters", "Bob", kFooKey, "xtrn=ab"},
      {"no such game", "Bob", kFooKey, "xtrn=q"},
      {"prefix only", "Bob", kFooKey, "xtrn="},
      {"two letters and a speed", "Bob", kFooKey, "xtrn=ab/9600"},
      // With the key in the client user name, the server user name is the
      // player's name and never a game request.
      {"server user name of a BBS player", kFooKey, "xtrn=A", "ansi/38400"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    TTelnetClient c(false);
    ASSERT_TRUE(RLoginConnect(c, srv_.RLoginPort(), k.clientUser, k.serverUser, k.terminal));
    ASSERT_TRUE(ExpectMenu(c)) << Visible(c.Raw());
    EXPECT_EQ(c.Raw().find("TESTDOOR"), std::string::npos);
    ASSERT_TRUE(QuitFromMenu(c));
  }
  // The last case's server user name "xtrn=A" becomes the player xtrnA@FOO once the '=' is cleaned
  // away. That name sorts after Bob@FOO because upper-case letters come first in ASCII.
  EXPECT_EQ(SortedUserNames(srv_), (std::vector<std::string>{"Bob@FOO", "xtrnA@FOO"}));
}

TEST(RLoginLogIn, XtrnForAClosedGameShowsItClosedAndEnds) {
  TServerDir srv;
  srv.WriteIni();
  std::string ini = srv.ReadFile("kelvsrv.ini");
  // Only the first "\r\nEnabled=1" is replaced; 11 is its length, and the test expects this change
  // to close game A.
  size_t at = ini.find("\r\nEnabled=1");
  ASSERT_NE(at, std::string::npos);
  ini.replace(at, 11, "\r\nEnabled=0");
  srv.WriteFile("kelvsrv.ini", ini);
  ASSERT_TRUE(srv.StartAndWait());

  TTelnetClient c(false);
  // A keyless Bob asks for game A through the terminal text, in upper case.
  ASSERT_TRUE(RLoginConnect(c, srv.RLoginPort(), "Bob", "Bob", "XTRN=A"));
  ASSERT_TRUE(c.ExpectText("That game is closed."));
  ASSERT_TRUE(c.ExpectText("<Press any key>"));
  c.Send(" ");
  EXPECT_TRUE(c.WaitClosed(5000));
  // After the closed-game notice and one key, the call ends without the menu, though Bob is still
  // logged on and off.
  EXPECT_EQ(c.Raw().find("Your choice"), std::string::npos);
  EXPECT_TRUE(srv.WaitForLog("[1] Bob logged on (127.0.0.1)", 3000));
  EXPECT_TRUE(srv.WaitForLog("[1] Bob logged off", 3000));
}

// ---- Debian's rlogin client --------------------------------------------------

TEST(RLoginLogIn, DebianRloginClientWithAKeyReachesTheMenu) {
  const std::string rlogin = "/usr/bin/rlogin";
  // Only on a POSIX path layout with the client installed; otherwise the test is skipped.
  if (plat::kPathSep != '/' || !plat::FileExists(rlogin))
    GTEST_SKIP() << "no rlogin client here (Debian package rsh-redone-client)";
  if (!TTmuxPane::Available()) GTEST_SKIP() << "no tmux here to give rlogin a terminal";
  TServerDir srv;
  srv.Set("RLoginAllow", "none");
  srv.WriteFile("bbses.dat", BBSLine("FOO", "Foo BBS", kFooKey));
  ASSERT_TRUE(srv.StartAndWait());

  TTmuxPane pane(srv.Dir());
  // The client sends the local user's name as the client user name, -l as the
  // server user name and $TERM/speed as the terminal text.
  ASSERT_TRUE(pane.Start(ShellQuote(rlogin) + " -l " + kFooKey + " -p " +
                         std::to_string(srv.RLoginPort()) + " 127.0.0.1"));
  ASSERT_TRUE(pane.WaitForText("Your choice:", 10000)) << pane.Capture() << "\n" << srv.Log();
  EXPECT_NE(pane.Capture().find("[A] Kelvmoor"), std::string::npos) << pane.Capture();

  std::smatch m;
  std::string log = srv.Log();
  // This captures the client user name and requires a numeric speed after the terminal type.
  const std::regex line(
      "\\[1\\] rlogin client \"([^\"]*)\" from BBS FOO terminal \"([^\"]+)/[0-9]+\"");
  ASSERT_TRUE(std::regex_search(log, m, line)) << log;
  std::string account = m[1].str() + "@FOO";
  EXPECT_NE(log.find("[1] " + account + " logged on (127.0.0.1)"), std::string::npos) << log;

  ASSERT_TRUE(pane.SendKeys("q"));
  EXPECT_TRUE(srv.WaitForLog("[1] " + account + " logged off", 5000)) << srv.Log();
  // The rlogin log-in made just one account, named after the local user at FOO.
  EXPECT_EQ(SortedUserNames(srv), std::vector<std::string>{account});
}

TEST(RLoginLogIn, DebianRloginClientWithXtrnAsItsTerminalEntersTheGame) {
  const std::string rlogin = "/usr/bin/rlogin";
  if (plat::kPathSep != '/' || !plat::FileExists(rlogin))
    GTEST_SKIP() << "no rlogin client here (Debian package rsh-redone-client)";
  if (!TTmuxPane::Available()) GTEST_SKIP() << "no tmux here to give rlogin a terminal";
  if (!plat::FileExists(TestDoorPath()))
    GTEST_SKIP() << "the test game program is not built: " << TestDoorPath();
  TServerDir srv;
  srv.Set("GameExe", TestDoorPath());
  srv.WriteFile("bbses.dat", BBSLine("FOO", "Foo BBS", kFooKey));
  ASSERT_TRUE(srv.StartAndWait());

  TTmuxPane pane(srv.Dir());
  // This client has no -t: it sends $TERM and the line speed ("xtrn=A/38400")
  // as the terminal text, as a door started with -t xtrn=A does.
  ASSERT_TRUE(pane.Start("TERM=xtrn=A " + ShellQuote(rlogin) + " -l " + kFooKey + " -p " +
                         std::to_string(srv.RLoginPort()) + " 127.0.0.1"));
  ASSERT_TRUE(pane.WaitForText("READY", 10000)) << pane.Capture() << "\n" << srv.Log();
  std::string log = srv.Log();
  EXPECT_NE(log.find(" terminal \"xtrn=A/"), std::string::npos) << log;
  EXPECT_TRUE(srv.WaitForLog("entered game A node 1", 3000)) << srv.Log();
  EXPECT_EQ(pane.Capture().find("Your choice"), std::string::npos) << pane.Capture();
  // The command and Enter go as separate keys, so the door sees a complete line.
  ASSERT_TRUE(pane.SendKeys("exit 0"));
  ASSERT_TRUE(pane.SendKeys("Enter"));
  EXPECT_TRUE(srv.WaitForLog("left game A node 1 (exit 0)", 5000)) << srv.Log();
}

}  // namespace
