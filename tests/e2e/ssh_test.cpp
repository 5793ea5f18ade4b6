// SSH callers end to end, with real clients from Debian: Python's paramiko
// (tests/e2e/sshdrive.py, which also makes the requests a terminal program
// never makes: exec, forwarding, many wrong passwords on one connection),
// OpenSSH's ssh and PuTTY's plink on a real terminal in tmux. The clients
// are Linux programs; for the Windows server the Linux test program runs
// these with KELVSRV_EXE set to scripts/kelvsrv-wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/client.h"
#include "e2e/door.h"
#include "e2e/harness.h"
#include "e2e/tmuxrun.h"
#include "platform/clock.h"
#include "platform/fs.h"

using namespace e2e;

namespace {

const char* const kPython = "/usr/bin/python3";

std::string DrivePath() { return std::string(KELV_SOURCE_DIR) + "/tests/e2e/sshdrive.py"; }

bool LinuxClientsUsable(std::string* why) {
  if (plat::kPathSep == '\\') {
    *why = "the SSH clients are Linux programs: the Linux test program drives kelvsrv.exe";
    return false;
  }
  TRunResult r = RunToEnd(kPython, {"-c", "import paramiko"}, 20000);
  if (!r.finished || r.exitCode != 0) {
    *why = "python3-paramiko is missing (Debian package python3-paramiko)";
    return false;
  }
  return true;
}

#define SKIP_WITHOUT_CLIENTS()       \
  do {                               \
    std::string why_;                \
    if (!LinuxClientsUsable(&why_)) { \
      GTEST_SKIP() << why_;          \
    }                                \
  } while (0)

// A server with SSH on a free port and, with `door`, the test door as game A.
::testing::AssertionResult StartSsh(TServerDir& srv, int* port, bool door = true) {
  *port = FreePort();
  srv.Set("SSHPort", std::to_string(*port));
  auto started = door ? StartWithDoor(srv) : srv.StartAndWait(60000);
  if (!started) return started;
  // The first start makes the host keys (RSA takes a moment, more under Wine).
  if (!srv.WaitForLog("listening for ssh on port " + std::to_string(*port), 60000))
    return ::testing::AssertionFailure() << "no SSH listener: " << srv.Log();
  // The admin port opens after the SSH port: its key file says the start is
  // over (the wait of StartAndWait may have run out while the keys were made).
  if (!srv.WaitForLog("listening for admin on port", 30000))
    return ::testing::AssertionFailure() << "no admin port: " << srv.Log();
  for (int i = 0; i < 500 && !srv.FileExists("kelvsrv.key"); ++i) plat::SleepMs(20);
  return ::testing::AssertionSuccess();
}

// Runs the paramiko caller with these steps.
TRunResult Drive(int port, const std::string& user, const std::string& password,
                 const std::vector<std::string>& steps) {
  std::vector<std::string> args = {DrivePath(), std::to_string(port), user, password};
  args.insert(args.end(), steps.begin(), steps.end());
  return RunToEnd(kPython, args, 90000);
}

// Steps that make the account Sam (password sam1) through the sign-up
// screens and quit at the menu; `before` goes ahead of "open".
std::vector<std::string> SignUpSteps(std::vector<std::string> before = {}) {
  for (const char* step :
       {"open", "expect=New account name: ", "send=Sam\r",
        "expect=Choose a password (4 or more characters): ", "send=sam1\r",
        "expect=Type it again: ", "send=sam1\r", "expect=Account made.  Welcome, Sam.",
        "expect=Your choice: ", "send=q", "closed"})
    before.push_back(step);
  return before;
}

// An SSH server on which Sam (password sam1) has signed up.
::testing::AssertionResult StartSshWithSam(TServerDir& srv, int* port) {
  ::testing::AssertionResult started = StartSsh(srv, port);
  if (!started) return started;
  TRunResult made = Drive(*port, "new", "x", SignUpSteps());
  if (made.exitCode != 0) return ::testing::AssertionFailure() << "sign-up: " << made.output;
  return ::testing::AssertionSuccess();
}

// The fingerprint that the server logged for its key of this kind.
std::string LoggedFingerprint(const std::string& log, const std::string& kind, size_t from = 0) {
  const std::string tag = "ssh host key " + kind + " ";
  size_t at = log.find(tag, from);
  if (at == std::string::npos) return "";
  size_t end = log.find_first_of("\r\n", at);
  return log.substr(at + tag.size(), end - at - tag.size());
}

}  // namespace

