/*
 * Turns kelvcfg's arguments into a TCfgArgs and builds its usage text. Either way the game folder
 * comes out absolute and ending in a separator, so callers can append file names to it directly.
 */
#include "setup/cfgui/cfgargs.h"

#include "common/text.h"
#include "platform/fs.h"

namespace {

std::string WithTrailingSep(std::string dir) {
  if (dir.empty() || (dir.back() != '/' && dir.back() != '\\')) dir += plat::kPathSep;
  return dir;
}

std::string FolderOf(const std::string& path) {
  size_t sep = path.find_last_of("/\\");
  // A program path with no folder part means the current folder.
  return sep == std::string::npos ? plat::FullPath(".") : path.substr(0, sep + 1);
}

}  // namespace

TCfgArgs ParseCfgArgs(const std::vector<std::string>& args, const std::string& programPath) {
  TCfgArgs a;
  bool haveDir = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-p" && i + 1 < args.size()) {
      a.gameDir = WithTrailingSep(plat::FullPath(args[++i]));
      haveDir = true;
    } else if (arg == "-406" || UpperAscii(arg) == "/406") {
      a.oldVersion = true;
    } else if (arg == "-reset" || UpperAscii(arg) == "/RESET") {
      a.reset = true;
    } else if (arg == "-remote") {
      a.remote = true;
    } else {
      // The first argument not understood stops parsing at once; flags set before it stay set, but
      // the usage flag tells the caller to print the usage text.
      a.usage = true;
      return a;
    }
  }
  if (!haveDir) a.gameDir = WithTrailingSep(FolderOf(programPath));
  return a;
}

// A backslash separator marks a Windows build, which gets CR LF; other builds get LF.
const char* StdLineEnd() { return plat::kPathSep == '\\' ? "\r\n" : "\n"; }

std::string CfgUsageText() {
  const char* lines[] = {
      "usage: kelvcfg [-p gamedir] [-406] [-reset]",
      "  -406    KELV 4.06 tools for a KELV 4.06 directory: its PLAYER.DAT player",
      "          editor",
      "  -reset  start a new game (players, mail, news deleted) without asking",
  };
  std::string text;
  for (const char* line : lines) text += std::string(line) + StdLineEnd();
  return text;
}
