#include "server/srvtui/launches.h"

#include <vector>

#include "common/text.h"
#include "platform/fs.h"
#include "platform/launch.h"
#include "server/srvtui/dosprompt.h"

namespace {

// Asks the server for a game's folder and programs: the game directory, the
// set-up program and the DOSBox-X program, as fields of its one line. Empty
// when the argument is not one letter or names no game.
std::vector<std::string> LookUpGame(TLaunchContext& c, const std::string& arg) {
  std::string letter = Trim(arg);
  if (letter.size() != 1) return {};
  std::vector<std::string> out;
  c.Link.Command("gamedir " + letter, out);
  if (out.empty() || out[0].find('\t') == std::string::npos) return {};
  return SplitAt(out[0], '\t');
}

std::string WithoutTrailingSep(std::string dir) {
  while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  return dir;
}

}  // namespace

void ConfigCommand(TLaunchContext& c, const std::string& arg) {
  std::vector<std::string> game = LookUpGame(c, arg);
  if (game.size() < 2) {
    c.Screen.AddLine("config <game letter>, e.g. config A (type games for the list)", kWhite);
    return;
  }
  const std::string folder = WithoutTrailingSep(game[0]);
  const std::string& program = game[1];
  const std::string letter = UpperAscii(Trim(arg));
  int exitCode = -1;
  std::string error;
  // Without a window of its own the program takes over this terminal.
  if (!plat::kOperatorRunOpensWindow) c.Screen.Suspend();
  // A close of the console, or a stop of the server in this process, must
  // not wait for the operator to leave the set-up program.
  auto quit = [&c] { return c.Screen.Term().CloseRequested() || c.Link.Stopping(); };
  // The log tells when the set-up program ran, and from which console: what
  // it changed (a reset, players) is the game folder's.
  std::vector<std::string> ignored;
  c.Link.Command("configrun " + letter + " started", ignored);
  bool started = plat::RunForOperator(program, {"-p", folder}, folder, &exitCode, &error, quit);
  if (!plat::kOperatorRunOpensWindow) c.Screen.Resume();
  if (!started) {
    c.Link.Command("configrun " + letter + " did not start: " + error, ignored);
    c.Screen.AddLine("Unable to start " + program + ": " + error, kLightRed);
    return;
  }
  if (!plat::kOperatorRunOpensWindow)
    c.Link.Command(Format("configrun %s ended (exit %d)", letter.c_str(), exitCode), ignored);
  if (plat::kOperatorRunOpensWindow) {
    c.Screen.AddLine("Opened kelvcfg for game " + letter + " in a new window.", kWhite);
  } else if (exitCode == 0) {
    c.Screen.AddLine("Ran kelvcfg for game " + letter + " in this terminal.", kWhite);
  } else {
    c.Screen.AddLine(Format("Ran kelvcfg for game %s in this terminal; it ended with exit code %d.",
                            letter.c_str(), exitCode),
                     kLightRed);
  }
}

void DosCommand(TLaunchContext& c, const std::string& arg) {
  const std::string letterText = UpperAscii(Trim(arg));
  std::vector<std::string> game = LookUpGame(c, arg);
  if (game.empty()) {
    c.Screen.AddLine("dos <game letter>, e.g. dos A (type games for the list)", kWhite);
    return;
  }
  if (game.size() < 3 || !plat::FileExists(game[2])) {
    c.Screen.AddLine("DOSBox-X is not installed (dosbox\\dosbox-x.exe in the server folder).",
                     kLightRed);
    return;
  }
  const char letter = letterText[0];
  const std::string folder = WithoutTrailingSep(game[0]);
  const std::string& dosbox = game[2];
  TDosMount mount = PrepareDosMount(c.ServerDir, letter, folder);
  const std::string conf = folder + plat::kPathSep + "DOSPROMP.CONF";
  std::string error;
  if (!plat::ReplaceFileAtomic(conf, DosPromptConf(letter, mount), &error)) {
    c.Screen.AddLine("Unable to write " + conf + ": " + error, kLightRed);
    return;
  }
  if (!plat::StartDetached(dosbox, {"-conf", conf, "-fastlaunch"}, folder, &error)) {
    c.Screen.AddLine("Unable to start " + dosbox + ": " + error, kLightRed);
    return;
  }
  c.Screen.AddLine("Opened a DOS prompt for game " + letterText + " (DOSBox-X) in a new window.",
                   kWhite);
}