TEST(SshCallers, NewAccountThenPasswordAndKeyboardInteractiveReachTheMenuAndGameA) {
  SKIP_WITHOUT_CLIENTS();
  TServerDir srv;
  int port = 0;
  ASSERT_TRUE(StartSsh(srv, &port));

  // "new" in any case, any password: the sign-up screens, then the menu.
  TRunResult made = Drive(port, "NeW", "anything", SignUpSteps({"env=LANG=en_GB.UTF-8"}));
  ASSERT_EQ(made.exitCode, 0) << made.output;
  EXPECT_EQ(made.output.find("Your name"), std::string::npos) << made.output;
  EXPECT_TRUE(srv.WaitForLog("[1] ssh connection from 127.0.0.1", 2000)) << srv.Log();
  EXPECT_TRUE(srv.WaitForLog("[1] new account Sam (127.0.0.1)", 2000)) << srv.Log();
  std::vector<std::string> names = UserNames(srv.ReadFile("users.dat"));
  EXPECT_NE(std::find(names.begin(), names.end(), "Sam"), names.end());

  // The account's password: straight to the menu (no name or password
  // prompt), into game A on a window that changed size, and out again.
  size_t mark = srv.LogMark();
  TRunResult played = Drive(port, "sam", "sam1",
                            {"size=80x30", "open", "expect=Your choice: ", "resize=100x40",
                             "send=a", "expect=READY", "send=exit 0\r", "expect=BYE 0",
                             "expect=Your choice: ", "send=q", "closed"});
  ASSERT_EQ(played.exitCode, 0) << played.output;
  EXPECT_EQ(played.output.find("Your name"), std::string::npos) << played.output;
  EXPECT_EQ(played.output.find("Password: "), std::string::npos) << played.output;
  // The door was told the rows of the window as it was when the game began.
  EXPECT_NE(played.output.find("ARG 6 40"), std::string::npos) << played.output;
  EXPECT_TRUE(srv.WaitForLog("Sam logged on (127.0.0.1)", 2000, mark)) << srv.Log();
  EXPECT_TRUE(srv.WaitForLog("Sam logged off", 5000, mark)) << srv.Log();

  // Keyboard-interactive with its one password prompt does the same.
  TRunResult kbd = Drive(port, "Sam", "sam1",
                         {"auth=kbdint", "open", "expect=Your choice: ", "send=q", "closed"});
  EXPECT_EQ(kbd.exitCode, 0) << kbd.output;
  // A wrong password by keyboard-interactive is refused.
  TRunResult wrong = Drive(port, "Sam", "nope", {"auth=kbdint", "open"});
  EXPECT_EQ(wrong.exitCode, 2) << wrong.output;
}

// A window change and the key typed right after it reach the session in the
// order the caller sent them, whichever the server reads first: the game
// started by the key is told the new size. Each round races the two again.
TEST(SshCallers, AKeyTypedRightAfterAWindowChangeStartsTheGameAtTheNewSize) {
  SKIP_WITHOUT_CLIENTS();
  TServerDir srv;
  int port = 0;
  ASSERT_TRUE(StartSshWithSam(srv, &port));

  std::vector<std::string> steps = {"size=80x24", "open", "expect=Your choice: "};
  for (int rows = 30; rows < 46; ++rows) {
    const std::string size = "100x" + std::to_string(rows);
    for (const std::string& step :
         {"resize=" + size, std::string("send=a"), "expect=ARG 6 " + std::to_string(rows),
          std::string("expect=READY"), std::string("send=exit 0\r"),
          std::string("expect=Your choice: ")})
      steps.push_back(step);
  }
  steps.push_back("send=q");
  steps.push_back("closed");
  TRunResult played = Drive(port, "Sam", "sam1", steps);
  EXPECT_EQ(played.exitCode, 0) << played.output;
}

