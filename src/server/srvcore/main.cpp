// kelvsrv's entry: finds the server folder, parses the command line and runs
// one action; the exit code is that action's result.
#include <cstdint>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/text.h"
#include "common/thread.h"
#include "platform/conscreen.h"
#include "platform/console.h"
#include "platform/fs.h"
#include "platform/net.h"
#include "platform/service.h"
#include "server/srvconn/slots.h"
#include "server/srvcore/adminport.h"
#include "server/srvcore/cmdline.h"
#include "server/srvcore/commands.h"
#include "server/srvcore/lifecycle.h"
#include "server/srvcore/service.h"
#include "server/srvcore/startadvice.h"
#include "server/srvtui/console.h"
#include "server/srvtui/locallink.h"
#include "server/srvtui/remotelink.h"
#include "server/srvutil/inifile.h"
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

// The console screen, while one runs: the control handler's thread asks it
// to close. Set and cleared by the main thread around the console's run,
// under the lock, so the handler never reaches a screen being destroyed.
std::mutex gScreenLock;
plat::TConScreen* gScreen = nullptr;

void SetConsoleScreen(plat::TConScreen* screen) {
  std::lock_guard<std::mutex> hold(gScreenLock);
  gScreen = screen;
}

void CloseConsoleScreen() {
  std::lock_guard<std::mutex> hold(gScreenLock);
  if (gScreen) gScreen->RequestClose();
}

TConsoleEnv ConsoleEnv() {
  TConsoleEnv env;
  env.ServerDir = ServerDir;
  env.ServerRunning = [] { return IsServerRunning(ServerDir); };
  env.Connect = [](std::unique_ptr<TAdminLink>* made) {
    std::unique_ptr<TRemoteLink> link;
    TResult connected = TRemoteLink::Connect(ServerDir, &link);
    *made = std::move(link);
    return connected;
  };
  env.SignalStop = [] { SignalStop(); };
  env.Service.State = [] {
    TServiceEnv service = SystemServiceEnv();
    return ServiceStateText(service);
  };
  env.Service.Elevate = [](const std::vector<std::string>& args,
                           const std::function<void(const std::string&)>& say) {
    TServiceEnv service = SystemServiceEnv();
    service.Say = say;
    RunElevatedReported(service, args, !plat::kElevationOpensWindow);
  };
  env.Service.Program = plat::ExecutablePath();
  return env;
}

// The console of a server that runs in another process. It closes on quit,
// and on a close or shutdown of the session; the server keeps running.
int RunAttachedConsole(std::unique_ptr<TRemoteLink> remote) {
  static TEvent* closed = new TEvent();  // outlives a handler still waiting
  plat::InstallServerControlHandler([] {
    CloseConsoleScreen();
    closed->Wait(4500);
  });
  std::unique_ptr<plat::TConScreen> screen = plat::OpenConScreen();
  if (!screen) {
    Say("KELV Server is already running in " + ServerDir + ".");
    return 1;
  }
  SetConsoleScreen(screen.get());
  std::unique_ptr<TAdminLink> link = std::move(remote);
  RunConsole(*screen, link, true, ConsoleEnv());
  SetConsoleScreen(nullptr);
  screen.reset();
  link.reset();
  closed->Set();
  return 0;
}

int RunServer() {
  const bool console = plat::StdIsConsole();
  if (IsServerRunning(ServerDir)) {
    std::unique_ptr<TRemoteLink> link;
    const TResult connected = TRemoteLink::Connect(ServerDir, &link);
    if (!connected.ok()) {
      Say("KELV Server is running in " + ServerDir +
          ", but the console can't attach: " + connected.message + ".");
      EnterPause(console);
      return 1;
    }
    if (!console) {
      Say("KELV Server is already running in " + ServerDir + ".");
      return 1;
    }
    return RunAttachedConsole(std::move(link));
  }
  // A folder of someone else's would fail the start later with a less
  // helpful word (or none): say whose it is and how to mend it.
  const TSysFacts sys = SystemFacts();
  if (!ServerDirNote.empty() && !plat::DirExists(ServerDir)) plat::CreateDirs(ServerDir);
  const std::string problem = FolderAccessProblem(sys, ServerDir);
  if (!problem.empty()) {
    Say(problem);
    EnterPause(console);
    return 1;
  }
  // Installed before any thread exists, so that every thread the server
  // starts leaves close and shutdown to the handler.
  plat::InstallServerControlHandler([] {
    SignalStop();
    CloseConsoleScreen();
    HandlerDone().Wait(4500);
  });
  // The screen is taken before the start so that the log's echo knows
  // whether anyone reads standard output as a plain stream. A console that
  // cannot show the screen runs the server as without one.
  std::unique_ptr<plat::TConScreen> screen = console ? plat::OpenConScreen() : nullptr;
  const bool echo = !screen;
  SetConsoleEcho(echo);
  if (!StartServer()) {
    // Shows why the start failed. With the echo on, every line is on
    // standard output already.
    screen.reset();
    int64_t next = 0;
    if (!echo)
      for (const std::string& line : LogSince(0, &next)) Say(line);
    EnterPause(console);
    HandlerDone().Set();
    return 1;
  }
  const std::string rootWarning = RootWarning(sys, ServerDir);
  if (!rootWarning.empty()) Log(rootWarning);
  if (screen) {
    SetConsoleScreen(screen.get());
    TLocalServer local;
    local.StatusBlock = StatusBlock;
    local.RunCommand = ExecuteCommand;
    local.StopSignalled = [] { return StopEvent().IsSet(); };
    std::unique_ptr<TAdminLink> link = std::make_unique<TLocalLink>(std::move(local));
    RunConsole(*screen, link, false, ConsoleEnv());
    SetConsoleScreen(nullptr);
    screen.reset();
    // A console that lost its terminal without a stop leaves a server that
    // still runs: its log goes to standard output again.
    if (!StopEvent().IsSet()) SetConsoleEcho(true);
  }
  while (!StopEvent().Wait(1000)) {
  }
  if (console) Say("Stopping KELV Server: players are being saved...");
  StopServer();
  HandlerDone().Set();
  return 0;
}