namespace {

void RunElevatedForConsole(TLaunchContext& c, const std::vector<std::string>& args) {
  const TServiceOps& ops = *c.Service;
  std::vector<std::string> refusals;
  auto say = [&refusals](const std::string& line) { refusals.push_back(line); };
  if (ops.OpensWindow) {
    ops.Elevate(args, say);
  } else {
    c.Screen.Suspend();
    ops.Elevate(args, say);
    c.Screen.Resume();
  }
  for (const std::string& line : refusals) c.Screen.AddLine(line, kLightRed);
}

}  // namespace

void ServiceCommand(TLaunchContext& c, const std::string& arg) {
  const std::string what = LowerAscii(Trim(arg));
  if (!c.Service || !c.Service->State) {
    c.Screen.AddLine("The service cannot be reached from this console.", kLightRed);
    return;
  }
  const TServiceOps& ops = *c.Service;
  const plat::TServiceWords& w = ops.Words;
  const std::string state = ops.State();
  const std::string dir = WithoutTrailingSep(c.ServerDir);
  const std::string asks = std::string(w.Asker) + " asks for " + w.Rights + " rights; " +
                           w.ResultShows + ".";
  // Installed, but its manager is not running (a container, WSL): neither
  // install nor remove can work.
  const bool noManager = state.rfind("installed, but", 0) == 0;
  if (what.empty() || what == "status") {
    c.Screen.AddLine(std::string("The ") + w.Kind + " \"KELV Server\" is " + state + ".", kWhite);
    if (noManager) {
      c.Screen.AddLine("Without it, run the server under this computer's own supervisor: "
                       "kelvsrv -d " + dir,
                       kWhite);
      return;
    }
    c.Screen.AddLine(state == "not installed"
                         ? std::string("service install  makes the server a service (it starts "
                                       "with ") + w.StartsWith + ")."
                         : "service remove  removes it (the server then runs in its console "
                           "window).",
                     kWhite);
  } else if (what == "install") {
    if (state == "running") {
      c.Screen.AddLine("The service is already installed and running.", kWhite);
      return;
    }
    if (!c.Attached && !ops.OpensWindow) {
      // The install stops the server of this folder and waits for it, but
      // that server is this process, which waits for the install in this
      // terminal: the operator quits first.
      c.Screen.AddLine("The server in this terminal must stop first: quit this console, then run",
                       kLightCyan);
      c.Screen.AddLine("  sudo " + ops.Program + " -install -d \"" + dir + "\"", kLightCyan);
      return;
    }
    if (!c.Attached)
      c.Screen.AddLine("The server in this window stops (players are saved) and the service takes "
                       "over; open KELV Server (console) again to see it.",
                       kLightCyan);
    c.Screen.AddLine("Installing the service: " + asks, kWhite);
    RunElevatedForConsole(c, {"-install", "-pause", "-d", dir});
  } else if (what == "remove" || what == "uninstall") {
    if (state == "not installed") {
      c.Screen.AddLine("The service is not installed.", kWhite);
      return;
    }
    c.Screen.AddLine("Removing the service: " + asks, kWhite);
    c.Screen.AddLine("The server stops with it; open KELV Server (console) to run it in a window "
                     "again.",
                     kLightCyan);
    RunElevatedForConsole(c, {"-uninstall", "-pause", "-d", dir});
  } else {
    c.Screen.AddLine("service, service install or service remove", kWhite);
  }
}
