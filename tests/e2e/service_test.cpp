// kelvsrv as a service of the system's service manager: refused when no
// manager started it; readiness and stopping told to a stand-in for
// systemd's notification socket; and, where the system's own manager runs
// (Windows, Wine's SCM), installed, started, called and removed for real.
#include <gtest/gtest.h>

#include "e2e/client.h"
#include "e2e/harness.h"
#include "platform/clock.h"
#include "platform/dgram.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/service.h"

using namespace e2e;

namespace {

// Receives datagrams until one contains `text`; everything received goes to
// *all.
bool ReceiveUntil(plat::TDatagramInbox& inbox, const std::string& text, int timeoutMs,
                  std::string* all) {
  for (int waited = 0; waited < timeoutMs; waited += 250) {
    std::string message;
    if (!inbox.Receive(&message, 250)) continue;
    *all += message + "\n";
    if (message.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

TEST(ServiceEntry, RefusedWhenNoManagerStartedIt) {
  TServerDir srv;
  srv.WriteIni();
  TRunResult r = RunToEnd(KelvsrvPath(), {"-service", "-d", srv.Dir()}, 30000);
  ASSERT_TRUE(r.finished) << r.output;
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.output.find(std::string("-service is for ") + plat::kServiceWords.Manager +
                          "; use kelvsrv -install."),
            0u)
      << r.output;
  EXPECT_FALSE(srv.FileExists("kelvsrv.run"));  // no server was started
}

TEST(ServiceEntry, TellsTheManagerWhenItIsReadyAndWhenItStops) {
  TServerDir srv;
  srv.WriteIni();
  plat::TDatagramInbox inbox;
  const std::string socketPath = JoinPath(srv.Dir(), "notify");
  if (!inbox.Bind(socketPath)) GTEST_SKIP() << "no notification socket on this system";
  ASSERT_TRUE(plat::SetEnvVar("NOTIFY_SOCKET", socketPath));
  TOutputCollector service;
  std::string error;
  const bool started = service.Start(KelvsrvPath(), {"-service", "-d", srv.Dir()}, &error);
  plat::SetEnvVar("NOTIFY_SOCKET", "");
  ASSERT_TRUE(started) << error;

  std::string messages;
  ASSERT_TRUE(ReceiveUntil(inbox, "READY=1", 15000, &messages)) << messages << service.Output();
  TTelnetClient caller;
  EXPECT_TRUE(caller.Connect(srv.TelnetPort()));
  EXPECT_TRUE(ReachNamePrompt(caller));

  TRunResult stop = srv.RunStopCommand();
  EXPECT_EQ(stop.exitCode, 0) << stop.output;
  EXPECT_TRUE(ReceiveUntil(inbox, "STOPPING=1", 15000, &messages)) << messages;
  int code = -1;
  ASSERT_TRUE(service.WaitExit(15000, &code));
  EXPECT_EQ(code, 0);
  // A service writes to its log, never to standard output.
  EXPECT_EQ(service.Output(), "");
}

// Needs the system's own service manager and the rights to change it: Wine's
// SCM gives both; a Linux test machine has no running systemd.
TEST(ServiceManager, InstallServesCallersAndUninstallRemovesIt) {
  if (!plat::kElevationOpensWindow) GTEST_SKIP() << "systemd does not run on test machines";
  TServerDir srv;
  srv.WriteIni();
  TRunResult install = RunToEnd(KelvsrvPath(), {"-install", "-d", srv.Dir()}, 60000);
  ASSERT_TRUE(install.finished) << install.output;
  EXPECT_EQ(install.exitCode, 0) << install.output;
  EXPECT_NE(install.output.find("Installed the \"KELV Server\" service (starts with Windows)."),
            std::string::npos)
      << install.output;
  EXPECT_NE(install.output.find("Started it."), std::string::npos) << install.output;

  TTelnetClient caller;
  bool reached = false;
  for (int i = 0; i < 100 && !reached; ++i) {
    reached = caller.Connect(srv.TelnetPort());
    if (!reached) plat::SleepMs(100);
  }
  EXPECT_TRUE(reached) << srv.Log();
  if (reached) {
    EXPECT_TRUE(ReachNamePrompt(caller));
  }
  caller.Close();

  TRunResult uninstall = RunToEnd(KelvsrvPath(), {"-uninstall", "-d", srv.Dir()}, 90000);
  ASSERT_TRUE(uninstall.finished) << uninstall.output;
  EXPECT_EQ(uninstall.exitCode, 0) << uninstall.output;
  EXPECT_NE(uninstall.output.find("Removed the \"KELV Server\" service."), std::string::npos)
      << uninstall.output;
  EXPECT_FALSE(srv.FileExists("kelvsrv.run")) << "the service's server still holds its folder";

  TRunResult again = RunToEnd(KelvsrvPath(), {"-uninstall", "-d", srv.Dir()}, 60000);
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_NE(again.output.find("The service is not installed."), std::string::npos)
      << again.output;
}

// Without a terminal or a desktop the quick-start text goes to standard
// output; the shell's viewer is for people.
TEST(Readme, ShowsQuickStartFromTheServerFolder) {
  if (plat::kPathSep != '/') GTEST_SKIP() << "Windows opens it in the shell's viewer";
  TServerDir srv;
  TRunResult missing = RunToEnd(KelvsrvPath(), {"-readme", "-d", srv.Dir()}, 30000);
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.output.find("Unable to open "), 0u) << missing.output;

  const std::string text = "KELV Server - quick start\nline two\n";
  ASSERT_TRUE(srv.WriteFile("QUICKSTART.TXT", text));
  plat::SetEnvVar("DISPLAY", "");
  plat::SetEnvVar("WAYLAND_DISPLAY", "");
  TRunResult shown = RunToEnd(KelvsrvPath(), {"-readme", "-d", srv.Dir()}, 30000);
  EXPECT_EQ(shown.exitCode, 0);
  EXPECT_EQ(shown.output, text);
}