// The quick-start text of the server folder; a packaged or installed server
// keeps it with the programs or their documentation instead.
int OpenQuickStart() {
  const std::string name = "QUICKSTART.TXT";
  const std::string exeDir = ExecutableDir();
  std::string path = ServerDir + name;
  for (const std::string& other :
       {exeDir + name, exeDir + ".." + plat::kPathSep + "share" + plat::kPathSep + "doc" +
                           plat::kPathSep + "kelvsrv" + plat::kPathSep + name}) {
    if (plat::FileExists(path)) break;
    if (plat::FileExists(other)) path = other;
  }
  std::string error;
  if (plat::OpenDocument(path, &error)) return 0;
  Say("Unable to open " + path + ": " + error);
  return 1;
}

// The firewall rule follows the ports of the settings file where the system's
// firewall works by port; without readable settings, the default ports.
// Nothing is written: a rule made before the first start (as root, from the
// package's folder of programs) must leave no settings file behind.
int FirewallAction(const std::string& value) {
  std::vector<int> ports;
  SetConsoleEcho(false);
  std::string content;
  TServerCfg cfg;
  if (plat::ReadWholeFile(SettingsPath(), &content) &&
      ReadSettings(TIniFile(content), &cfg, nullptr).ok()) {
    if (cfg.TelnetEnabled) ports.push_back(cfg.TelnetPort);
    if (cfg.RLoginEnabled) ports.push_back(cfg.RLoginPort);
    if (cfg.WebEnabled) ports.push_back(cfg.WebPort);
    if (cfg.SSHEnabled) ports.push_back(cfg.SSHPort);
  } else {
    ports = {23, 513};
  }
  return plat::SetFirewallRule(value == "add", plat::ExecutablePath(), ports, Say);
}

// kelvsrv -check: the settings as a start would read them, without starting.
int CheckOnly() {
  if (!ServerDirNote.empty()) Say("server folder " + ServerDir + " (" + ServerDirNote + ")");
  std::vector<std::string> lines;
  int rc = CheckSettings(lines);
  for (const std::string& line : lines) Say(line);
  if (rc == 0) Say("kelvsrv.ini: no warnings");
  return rc;
}

void ThreadError(const std::string& text) { Log(text); }

int Dispatch(const TCmdLine& cmd) {
  if (cmd.Firewall) return FirewallAction(cmd.FirewallValue);
  if (cmd.Action == "-stop") return StopRequest(false);
  if (cmd.Action == "-check") return CheckOnly();
  if (cmd.Action == "-service") return RunAsService();
  if (cmd.Action == "-readme") return OpenQuickStart();
  if (!cmd.Action.empty()) {
    TServiceEnv env = SystemServiceEnv();
    env.Console = plat::StdIsConsole();
    return ServiceAction(env, cmd.Action, cmd.Pause);
  }
  return RunServer();
}

}  // namespace

int main(int argc, char** argv) {
  plat::NetStartup();
  plat::IgnoreBrokenPipe();

  TCmdLine cmd = ParseCmdLine(std::vector<std::string>(argv + 1, argv + argc));
  if (cmd.Usage || cmd.Help) {
    for (const std::string& line : UsageLines()) Say(line);
    return cmd.Help ? 0 : 1;
  }
  ServerDir = cmd.ServerDir.empty() ? DefaultServerDir(SystemFacts(), ExecutableDir(), &ServerDirNote)
                                    : cmd.ServerDir;

  SetThreadErrorReporter(&ThreadError);
  try {
    return Dispatch(cmd);
  } catch (const std::exception& e) {
    Log(std::string("kelvsrv stopped on an unexpected error: ") + e.what());
    FlushLog();
    return 1;
  }
}
