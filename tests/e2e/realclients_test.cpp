// Callers' own terminal programs against the server: Debian's telnet
// (inetutils), busybox's telnet and PuTTY's plink, each on a real terminal
// (a tmux pane), and a client that writes its line ends late, as MUD clients
// do. Arrow and function keys at the menu must start no game, line mode
// must show each key once and no password, and a terminal that names itself
// gets its character set without the probe.
#include <gtest/gtest.h>

#include "e2e/door.h"
#include "e2e/harness.h"
#include "e2e/tmuxrun.h"
#include "platform/clock.h"
#include "platform/fs.h"

using namespace e2e;

namespace {

// A server whose welcome screen holds CP437 box corners, with one account
// made by an ordinary caller.
class RealClients : public ::testing::Test {
 protected:
  void SetUp() override {
    srv_.WriteFile("text/welcome.ans", "\xC9\xCD\xBB welcome\r\n");
    ASSERT_TRUE(srv_.StartAndWait());
    ASSERT_TRUE(AddAccount(srv_.TelnetPort(), "Lena", "secret1"));
  }
  // Logs Lena in on the pane, typing as a person does.
  void LogIn(TTmuxPane& pane) {
    ASSERT_TRUE(pane.WaitForText("Your name (or NEW for a new account):", 10000)) << pane.Capture();
    ASSERT_TRUE(pane.SendKeys("Lena"));
    ASSERT_TRUE(pane.SendKeys("Enter"));
    ASSERT_TRUE(pane.WaitForText("Password:", 5000)) << pane.Capture();
    ASSERT_TRUE(pane.SendKeys("secret1"));
    ASSERT_TRUE(pane.SendKeys("Enter"));
    ASSERT_TRUE(pane.WaitForText("Your choice:", 5000)) << pane.Capture();
  }
  // Every arrow, editing and function key at the menu: the menu stays, no
  // game starts (game A is the letter ESC [ A would have chosen).
  void PressEveryKeyAtTheMenu(TTmuxPane& pane) {
    for (const char* key : {"Up", "Down", "Right", "Left", "Home", "End", "IC", "DC", "PPage",
                            "NPage", "F1", "F2", "F5", "F12", "C-Up"}) {
      SCOPED_TRACE(key);
      ASSERT_TRUE(pane.SendKeys(key));
      plat::SleepMs(60);
    }
    plat::SleepMs(400);
    EXPECT_EQ(srv_.Log().find("entered game"), std::string::npos) << srv_.Log();
    EXPECT_TRUE(pane.WaitForText("Your choice:", 2000)) << pane.Capture();
    ASSERT_TRUE(pane.SendKeys("q"));
    EXPECT_TRUE(srv_.WaitForLog("Lena logged off", 5000)) << srv_.Log();
  }
  std::string Port() const { return std::to_string(srv_.TelnetPort()); }
  TServerDir srv_;
};

// Whether a Linux client program can be run here on a tmux pane (a Windows
// test program cannot start one).
bool Installed(const std::string& program) {
  return plat::kPathSep != '\\' && TTmuxPane::Available() && plat::FileExists(program);
}

TEST_F(RealClients, InetutilsTelnetArrowsAndCharset) {
  if (!Installed("/usr/bin/telnet")) GTEST_SKIP() << "tmux or Debian package telnet is missing";
  TTmuxPane pane(srv_.Dir());
  ASSERT_TRUE(pane.Start("TERM=xterm /usr/bin/telnet 127.0.0.1 " + Port()));
  // The terminal type says xterm: the CP437 corners reach the UTF-8 pane
  // as the box characters, not as bytes it cannot show.
  ASSERT_TRUE(pane.WaitForText("\u2554\u2550\u2557 welcome", 10000)) << pane.Capture();
  EXPECT_TRUE(srv_.WaitForLog("terminal XTERM, UTF-8 (terminal type)", 3000) ||
              srv_.WaitForLog("terminal xterm, UTF-8 (terminal type)", 100))
      << srv_.Log();
  LogIn(pane);
  PressEveryKeyAtTheMenu(pane);
}

TEST_F(RealClients, InetutilsTelnetInLineModeShowsKeysOnceAndNoPassword) {
  if (!Installed("/usr/bin/telnet")) GTEST_SKIP() << "tmux or Debian package telnet is missing";
  TTmuxPane pane(srv_.Dir());
  ASSERT_TRUE(pane.Start("TERM=xterm /usr/bin/telnet 127.0.0.1 " + Port()));
  ASSERT_TRUE(pane.WaitForText("Your name (or NEW for a new account):", 10000)) << pane.Capture();
  // Into line mode through the client's own prompt.
  ASSERT_TRUE(pane.SendKeys("C-]"));
  ASSERT_TRUE(pane.WaitForText("telnet>", 3000)) << pane.Capture();
  ASSERT_TRUE(pane.SendKeys("mode line"));
  ASSERT_TRUE(pane.SendKeys("Enter"));
  plat::SleepMs(500);
  ASSERT_TRUE(pane.SendKeys("Lena"));
  ASSERT_TRUE(pane.SendKeys("Enter"));
  ASSERT_TRUE(pane.WaitForText("Password:", 5000)) << pane.Capture();
  const std::string shown = pane.Capture();
  // The client echoes for itself: the server, told so, does not echo too.
  size_t seen = 0;
  for (size_t at = shown.find("Lena"); at != std::string::npos; at = shown.find("Lena", at + 1))
    ++seen;
  EXPECT_EQ(seen, 1u) << shown;
  plat::SleepMs(300);
  ASSERT_TRUE(pane.SendKeys("secret1"));
  ASSERT_TRUE(pane.SendKeys("Enter"));
  ASSERT_TRUE(pane.WaitForText("Your choice:", 5000)) << pane.Capture();
  EXPECT_EQ(pane.Capture().find("secret1"), std::string::npos) << pane.Capture();
  EXPECT_TRUE(srv_.WaitForLog("Lena logged on", 3000));
  ASSERT_TRUE(pane.SendKeys("q"));
  EXPECT_TRUE(srv_.WaitForLog("Lena logged off", 5000)) << srv_.Log();
}

TEST_F(RealClients, BusyboxTelnetArrows) {
  const std::string busybox = Installed("/usr/bin/busybox") ? "/usr/bin/busybox" : "/bin/busybox";
  if (!Installed(busybox)) GTEST_SKIP() << "tmux or Debian package busybox is missing";
  TTmuxPane pane(srv_.Dir());
  ASSERT_TRUE(pane.Start("TERM=xterm " + busybox + " telnet 127.0.0.1 " + Port()));
  LogIn(pane);
  PressEveryKeyAtTheMenu(pane);
}

TEST_F(RealClients, PlinkTelnetArrows) {
  if (!Installed("/usr/bin/plink")) GTEST_SKIP() << "tmux or Debian package putty-tools is missing";
  TTmuxPane pane(srv_.Dir());
  ASSERT_TRUE(pane.Start("TERM=xterm /usr/bin/plink -telnet -batch -P " + Port() + " 127.0.0.1"));
  LogIn(pane);
  PressEveryKeyAtTheMenu(pane);
}

// A client that sends a one-key answer and its line end in writes of their
// own, 0.3 s apart (MUD clients do), and a caller who presses Enter at the
// welcome: neither line end is an empty name that hangs up.
TEST_F(RealClients, LateLineEndsReachTheNamePromptHarmlessly) {
  TTelnetClient c(true, false);
  ASSERT_TRUE(c.Connect(srv_.TelnetPort()));
  ASSERT_TRUE(c.ExpectText("Does your terminal show ANSI colour? (Y/n) ", 8000));
  c.Send("Y");
  plat::SleepMs(300);
  c.Send("\r\n");
  ASSERT_TRUE(c.ExpectText("Your name (or NEW for a new account): ")) << c.Transcript();
  // Two bare Enters ask again; the name after them logs in.
  for (int i = 0; i < 2; ++i) {
    c.Send("\r\n");
    ASSERT_TRUE(c.ExpectText("Your name (or NEW for a new account): ")) << c.Transcript();
  }
  c.Send("Lena");
  plat::SleepMs(100);
  c.Send("\r\n");
  ASSERT_TRUE(c.ExpectText("Password: ")) << c.Transcript();
  c.SendLine("secret1");
  ASSERT_TRUE(c.ExpectText("Your choice: ")) << c.Transcript();
  EXPECT_TRUE(srv_.WaitForLog("Lena logged on", 3000));
  c.Send("q");
  EXPECT_TRUE(c.WaitClosed(5000));

  // Three bare Enters in a row end the call.
  TTelnetClient d;
  ASSERT_TRUE(d.Connect(srv_.TelnetPort()));
  ASSERT_TRUE(ReachNamePrompt(d));
  for (int i = 0; i < 3; ++i) {
    d.Send("\r\n");
    plat::SleepMs(50);
  }
  EXPECT_TRUE(d.WaitClosed(5000)) << d.Transcript();
  EXPECT_TRUE(srv_.WaitForLog("[1] 127.0.0.1 disconnected at log-in", 3000)) << srv_.Log();
}

// A broadcast reaches a caller at a log-in prompt at the next prompt.
TEST_F(RealClients, BroadcastShownAtTheNextLogInPrompt) {
  TTelnetClient c;
  ASSERT_TRUE(c.Connect(srv_.TelnetPort()));
  ASSERT_TRUE(ReachNamePrompt(c));
  EXPECT_EQ(AdminCommand(srv_, "broadcast Back in five minutes"),
            std::vector<std::string>{"Sent to 1 caller(s) at the menu or logging in."});
  c.SendLine("Lena");
  ASSERT_TRUE(c.ExpectText("Sysop: Back in five minutes\r\n", 5000)) << c.Transcript();
  ASSERT_TRUE(c.ExpectText("Password: ")) << c.Transcript();
}

}  // namespace