TEST(SshCallers, ThreeWrongPasswordsCloseTheConnectionAndCountTowardABan) {
  SKIP_WITHOUT_CLIENTS();
  TServerDir srv;
  // Setting the guard's keys makes it watch loopback callers too.
  srv.Set("BanFailures", "5");
  srv.Set("BanMinutes", "10");
  int port = 0;
  ASSERT_TRUE(StartSsh(srv, &port));
  ASSERT_TRUE(AddAccount(srv.TelnetPort(), "Sam", "sam1"));

  // Three wrong tries on one connection, and the server ends it.
  TRunResult first = Drive(port, "Sam", "wrong", {"tries=3"});
  ASSERT_EQ(first.exitCode, 0) << first.output;
  // A name with no account counts as a wrong password too; two more make
  // five in a row from the address: a ban.
  TRunResult second = Drive(port, "nobody", "wrong", {"tries=2", "closed"});
  EXPECT_TRUE(srv.WaitForLog("127.0.0.1 banned for 10 minutes (5 wrong passwords in 10 minutes)", 5000))
      << srv.Log();
  EXPECT_NE(srv.Log().find("ssh: bad password for Sam (127.0.0.1)"), std::string::npos);

  // Banned: told before any SSH is spoken, and nothing else.
  TTelnetClient raw(false, false);
  ASSERT_TRUE(raw.Connect(port));
  EXPECT_TRUE(raw.WaitClosed(5000));
  EXPECT_NE(raw.Raw().find("Your address is locked out for a while."), std::string::npos)
      << Visible(raw.Raw());
  EXPECT_EQ(raw.Raw().find("SSH-2.0"), std::string::npos) << Visible(raw.Raw());
  // Even the right password does not get in now.
  TRunResult banned = Drive(port, "Sam", "sam1", {"open"});
  EXPECT_NE(banned.exitCode, 0) << banned.output;
}

TEST(SshCallers, ExecSubsystemsAndForwardingAreRefused) {
  SKIP_WITHOUT_CLIENTS();
  TServerDir srv;
  int port = 0;
  ASSERT_TRUE(StartSshWithSam(srv, &port));

  // Each step passes only when the server refuses it.
  TRunResult r = Drive(port, "Sam", "sam1",
                       {"exec=ls /", "forward=" + std::to_string(srv.TelnetPort()),
                        "remote=" + std::to_string(FreePort())});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(srv.WaitForLog("ssh: 127.0.0.1: exec refused", 3000)) << srv.Log();
  EXPECT_TRUE(srv.WaitForLog("ssh: 127.0.0.1: a forwarding channel refused", 3000)) << srv.Log();
  EXPECT_TRUE(srv.WaitForLog("ssh: 127.0.0.1: port forwarding refused", 3000)) << srv.Log();
  // After the shell, a second channel (an exec beside the game) is refused too.
  TRunResult beside = Drive(port, "Sam", "sam1",
                            {"open", "expect=Your choice: ", "exec=id", "send=q", "closed"});
  EXPECT_EQ(beside.exitCode, 0) << beside.output;
  EXPECT_TRUE(srv.WaitForLog("ssh: 127.0.0.1: a second channel refused", 3000)) << srv.Log();

  // A disabled account's right password: told so in the terminal, and out.
  AdminCommand(srv, "disable Sam");
  TRunResult disabled =
      Drive(port, "Sam", "sam1", {"open", "expect=That account is disabled.", "closed"});
  EXPECT_EQ(disabled.exitCode, 0) << disabled.output;
  EXPECT_EQ(disabled.output.find("Your choice: "), std::string::npos) << disabled.output;
}

