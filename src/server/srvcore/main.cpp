// kelvsrv's entry: finds the server folder, parses the command line and runs
// one action; the exit code is that action's result.
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "common/thread.h"
#include "platform/console.h"
#include "platform/fs.h"
#include "platform/net.h"
#include "server/srvcore/cmdline.h"
#include "server/srvcore/lifecycle.h"
#include "server/srvtui/remotelink.h"
#include "server/srvutil/log.h"
#include "server/srvutil/settings.h"

namespace {

void Say(const std::string& line) { std::cout << line << std::endl; }

std::string ExecutableDir() {
  std::string path = plat::ExecutablePath();
  size_t cut = path.find_last_of(std::string("/") + plat::kPathSep);
  if (cut == std::string::npos) {
    std::string here = plat::FullPath(".");
    if (here.empty() || here.back() != plat::kPathSep) here += plat::kPathSep;
    return here;
  }
  return path.substr(0, cut + 1);
}

void EnterPause(bool console) {
  if (!console) return;
  Say("Press Enter.");
  std::string line;
  std::getline(std::cin, line);
}

// Signalled once the server has stopped, so that a close or shutdown of the
// session gives the server time to save its players. Never freed: the
// control handler's thread may still wait on it while the process exits.
TEvent& HandlerDone() {
  static TEvent* event = new TEvent();
  return *event;
}

int RunServer() {
  const bool console = plat::StdIsConsole();
  if (IsServerRunning(ServerDir)) {
    std::string reason;
    std::unique_ptr<TRemoteLink> link = TRemoteLink::Connect(ServerDir, &reason);
    if (!link) {
      Say("KELV Server is running in " + ServerDir + ", but the console can't attach: " +
          reason + ".");
      EnterPause(console);
      return 1;
    }
    // The attached console screen comes later; until then a second server
    // in the same folder only says where the first one runs.
    Say("KELV Server is already running in " + ServerDir + ".");
    return 1;
  }
  // The console screen is not part of this build: the log goes to standard
  // output whether or not it is a terminal.
  const bool echo = true;
  SetConsoleEcho(echo);
  // Installed before any thread exists, so that every thread the server
  // starts leaves close and shutdown to the handler.
  plat::InstallServerControlHandler([] {
    SignalStop();
    HandlerDone().Wait(4500);
  });
  if (!StartServer()) {
    // Shows why the start failed. With the echo on, every line is on
    // standard output already.
    int64_t next = 0;
    if (!echo)
      for (const std::string& line : LogSince(0, &next)) Say(line);
    EnterPause(console);
    HandlerDone().Set();
    return 1;
  }
  while (!StopEvent().Wait(1000)) {
  }
  if (console) Say("Stopping KELV Server: players are being saved...");
  StopServer();
  HandlerDone().Set();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  plat::NetStartup();
  plat::IgnoreBrokenPipe();

  TCmdLine cmd = ParseCmdLine(std::vector<std::string>(argv + 1, argv + argc));
  if (cmd.Usage) {
    for (const std::string& line : UsageLines()) Say(line);
    return 1;
  }
  ServerDir = cmd.ServerDir.empty() ? ExecutableDir() : cmd.ServerDir;

  if (cmd.Firewall) {
    Say("kelvsrv: -firewall is not available in this build yet.");
    return 1;
  }
  if (cmd.Action == "-stop") return StopRequest(false);
  if (!cmd.Action.empty()) {
    Say("kelvsrv: " + cmd.Action + " is not available in this build yet.");
    return 1;
  }
  return RunServer();
}