namespace {

// 2,000 requests for one option in one packet get one answer, not 2,000.
TEST(TelnetFlood, OneRequestRepeatedIsAnsweredOnce) {
  TServerDir srv;
  ASSERT_TRUE(srv.StartAndWait());
  TTelnetClient c;
  ASSERT_TRUE(c.Connect(srv.TelnetPort()));
  std::string flood;
  for (int i = 0; i < 2000; ++i) flood += "\xff\xfd\x18";  // IAC DO TERMINAL-TYPE
  for (int i = 0; i < 2000; ++i) flood += "\xff\xfb\x05";  // IAC WILL STATUS
  ASSERT_TRUE(c.Send(flood));
  ASSERT_TRUE(ReachNamePrompt(c));
  c.TakePlainFor(300);
  int wont = 0, dont = 0;
  for (const auto& command : c.Commands()) {
    if (command == std::make_pair(252, 24)) ++wont;
    if (command == std::make_pair(254, 5)) ++dont;
  }
  EXPECT_EQ(wont, 1);
  EXPECT_EQ(dont, 1);
}

}  // namespace

namespace {

// What a client says of itself picks the character set, without the probe
// and without the ANSI question: its terminal type, its LANG, an agreed
// CHARSET; and the sysop's CallerCharset= still wins.
TEST(ClientCharset, TerminalTypeLangAndCharsetChooseIt) {
  const std::string sb = "\xff\xfa", se = "\xff\xf0";
  struct TCase {
    const char* name;
    std::string said;  // sent at connect, before the server's offer is read
    const char* setting;
    bool utf8;
    const char* logged;
  };
  const TCase cases[] = {
      {"ttype xterm", "\xff\xfb\x18" + sb + "\x18" + std::string(1, '\0') + "xterm" + se, "", true,
       "terminal xterm, UTF-8 (terminal type)"},
      {"ttype ansi-bbs", "\xff\xfb\x18" + sb + "\x18" + std::string(1, '\0') + "ansi-bbs" + se, "",
       false, "terminal ansi-bbs, CP437 (terminal type)"},
      {"lang utf-8 with vt100",
       "\xff\xfb\x18" + sb + "\x18" + std::string(1, '\0') + "vt100" + se + "\xff\xfb\x27" + sb +
           "\x27" + std::string(2, '\0') + "LANG\x01" + "en_GB.UTF-8" + se,
       "", true, "terminal vt100, UTF-8 (LANG)"},
      {"charset request", "\xff\xfb\x2a" + sb + "\x2a\x01;UTF-8" + se, "", true,
       "terminal unnamed, UTF-8 (CHARSET)"},
      {"sysop's setting wins", "\xff\xfb\x18" + sb + "\x18" + std::string(1, '\0') + "xterm" + se,
       "cp437", false, "terminal xterm, CP437 (CallerCharset)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TServerDir srv;
    srv.WriteFile("text/welcome.ans", "\xC9\xCD\xBB welcome\r\n");
    if (*c.setting) srv.Set("CallerCharset", c.setting);
    ASSERT_TRUE(srv.StartAndWait());
    TTelnetClient t(true, false);  // answers no cursor request
    ASSERT_TRUE(t.Connect(srv.TelnetPort()));
    ASSERT_TRUE(t.Send(c.said));
    ASSERT_TRUE(t.ExpectText("Your name (or NEW for a new account): ", 8000)) << t.Transcript();
    EXPECT_EQ(t.Raw().find("ANSI colour?"), std::string::npos);
    EXPECT_NE(t.Raw().find(c.utf8 ? "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 welcome"
                                  : "\xC9\xCD\xBB welcome"),
              std::string::npos)
        << Visible(t.Raw());
    EXPECT_TRUE(srv.WaitForLog(c.logged, 2000)) << srv.Log();
    // `who` shows the choice too, at the end of the caller's line.
    const std::vector<std::string> who = AdminCommand(srv, "who");
    ASSERT_EQ(who.size(), 2u) << ::testing::PrintToString(who);
    const std::string tail = c.utf8 ? "  UTF-8" : "  CP437";
    EXPECT_EQ(who[1].substr(who[1].size() - tail.size()), tail) << who[1];
  }
}

}  // namespace