TEST(SshCallers, HostKeysAreMadeOnceOwnerOnlyAndKeptAcrossARestart) {
  SKIP_WITHOUT_CLIENTS();
  TServerDir srv;
  int port = 0;
  ASSERT_TRUE(StartSsh(srv, &port));
  const std::string ed = LoggedFingerprint(srv.Log(), "ed25519");
  const std::string rsa = LoggedFingerprint(srv.Log(), "rsa");
  ASSERT_EQ(ed.compare(0, 7, "SHA256:"), 0) << srv.Log();
  ASSERT_EQ(rsa.compare(0, 7, "SHA256:"), 0) << srv.Log();
  // The Windows server (under Wine) restricts the files with an ACL, which
  // this Linux program cannot read; its own unit tests check that.
  const bool windowsServer = KelvsrvPath().find("kelvsrv-wine") != std::string::npos;
  for (const char* file : {"ssh_host_ed25519_key", "ssh_host_rsa_key"}) {
    ASSERT_TRUE(srv.FileExists(file)) << file;
    if (!windowsServer) {
      EXPECT_TRUE(plat::IsOwnerOnly(JoinPath(srv.Dir(), file))) << file;
    }
  }
  // The console shows the same fingerprints.
  const std::vector<std::string> console = AdminCommand(srv, "ssh");
  EXPECT_NE(std::find(console.begin(), console.end(), "  ed25519 " + ed), console.end())
      << ::testing::PrintToString(console);
  EXPECT_NE(std::find(console.begin(), console.end(), "  rsa " + rsa), console.end());
  // What a client sees is what the log says.
  TRunResult seen = Drive(port, "x", "x", {"hostkey"});
  EXPECT_NE(seen.output.find("HOSTKEY ssh-ed25519 " + ed), std::string::npos) << seen.output;
  const std::string edBytes = srv.ReadFile("ssh_host_ed25519_key");
  const std::string rsaBytes = srv.ReadFile("ssh_host_rsa_key");

  ASSERT_TRUE(srv.Stop());
  // A new process: its output starts afresh.
  ASSERT_TRUE(srv.StartAndWait());
  ASSERT_TRUE(srv.WaitForLog("listening for ssh on port", 15000)) << srv.Log();
  EXPECT_EQ(LoggedFingerprint(srv.Log(), "ed25519"), ed);
  EXPECT_EQ(LoggedFingerprint(srv.Log(), "rsa"), rsa);
  EXPECT_EQ(srv.ReadFile("ssh_host_ed25519_key"), edBytes);
  EXPECT_EQ(srv.ReadFile("ssh_host_rsa_key"), rsaBytes);
  TRunResult again = Drive(port, "x", "x", {"hostkey"});
  EXPECT_NE(again.output.find("HOSTKEY ssh-ed25519 " + ed), std::string::npos) << again.output;
}

TEST(SshCallers, AKeyFileThatCannotBeReadTurnsSshOffAndLeavesTheRest) {
  TServerDir srv;
  const int port = FreePort();
  srv.Set("SSHPort", std::to_string(port));
  ASSERT_TRUE(srv.WriteFile("ssh_host_ed25519_key", "not a key\n"));
  ASSERT_TRUE(srv.StartAndWait());
  EXPECT_TRUE(srv.WaitForLog("ssh_host_ed25519_key is not a private key that can be read - SSH is off",
                             10000))
      << srv.Log();
  EXPECT_EQ(srv.Log().find("listening for ssh"), std::string::npos) << srv.Log();
  // Never replaced, and telnet callers still get in.
  EXPECT_EQ(srv.ReadFile("ssh_host_ed25519_key"), "not a key\n");
  TTelnetClient c;
  ASSERT_TRUE(c.Connect(srv.TelnetPort()));
  EXPECT_TRUE(ReachNamePrompt(c));
}

