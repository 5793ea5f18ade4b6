// Starting and stopping kelvsrv as separate processes: -stop, a second
// server in the same folder, stale files, the default settings file, and
// ports that a new server can take again at once.
#include <gtest/gtest.h>

#include "common/text.h"
#include "e2e/harness.h"
#include "platform/clock.h"
#include "platform/fs.h"

using namespace e2e;

namespace {

// Positions of `parts` in `text`, each searched after the previous one.
::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& parts) {
  size_t at = 0;
  for (const std::string& p : parts) {
    size_t found = text.find(p, at);
    if (found == std::string::npos)
      return ::testing::AssertionFailure() << "\"" << p << "\" missing or out of order in:\n"
                                           << text;
    at = found + p.size();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST(Lifecycle, StopFromAnotherProcess) {
  TServerDir srv;
  ASSERT_TRUE(srv.StartAndWait());
  EXPECT_TRUE(srv.FileExists("kelvsrv.run"));
  EXPECT_TRUE(srv.FileExists("kelvsrv.key"));

  TRunResult stop = srv.RunStopCommand();
  ASSERT_TRUE(stop.finished) << stop.output;
  EXPECT_EQ(stop.exitCode, 0);
  EXPECT_TRUE(InOrder(stop.output, {"Stopping KELV Server...", "Stopped."}));
  EXPECT_EQ(stop.output.find("did not stop"), std::string::npos);

  int code = -1;
  ASSERT_TRUE(srv.WaitExit(5000, &code)) << "-stop returned while the server still runs";
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(InOrder(srv.Log(), {"kelvsrv.stop found", "shutting down", "stopped"}));
  EXPECT_FALSE(srv.FileExists("kelvsrv.run"));
  EXPECT_FALSE(srv.FileExists("kelvsrv.stop"));
  EXPECT_FALSE(srv.FileExists("kelvsrv.key"));
}

TEST(Lifecycle, StopWithoutServer) {
  TServerDir srv;
  // A folder that never had a server, then one whose server was killed: its
  // run file stays behind, but nobody holds it.
  for (bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "after a killed server" : "fresh folder");
    if (killed) {
      ASSERT_TRUE(srv.StartAndWait());
      srv.Kill();
      ASSERT_TRUE(srv.FileExists("kelvsrv.run")) << "expected a left-over run file";
    }
    TRunResult stop = srv.RunStopCommand();
    ASSERT_TRUE(stop.finished) << stop.output;
    EXPECT_EQ(stop.exitCode, 0);
    EXPECT_NE(stop.output.find("KELV Server is not running."), std::string::npos) << stop.output;
    EXPECT_EQ(stop.output.find("Stopping"), std::string::npos) << stop.output;
    EXPECT_FALSE(srv.FileExists("kelvsrv.stop"));
    EXPECT_FALSE(srv.FileExists("kelvsrv.run"));
  }
}

TEST(Lifecycle, SecondServerInTheSameFolder) {
  TServerDir srv;
  ASSERT_TRUE(srv.StartAndWait());
  TRunResult second = RunToEnd(KelvsrvPath(), {"-d", srv.Dir()}, 10000);
  ASSERT_TRUE(second.finished) << second.output;
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_NE(second.output.find("KELV Server is already running in " + srv.ServerDirText() + "."),
            std::string::npos)
      << second.output;
  // The first server carries on undisturbed.
  EXPECT_TRUE(srv.Running());
  EXPECT_TRUE(srv.FileExists("kelvsrv.run"));
  TTelnetClient c;
  ASSERT_TRUE(c.Connect(srv.TelnetPort()));
  EXPECT_TRUE(ReachNamePrompt(c));
  EXPECT_EQ(srv.Log().find("unable to listen"), std::string::npos) << srv.Log();
}

TEST(Lifecycle, SecondServerWithoutAdminPortSaysWhy) {
  TServerDir srv;
  srv.Set("AdminPort", "0");
  ASSERT_TRUE(srv.StartAndWait());
  EXPECT_FALSE(srv.FileExists("kelvsrv.key"));
  TRunResult second = RunToEnd(KelvsrvPath(), {"-d", srv.Dir()}, 10000);
  ASSERT_TRUE(second.finished) << second.output;
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_NE(second.output.find("KELV Server is running in " + srv.ServerDirText() +
                               ", but the console can't attach: the server has no admin port "
                               "(kelvsrv.key is missing): set AdminPort in kelvsrv.ini."),
            std::string::npos)
      << second.output;
  EXPECT_TRUE(srv.Running());
}

TEST(Lifecycle, SecondServerWhoseAdminPortWasTakenSaysTheServerCouldNotBindIt) {
  TServerDir srv;
  // Another program holds the admin port before the server starts.
  plat::TSocketHandle holder = plat::TcpListen("127.0.0.1", srv.AdminPort(), 4);
  ASSERT_NE(holder, plat::kInvalidSocket);
  ASSERT_TRUE(srv.Start());
  ASSERT_TRUE(
      srv.WaitForLog("unable to open the admin port " + std::to_string(srv.AdminPort()), 8000));
  ASSERT_TRUE(srv.WaitForLog("listening for telnet", 8000));
  TRunResult second = RunToEnd(KelvsrvPath(), {"-d", srv.Dir()}, 10000);
  plat::SockClose(holder);
  ASSERT_TRUE(second.finished) << second.output;
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_NE(second.output.find("the admin port " + std::to_string(srv.AdminPort()) +
                               " is in use by another program"),
            std::string::npos)
      << second.output;
  EXPECT_EQ(second.output.find("set AdminPort in kelvsrv.ini."), std::string::npos)
      << second.output;
}

TEST(Lifecycle, StopForAFolderThatIsNotThereSaysSoAtOnce) {
  TServerDir srv;
  const std::string missing = JoinPath(srv.Dir(), "no-such-folder");
  // The time-out is far shorter than the minute a stop request waits for a
  // server that does not go.
  TRunResult stop = RunToEnd(KelvsrvPath(), {"-stop", "-d", missing}, 20000);
  ASSERT_TRUE(stop.finished) << stop.output;
  EXPECT_EQ(stop.exitCode, 1);
  EXPECT_NE(stop.output.find("does not exist."), std::string::npos) << stop.output;
  EXPECT_NE(stop.output.find("no-such-folder"), std::string::npos) << stop.output;
  EXPECT_FALSE(plat::DirExists(missing));
}

TEST(Lifecycle, StaleStopFileDoesNotStopANewServer) {
  TServerDir srv;
  srv.WriteFile("kelvsrv.stop", "");
  ASSERT_TRUE(srv.StartAndWait());
  // The stop watcher looks once a second; give it more than two looks.
  plat::SleepMs(2500);
  EXPECT_TRUE(srv.Running());
  EXPECT_FALSE(srv.FileExists("kelvsrv.stop"));
  EXPECT_EQ(srv.Log().find("kelvsrv.stop found"), std::string::npos) << srv.Log();
  TTelnetClient c;
  ASSERT_TRUE(c.Connect(srv.TelnetPort()));
  EXPECT_TRUE(ReachNamePrompt(c));
}

TEST(Lifecycle, DefaultSettingsFileOnAFreshFolder) {
  TServerDir srv;
  // The default file names ports 23 and 513. Hold them, so that the server
  // cannot listen whether or not this test runs with the rights to take them.
  plat::TSocketHandle hold23 = plat::TcpListen("", 23, 1);
  plat::TSocketHandle hold513 = plat::TcpListen("", 513, 1);
  ASSERT_TRUE(srv.Start(false));
  int code = -1;
  bool exited = srv.WaitExit(15000, &code);
  plat::SockClose(hold23);
  plat::SockClose(hold513);
  ASSERT_TRUE(exited) << srv.Log();
  EXPECT_EQ(code, 1);
  std::string log = srv.Log();
  EXPECT_TRUE(
      InOrder(log, {"KELV Server 1.4.2 starting in " + srv.ServerDirText(), "game A: Kelvmoor (",
                    "unable to listen for telnet on port 23 (in use, or needs "
                    "administrator?)",
                    "unable to listen for rlogin on port 513 (in use, or needs "
                    "administrator?)",
                    "nothing to listen on - stopping"}));
  EXPECT_FALSE(srv.FileExists("kelvsrv.run"));
  EXPECT_FALSE(srv.FileExists("kelvsrv.key"));

  std::vector<std::string> expected = {
      "; KELV Server settings.  Restart kelvsrv after changing this file.",
      "",
      "[Server]",
      "Name=KELV Server",
      "; listen on these ports (0 or Enabled=0 turns one off)",
      "TelnetPort=23",
      "TelnetEnabled=1",
      "RLoginPort=513",
      "RLoginEnabled=1",
      "; address to listen on (blank = all)",
      "Bind=",
      "MaxConnections=32",
      "; disconnect callers idle this many minutes (0 = never)",
      "IdleMinutes=10",
      "; telnet callers may make their own accounts",
      "AllowNewUsers=1",
      "; rlogin trusts the user name the caller sends, so only let your BBS's address",
      "; connect: a comma separated list of addresses or prefixes (10.0.0.46, 192.168.1.)",
      "; Blank lets anyone in by rlogin; none = only BBSes with a key (below).",
      "RLoginAllow=",
      "; other BBSes may sign up for a key by rlogin with the server user name",
      "; \"register\"; their door then sends the key as the server user name",
      "BBSSignup=1",
      "; the address and rlogin port BBSes use to reach this server, for the",
      "",  // line 25: its example host name is free, checked below
      "PublicAddress=",
      "; addresses or prefixes refused on both ports",
      "Deny=",
      "; account names (comma separated) that are sysops: they get the [!] menu option",
      "; that runs kelvcfg.  The console's sysop command does the same.",
      "Sysops=",
      "GameExe=kelv.exe",
      "ConfigExe=kelvcfg.exe",
      "; DOSBox-X, for the console's DOS prompt (dos <game>); kelv.exe runs IGMs with",
      "; the copy in the dosbox folder beside it",
      "DOSBox=dosbox\\dosbox-x.exe",
      "; new game directories are filled from here",
      "Template=template",
      "; the console connects to a running server (a Windows service) on this port,",
      "; on this computer only (0 = off)",
      "AdminPort=2399",
      "; welcome.ans / welcome.asc, goodbye.ans / goodbye.asc",
      "TextDir=text",
      "LogFile=kelvsrv.log",
      "",
      "; One section per game, [Game A] to [Game Z].  Dir is the game directory",
      "; (kelv.ini, the player file and the text files).",
      "[Game A]",
      "Name=Kelvmoor",
      "Dir=games\\A",
      "MaxNodes=20",
      "; minutes per visit",
      "TimeLimit=60",
      "Enabled=1",
  };
  if (plat::kPathSep == '/') {
    // Elsewhere than on Windows the programs are the installed ones (found
    // beside kelvsrv or on the PATH) and the folder takes this system's
    // separator; every other byte is the same.
    for (std::string& l : expected) {
      if (l == "GameExe=kelv.exe") l = "GameExe=kelv";
      if (l == "ConfigExe=kelvcfg.exe") l = "ConfigExe=kelvcfg";
      if (l == "DOSBox=dosbox\\dosbox-x.exe") l = "DOSBox=dosbox-x";
      if (l == "Dir=games\\A") l = "Dir=games/A";
    }
  }
  std::string ini = srv.ReadFile("kelvsrv.ini");
  ASSERT_FALSE(ini.empty()) << "kelvsrv.ini was not written";
  // Every line ends in CR LF, the last one too, and no line holds a stray CR.
  ASSERT_EQ(ini.substr(ini.size() - 2), "\r\n");
  std::vector<std::string> lines = SplitAt(ini, '\n');
  lines.pop_back();  // the empty piece after the final line feed
  for (std::string& l : lines) {
    ASSERT_FALSE(l.empty() || l.back() != '\r') << "line without CR LF: " << Visible(l);
    l.pop_back();
    EXPECT_EQ(l.find('\r'), std::string::npos) << Visible(l);
  }
  // The first edition's lines come first, unchanged; the newer settings
  // follow in a [Server] section of their own, each a comment and a key.
  ASSERT_GT(lines.size(), expected.size() + 3) << Visible(ini);
  EXPECT_EQ(lines[expected.size()], "");
  EXPECT_EQ(lines[expected.size() + 1], "; More server settings (the [Server] section goes on here).");
  EXPECT_EQ(lines[expected.size() + 2], "[Server]");
  for (size_t i = expected.size() + 3; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    EXPECT_TRUE((l.rfind("; ", 0) == 0) != (l.find('=') != std::string::npos && l[0] != ';'))
        << "line " << i + 1 << ": " << l;
  }
  EXPECT_NE(ini.find("\r\nWebPort=0\r\n"), std::string::npos);
  EXPECT_NE(ini.find("\r\nLogMaxKB=1024\r\n"), std::string::npos);
  for (size_t i = 0; i < expected.size(); ++i) {
    if (i == 24) {
      const std::string& l = lines[i];
      const std::string head = "; sign-up screen (", tail = ":513)";
      EXPECT_TRUE(l.size() > head.size() + tail.size() && l.compare(0, head.size(), head) == 0 &&
                  l.compare(l.size() - tail.size(), tail.size(), tail) == 0)
          << "line 25: " << l;
      continue;
    }
    EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
  }
}

TEST(Lifecycle, NewServerTakesThePortsAtOnce) {
  TServerDir srv;
  ASSERT_TRUE(srv.StartAndWait());
  {
    // A caller who is connected when the server stops leaves the server's
    // side of that connection waiting out its close on the telnet port.
    TTelnetClient c;
    ASSERT_TRUE(c.Connect(srv.TelnetPort()));
    ASSERT_TRUE(ReachNamePrompt(c));
    ASSERT_TRUE(MakeAccount(c, "Again", "again1"));
    // A door that connected but has not sent its handshake yet must not
    // hold the stop up either.
    TTelnetClient rl(false);
    ASSERT_TRUE(rl.Connect(srv.RLoginPort()));
    uint64_t asked = plat::TickCount64();
    ASSERT_TRUE(srv.Stop());
    EXPECT_LT(plat::TickCount64() - asked, 6000u) << srv.Log();
    EXPECT_TRUE(c.WaitClosed(3000));
  }
  uint64_t stopped = plat::TickCount64();
  ASSERT_TRUE(srv.StartAndWait(5000));
  EXPECT_LT(plat::TickCount64() - stopped, 3000u);
  // The start is over once the telnet port answers; the rlogin port's log
  // line may come a moment later.
  EXPECT_TRUE(
      srv.WaitForLog("listening for rlogin on port " + std::to_string(srv.RLoginPort()), 5000))
      << srv.Log();
  std::string log = srv.Log();
  EXPECT_EQ(log.find("unable to listen"), std::string::npos) << log;
  // The new server has the accounts of the old one.
  TTelnetClient c;
  ASSERT_TRUE(c.Connect(srv.TelnetPort()));
  ASSERT_TRUE(ReachNamePrompt(c));
  EXPECT_TRUE(LogIn(c, "Again", "again1"));
}
