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
  bool started = plat::RunForOperator(program, {"-p", folder}, folder, &exitCode, &error, quit);
  if (!plat::kOperatorRunOpensWindow) c.Screen.Resume();
  if (!started) {
    c.Screen.AddLine("Unable to start " + program + ": " + error, kLightRed);
    return;
  }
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

void ServiceCommand(TLaunchContext& c, const std::string& arg) {
  c.Screen.AddLine("The service command is not available in this build yet.", kLightRed);
}
