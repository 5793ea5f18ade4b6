#include "server/srvcore/cmdline.h"

#include "common/text.h"
#include "platform/fs.h"
#include "platform/service.h"
#include "server/srvutil/settings.h"

namespace {

bool IsAction(const std::string& arg) {
  static const char* const kActions[] = {"-stop",    "-start",  "-install", "-uninstall",
                                         "-service", "-readme", "-check"};
  for (const char* a : kActions)
    if (arg == a) return true;
  return false;
}

bool EndsInSeparator(const std::string& path) {
  return !path.empty() && (path.back() == plat::kPathSep || path.back() == '/');
}

}  // namespace

TCmdLine ParseCmdLine(const std::vector<std::string>& args) {
  TCmdLine cmd;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = LowerAscii(args[i]);
    if (!arg.empty() && arg[0] == '/') arg[0] = '-';
    bool hasValue = i + 1 < args.size();
    if (arg == "-d" && hasValue) {
      // The value keeps its case and its leading '/' (an absolute POSIX path).
      std::string dir = plat::FullPath(args[++i]);
      if (!EndsInSeparator(dir)) dir += plat::kPathSep;
      cmd.ServerDir = dir;
    } else if (IsAction(arg)) {
      cmd.Action = arg;
    } else if (arg == "-pause") {
      cmd.Pause = true;
    } else if (arg == "-firewall" && hasValue) {
      cmd.Firewall = true;
      cmd.FirewallValue = LowerAscii(args[i + 1]);
      return cmd;
    } else {
      cmd.Usage = true;
      return cmd;
    }
  }
  return cmd;
}

std::vector<std::string> UsageLines() {
  // "Windows service" where the service is one, else this system's kind.
  const char* kind = plat::kServiceWords.Kind;
  return {
      std::string("KELV Server ") + kServerVersion,
      "usage: kelvsrv [-d server directory] [-install | -uninstall | -start | -stop]",
      "  (none)      run the server with its console, or open the console of the",
      "              server already running (such as the Windows service)",
      std::string("  -install    install the ") + kind + " \"KELV Server\" and start it",
      std::string("  -uninstall  stop and remove the ") + kind,
      std::string("  -start      start the ") + kind,
      "  -stop       stop the running server and wait for it to save its players",
      "  -pause      wait for Enter before closing (for Start menu shortcuts)",
      "  -check      read kelvsrv.ini, print every warning and exit 1 when there is one",
  };
}