// OpenSSH's ssh and PuTTY's plink on a real terminal (tmux): the password
// prompt is the client's own, then the menu, game A and out.
TEST(SshCallers, OpenSshAndPlinkOnARealTerminal) {
  SKIP_WITHOUT_CLIENTS();
  if (!TTmuxPane::Available()) GTEST_SKIP() << "tmux is missing";
  TServerDir srv;
  int port = 0;
  ASSERT_TRUE(StartSsh(srv, &port));
  ASSERT_TRUE(AddAccount(srv.TelnetPort(), "Sam", "secret1"));
  const std::string ed = LoggedFingerprint(srv.Log(), "ed25519");

  struct TClient {
    const char* program;
    std::string command;
  };
  const std::string p = std::to_string(port);
  const std::vector<TClient> clients = {
      {"/usr/bin/ssh",
       "/usr/bin/ssh -p " + p +
           " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR "
           "-o PubkeyAuthentication=no Sam@127.0.0.1"},
      {"/usr/bin/plink", "/usr/bin/plink -ssh -P " + p + " -hostkey " + ShellQuote(ed) +
                             " -l Sam -t 127.0.0.1"},
  };
  for (const TClient& client : clients) {
    SCOPED_TRACE(client.program);
    if (!plat::FileExists(client.program)) {
      ADD_FAILURE() << client.program << " is missing (openssh-client, putty-tools)";
      continue;
    }
    // A tmux server of its own for each client: the last one may still be
    // going away from its socket.
    const std::string folder =
        JoinPath(srv.Dir(), std::string("tmux-") + (client.program + 9));
    ASSERT_TRUE(plat::CreateDirs(folder));
    TTmuxPane pane(folder);
    ASSERT_TRUE(pane.Start(client.command + "; echo CLIENT-ENDED; sleep 30"));
    ASSERT_TRUE(pane.WaitForText("assword", 15000)) << pane.Capture();
    pane.SendKeys("secret1");
    pane.SendKeys("Enter");
    // PuTTY guards against a server that fakes its prompts: after
    // keyboard-interactive it waits for Return before the session shows.
    if (std::string(client.program) == "/usr/bin/plink") {
      ASSERT_TRUE(pane.WaitForText("Press Return to begin session.", 15000)) << pane.Capture();
      pane.SendKeys("Enter");
    }
    ASSERT_TRUE(pane.WaitForText("Your choice:", 15000)) << pane.Capture();
    pane.SendKeys("a");
    ASSERT_TRUE(pane.WaitForText("READY", 15000)) << pane.Capture();
    // tmux's pane is 80x25: the game was told so.
    EXPECT_NE(pane.Capture().find("ARG 6 25"), std::string::npos) << pane.Capture();
    const size_t mark = srv.LogMark();
    pane.SendKeys("exit 0");
    pane.SendKeys("Enter");
    ASSERT_TRUE(srv.WaitForLog("Sam left game A node 1 (exit 0)", 15000, mark)) << srv.Log();
    ASSERT_TRUE(pane.WaitForText("Your choice:", 15000)) << pane.Capture();
    pane.SendKeys("q");
    EXPECT_TRUE(pane.WaitForText("CLIENT-ENDED", 15000)) << pane.Capture();
  }
  EXPECT_EQ(srv.Log().find("error"), std::string::npos) << srv.Log();
}

// The log-in alone, without a game, so that it also runs against the Windows
// server under Wine (scripts/test.sh runs it, and the tests above that play
// no game, with KELVSRV_EXE=scripts/kelvsrv-wine).
TEST(SshCallers, OpenSshLogsInToTheMenu) {
  if (plat::kPathSep == '\\') GTEST_SKIP() << "ssh is a Linux program";
  if (!plat::FileExists("/usr/bin/ssh")) GTEST_SKIP() << "openssh-client is missing";
  if (!TTmuxPane::Available()) GTEST_SKIP() << "tmux is missing";
  TServerDir srv;
  int port = 0;
  ASSERT_TRUE(StartSsh(srv, &port, false));
  ASSERT_TRUE(AddAccount(srv.TelnetPort(), "Sam", "secret1"));

  TTmuxPane pane(srv.Dir());
  ASSERT_TRUE(pane.Start("/usr/bin/ssh -p " + std::to_string(port) +
                         " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null "
                         "-o LogLevel=ERROR -o PubkeyAuthentication=no sam@127.0.0.1; "
                         "echo CLIENT-ENDED; sleep 30"));
  ASSERT_TRUE(pane.WaitForText("assword", 30000)) << pane.Capture() << srv.Log();
  pane.SendKeys("secret1");
  pane.SendKeys("Enter");
  ASSERT_TRUE(pane.WaitForText("Your choice:", 30000)) << pane.Capture() << srv.Log();
  EXPECT_EQ(pane.Capture().find("Your name"), std::string::npos) << pane.Capture();
  const std::vector<std::string> who = AdminCommand(srv, "who");
  EXPECT_TRUE(std::any_of(who.begin(), who.end(), [](const std::string& l) {
    return l.find("Sam") != std::string::npos && l.find(" ssh ") != std::string::npos;
  })) << ::testing::PrintToString(who);
  pane.SendKeys("q");
  EXPECT_TRUE(pane.WaitForText("CLIENT-ENDED", 20000)) << pane.Capture();
  EXPECT_TRUE(srv.WaitForLog("[1] Sam logged off", 10000)) << srv.Log();
  EXPECT_NE(srv.Log().find("[1] ssh connection from 127.0.0.1"), std::string::npos) << srv.Log();
}

