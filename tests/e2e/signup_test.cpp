// The BBS sign-up screen over rlogin: a whole sign-up whose key then brings
// a player in, the checks of name and tag, answering no, sign-ups turned off,
// and the daily allowance per address.
#include <gtest/gtest.h>

#include <regex>

#include "common/text.h"
#include "e2e/harness.h"
#include "e2e/rlogin_client.h"

using namespace e2e;

namespace {

// Matched by ReachSignupName and by the screens shown when sign-ups are off or used up, and part
// of the exact header the first test looks for.
const char kTitle[] = "KELV Test: BBS sign-up";
const char kKeyPattern[] =
    "[2-9A-HJ-NP-Z]{4}-[2-9A-HJ-NP-Z]{4}-[2-9A-HJ-NP-Z]{4}-[2-9A-HJ-NP-Z]{4}";

// Connects with the server user name "register" and expects the screen up to
// the BBS name prompt.
::testing::AssertionResult ReachSignupName(TTelnetClient& c, int port,
                                           const std::string& clientUser = "sysop",
                                           const std::string& serverUser = "register") {
  // A failed connection is returned unchanged, so its message reaches the ASSERT of the caller.
  auto r = RLoginConnect(c, port, clientUser, serverUser);
  if (!r) return r;
  // The parts are awaited in turn, and the first one that never comes ends the check with its
  // failure.
  for (const char* part :
       {kTitle, "  This gives your BBS a key, so your door can send players here.",
        "  same name on another BBS is someone else.", "  BBS name: "}) {
    r = c.ExpectText(part);
    if (!r) return r;
  }
  return ::testing::AssertionSuccess();
}

// Runs a sign-up to the end and answers the key shown, or empty.
std::string SignUp(TTelnetClient& c, const std::string& name, const std::string& tag,
                   std::string* doorLine) {
  // Expects the screen to be at the BBS name prompt, as ReachSignupName leaves it; a name or tag
  // that is refused stalls the next ExpectText, so an empty result means a step was not reached.
  c.SendLine(name);
  if (!c.ExpectText("  Tag: ")) return "";
  c.SendLine(tag);
  if (!c.ExpectText("? (Y/n) ")) return "";
  // A single key with no Enter answers the question, and the screen echoes it as a word.
  c.Send("y");
  if (!c.ExpectText("Yes\r\n")) return "";
  if (!c.ExpectText("<Press any key>")) return "";
  // Raw holds everything received on this connection, so the key is searched for in the whole
  // screen so far; it is the bright yellow line indented by six spaces.
  std::string shown = c.Raw();
  std::smatch m;
  if (!std::regex_search(
          shown, m,
          std::regex(std::string("\x1b\\[1;33m      (") + kKeyPattern + ")\x1b\\[0;37m\r\n")))
    return "";
  std::string key = m[1].str();
  std::smatch door;
  // The door line is optional: when it is not found, *doorLine keeps whatever the caller put
  // there.
  if (std::regex_search(shown, door, std::regex("\x1b\\[1;37m    (\\?rlogin [^\x1b]*)\x1b")))
    *doorLine = door[1].str();
  return key;
}

TEST(BBSSignup, AWholeSignUpGivesAKeyThatBringsPlayersIn) {
  TServerDir srv;
  // With no address admitted, the player at the end can get in only through the new key.
  srv.Set("RLoginAllow", "none");
  // An existing FOO entry makes the lower-case tag "foo" count as taken.
  srv.WriteFile("bbses.dat", BBSLine("FOO", "Foo BBS", kFooKey));
  ASSERT_TRUE(srv.StartAndWait());

  TTelnetClient c(false);
  ASSERT_TRUE(ReachSignupName(c, srv.RLoginPort()));
  EXPECT_TRUE(srv.WaitForLog("[1] rlogin BBS sign-up from 127.0.0.1", 3000));
  // The screen begins with a cleared screen, a bright title and a rule.
  EXPECT_NE(
      c.Raw().find(std::string("\x1b[0m\x1b[2J\x1b[H\x1b[1;37m  ") + kTitle + "\x1b[0;37m\r\n" +
                   "\x1b[0;36m  " + std::string(60, '-') + "\x1b[0;37m\r\n\r\n"),
      std::string::npos)
      << Visible(c.Raw());

  // Names and tags the screen asks again for.
  c.SendLine("ab");
  // "ab" has two characters, one short of the minimum.
  ASSERT_TRUE(c.ExpectText("  3 to 40 characters, please.\r\n"));
  ASSERT_TRUE(c.ExpectText("  BBS name: "));
  // The padding is trimmed: the confirmation below quotes the name without it.
  c.SendLine("   The Test BBS  ");
  ASSERT_TRUE(c.ExpectText("  your players' names in this server's lists: Bob@TAG."));
  ASSERT_TRUE(c.ExpectText("  Tag: "));
  // The hyphen is neither a letter nor a digit.
  c.SendLine("t-b");
  ASSERT_TRUE(c.ExpectText("  2 to 8 letters or digits, please.\r\n"));
  ASSERT_TRUE(c.ExpectText("  Tag: "));
  c.SendLine("foo");
  ASSERT_TRUE(c.ExpectText("  FOO is taken; pick another.\r\n"));
  ASSERT_TRUE(c.ExpectText("  Tag: "));
  c.SendLine("tbbs");
  // The tag typed as "tbbs" is shown in capitals.
  ASSERT_TRUE(c.ExpectText("  Sign up \"The Test BBS\" as TBBS? (Y/n) "));
  c.Send("Y");
  ASSERT_TRUE(c.ExpectText("Yes\r\n"));
  ASSERT_TRUE(c.ExpectText("  Signed up.  Your BBS key is:"));
  ASSERT_TRUE(c.ExpectText("<Press any key>"));
  std::smatch m;
  std::string raw = c.Raw();
  ASSERT_TRUE(std::regex_search(
      raw, m, std::regex(std::string("\x1b\\[1;33m      (") + kKeyPattern + ")\x1b\\[0;37m\r\n")))
      << Visible(raw);
  const std::string key = m[1].str();
  // With no PublicAddress set, the line shows "<this server>" with the rlogin port, and -t xtrn=A
  // appears; compare the second test.
  EXPECT_NE(raw.find("\x1b[1;37m    ?rlogin <this server>:" + std::to_string(srv.RLoginPort()) +
                     " -s " + key + " -t xtrn=A -P\x1b[0;37m\r\n"),
            std::string::npos)
      << Visible(raw);
  for (const char* line : {
           "  Write it down now: it isn't shown again.  Your door sends it as the\r\n",
           "  rlogin server user name (on some BBS software, the password).  On\r\n",
           "  Synchronet the door's command line is:\r\n",
           "  Keep the key private: anyone who has it can play as your players.\r\n",
           "  If it gets out, ask the sysop here for a new one.\r\n",
       })
    EXPECT_NE(raw.find(line), std::string::npos) << line;
  // Any key ends the screen, and the server then closes the connection.
  c.Send(" ");
  EXPECT_TRUE(c.WaitClosed(5000));
  EXPECT_TRUE(srv.WaitForLog("[1] BBS TBBS \"The Test BBS\" signed up from 127.0.0.1", 3000));
  EXPECT_TRUE(srv.WaitForLog("[1] 127.0.0.1 disconnected at log-in", 3000));

  // The registry holds the hash of the key shown, never the key.
  std::string bbses = srv.ReadFile("bbses.dat");
  // The fields of the line whose first field is TBBS; a wrong count means the record layout
  // changed.
  std::vector<std::string> f = FieldsWhere(bbses, 0, "TBBS");
  ASSERT_EQ(f.size(), 8u) << bbses;
  EXPECT_EQ(f[1], "The Test BBS");
  EXPECT_EQ(f[2], BBSKeyHash(key));
  EXPECT_EQ(f[5], "127.0.0.1");
  EXPECT_EQ(bbses.find(key), std::string::npos);

  // The door sends the key as the server user name: its player is let in
  // although RLoginAllow admits no address.
  TTelnetClient player(false);
  // The key goes as the server user name, and the new account is named after the client user name
  // plus the tag.
  ASSERT_TRUE(RLoginConnect(player, srv.RLoginPort(), "Zed", key));
  ASSERT_TRUE(ExpectMenu(player)) << Visible(player.Raw());
  EXPECT_TRUE(srv.WaitForLog("[1] new rlogin account Zed@TBBS (127.0.0.1)", 3000));
  player.Send("Q");
  EXPECT_TRUE(player.WaitClosed(5000));
}

TEST(BBSSignup, ThePublicAddressAndNoOpenGameShapeTheDoorLine) {
  TServerDir srv;
  srv.Set("PublicAddress", "bbs.example.com:2513");
  srv.WriteIni();
  std::string ini = srv.ReadFile("kelvsrv.ini");
  // The search includes the CR LF, so 11 characters are replaced, and only the first "Enabled=1"
  // in the file is turned off.
  size_t at = ini.find("\r\nEnabled=1");
  ASSERT_NE(at, std::string::npos);
  ini.replace(at, 11, "\r\nEnabled=0");
  srv.WriteFile("kelvsrv.ini", ini);
  ASSERT_TRUE(srv.StartAndWait());

  // Some doors can fill in only the client user name: "register" there works too.
  TTelnetClient c(false);
  // Mixed case and spaces around "register" in the client user name, with an empty server user
  // name, still reach the screen.
  ASSERT_TRUE(ReachSignupName(c, srv.RLoginPort(), " Register ", ""));
  std::string door;
  std::string key = SignUp(c, "Closed Games BBS", "cg1", &door);
  ASSERT_NE(key, "") << Visible(c.Raw());
  // PublicAddress takes the place of "<this server>" and the port, and with the game turned off no
  // -t option is given.
  EXPECT_EQ(door, "?rlogin bbs.example.com:2513 -s " + key + " -P");
  EXPECT_TRUE(srv.WaitForLog("[1] BBS CG1 \"Closed Games BBS\" signed up from 127.0.0.1", 3000));
}

TEST(BBSSignup, AnsweringNoAddsNothing) {
  TServerDir srv;
  ASSERT_TRUE(srv.StartAndWait());
  TTelnetClient c(false);
  ASSERT_TRUE(ReachSignupName(c, srv.RLoginPort()));
  c.SendLine("Undecided BBS");
  ASSERT_TRUE(c.ExpectText("  Tag: "));
  c.SendLine("und");
  ASSERT_TRUE(c.ExpectText("  Sign up \"Undecided BBS\" as UND? (Y/n) "));
  // Answering no ends the session at once, with no "<Press any key>".
  c.Send("n");
  ASSERT_TRUE(c.ExpectText("No\r\n"));
  EXPECT_TRUE(c.WaitClosed(5000));
  EXPECT_EQ(c.Raw().find("Signed up"), std::string::npos);
  EXPECT_TRUE(srv.WaitForLog("[1] 127.0.0.1 disconnected at log-in", 3000));
  // The registry file is not even created.
  EXPECT_FALSE(srv.FileExists("bbses.dat"));
}

TEST(BBSSignup, WithSignUpsOffTheScreenOnlySaysSo) {
  TServerDir srv;
  srv.Set("BBSSignup", "0");
  ASSERT_TRUE(srv.StartAndWait());
  TTelnetClient c(false);
  // The upper-case "REGISTER" reaches the same screen.
  ASSERT_TRUE(RLoginConnect(c, srv.RLoginPort(), "sysop", "REGISTER"));
  ASSERT_TRUE(c.ExpectText(kTitle));
  ASSERT_TRUE(
      c.ExpectText("  This server doesn't take sign-ups.  Ask its sysop for a key.\r\n\r\n"));
  ASSERT_TRUE(c.ExpectText("<Press any key>"));
  c.Send(" ");
  EXPECT_TRUE(c.WaitClosed(5000));
  EXPECT_EQ(c.Raw().find("BBS name"), std::string::npos);
  // The visit is logged as a sign-up even though the form is never shown.
  EXPECT_TRUE(srv.WaitForLog("[1] rlogin BBS sign-up from 127.0.0.1", 3000));
  EXPECT_TRUE(srv.WaitForLog("[1] 127.0.0.1 disconnected at log-in", 3000));
}

TEST(BBSSignup, OnlyCompletedSignUpsCountAndTheFourthFromOneAddressIsRefused) {
  TServerDir srv;
  ASSERT_TRUE(srv.StartAndWait());
  // Screens left at the first prompt use up nothing, however many.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    TTelnetClient c(false);
    ASSERT_TRUE(ReachSignupName(c, srv.RLoginPort(), i == 1 ? "register" : "sysop",
                                i == 1 ? "" : "register"));
    c.Close();
  }
  // Three BBSes signed up from one address in a day...
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    TTelnetClient c(false);
    ASSERT_TRUE(ReachSignupName(c, srv.RLoginPort()));
    std::string door;
    // Each name and tag differs so that none is refused as taken; only a key shown counts as a
    // success.
    EXPECT_FALSE(SignUp(c, "Board number " + std::to_string(i), "BRD" + std::to_string(i), &door)
                     .empty());
    c.Send(" ");
    EXPECT_TRUE(c.WaitClosed(5000));
  }
  // ...and the fourth screen is refused.
  TTelnetClient c(false);
  // After three completed sign-ups, the fourth visit from the same address gets the refusal
  // instead of the form.
  ASSERT_TRUE(RLoginConnect(c, srv.RLoginPort(), "sysop", "register"));
  ASSERT_TRUE(c.ExpectText(kTitle));
  ASSERT_TRUE(c.ExpectText(
      "  There have been too many sign-ups today.  Please try again tomorrow.\r\n\r\n"));
  ASSERT_TRUE(c.ExpectText("<Press any key>"));
  EXPECT_EQ(c.Raw().find("BBS name"), std::string::npos);
  EXPECT_TRUE(srv.WaitForLog("BBS sign-up from 127.0.0.1 refused (too many today)", 3000));
  c.Send(" ");
  EXPECT_TRUE(c.WaitClosed(5000));
}

}  // namespace