// The address checks come at accept, before any SSH is spoken: a refused
// caller costs no key exchange, and is told why in text before the version
// line (which SSH clients show or log).
TEST(SshCallers, AddressChecksComeBeforeTheHandshake) {
  struct TCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> settings;
    bool holdTelnet;  // one telnet caller stays connected meanwhile
    const char* told;  // what the SSH caller reads; "" for nothing
    const char* logLine;
  };
  const std::vector<TCase> cases = {
      {"Deny", {{"Deny", "127.0.0.1"}}, false, "", "ssh: 127.0.0.1 refused (Deny)"},
      {"MaxPerAddress", {{"MaxPerAddress", "1"}}, true, "Too many connections from your address.",
       "127.0.0.1 refused (more than 1 connections from the address)"},
      {"MaxConnections", {{"MaxConnections", "1"}}, true,
       "Sorry, the server is full.  Please try again later.", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TServerDir srv;
    const int port = FreePort();
    srv.Set("SSHPort", std::to_string(port));
    for (const auto& kv : c.settings) srv.Set(kv.first, kv.second);
    ASSERT_TRUE(srv.StartAndWait(60000));
    ASSERT_TRUE(srv.WaitForLog("listening for ssh on port", 60000)) << srv.Log();
    TTelnetClient held;
    if (c.holdTelnet) {
      ASSERT_TRUE(held.Connect(srv.TelnetPort()));
      ASSERT_TRUE(ReachNamePrompt(held));
    }
    TTelnetClient ssh(false, false);
    ASSERT_TRUE(ssh.Connect(port));
    EXPECT_TRUE(ssh.WaitClosed(5000)) << Visible(ssh.Raw());
    EXPECT_EQ(ssh.Raw().find("SSH-2.0"), std::string::npos) << Visible(ssh.Raw());
    if (*c.told) {
      EXPECT_NE(ssh.Raw().find(c.told), std::string::npos) << Visible(ssh.Raw());
    } else {
      EXPECT_EQ(ssh.Raw(), "");
    }
    if (*c.logLine) {
      EXPECT_TRUE(srv.WaitForLog(c.logLine, 3000)) << srv.Log();
    }
    // The refusal left nothing counted: with the held caller gone, SSH takes
    // callers again (unless the address is denied outright).
    if (c.holdTelnet) {
      held.Close();
      const uint64_t until = plat::TickCount64() + 5000;
      std::string raw;
      while (plat::TickCount64() < until) {
        TTelnetClient again(false, false);
        ASSERT_TRUE(again.Connect(port));
        again.WaitClosed(500);
        raw = again.Raw();
        if (raw.find("SSH-2.0") != std::string::npos) break;
        plat::SleepMs(200);
      }
      EXPECT_NE(raw.find("SSH-2.0"), std::string::npos) << Visible(raw);
    }
  }
}

// The handshake and the log-in share the telnet log-in's deadline: a caller
// who connects and then says nothing (or stops half-way) is let go.
TEST(SshCallers, AHandshakeThatStallsEndsAtTheLogInDeadline) {
  TServerDir srv;
  const int port = FreePort();
  srv.Set("SSHPort", std::to_string(port));
  srv.SetLoginMs(2000);
  ASSERT_TRUE(srv.StartAndWait(60000));
  ASSERT_TRUE(srv.WaitForLog("listening for ssh on port", 60000)) << srv.Log();
  TTelnetClient silent(false, false);
  ASSERT_TRUE(silent.Connect(port));
  const uint64_t start = plat::TickCount64();
  EXPECT_TRUE(silent.WaitClosed(15000)) << Visible(silent.Raw());
  EXPECT_GE(plat::TickCount64() - start, 1500u);
  EXPECT_EQ(silent.Raw().compare(0, 8, "SSH-2.0-"), 0) << Visible(silent.Raw());
  EXPECT_TRUE(srv.WaitForLog("ssh: 127.0.0.1 took too long to log in", 3000)) << srv.Log();
}
