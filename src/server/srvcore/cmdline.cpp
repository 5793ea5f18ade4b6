/*
 * Turns the kelvsrv argument list into a TCmdLine and builds the usage text. ParseCmdLine walks
 * the arguments once, lower-casing each and reading a leading '/' as '-', and stops early on help,
 * on -firewall with a value, or on anything it does not know. UsageLines names the service by the
 * platform's service kind and ends with the default-folder note for Windows or other systems.
 */
#include "server/srvcore/cmdline.h"

#include "common/text.h"
#include "platform/fs.h"
#include "platform/service.h"
#include "platform/sysnames.h"
#include "server/srvutil/settings.h"

namespace {

// Compared against the already lower-cased argument, so "-STOP" and "/Stop" both match.
bool IsAction(const std::string& arg) {
  static const char* const kActions[] = {"-stop",    "-start",  "-install", "-uninstall",
                                         "-service", "-readme", "-check"};
  for (const char* a : kActions)
    if (arg == a) return true;
  return false;
}

// Both the platform separator and '/' count, so a path already ending in either is not given a
// second one.
bool EndsInSeparator(const std::string& path) {
  return !path.empty() && (path.back() == plat::kPathSep || path.back() == '/');
}

}  // namespace

TCmdLine ParseCmdLine(const std::vector<std::string>& args) {
  TCmdLine cmd;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = LowerAscii(args[i]);
    if (!arg.empty() && arg[0] == '/') arg[0] = '-';
    // A trailing "-d" or "-firewall" with nothing after it fails this check and falls through to
    // Usage.
    bool hasValue = i + 1 < args.size();
    if (arg == "-help" || arg == "--help" || arg == "-h" || arg == "-?") {
      cmd.Help = true;
      return cmd;
    }
    if (arg == "-d" && hasValue) {
      // The value keeps its case and its leading '/' (an absolute POSIX path).
      std::string dir = plat::FullPath(args[++i]);
      if (!EndsInSeparator(dir)) dir += plat::kPathSep;
      cmd.ServerDir = dir;
    } else if (IsAction(arg)) {
      // A later action replaces an earlier one: "-start -stop" leaves Action as "-stop".
      cmd.Action = arg;
    } else if (arg == "-pause") {
      cmd.Pause = true;
    } else if (arg == "-firewall" && hasValue) {
      cmd.Firewall = true;
      // Lower-cased here but not checked against add or remove.
      cmd.FirewallValue = LowerAscii(args[i + 1]);
      return cmd;
    } else {
      // Parsing stops at the first unknown argument; fields set by earlier arguments stay filled.
      cmd.Usage = true;
      return cmd;
    }
  }
  return cmd;
}

std::vector<std::string> UsageLines() {
  // "Windows service" where the service is one, else this system's kind.
  const char* kind = plat::kServiceWords.Kind;
  std::vector<std::string> lines = {
      std::string("KELV Server ") + kServerVersion,
      "usage: kelvsrv [-d server directory] [-install | -uninstall | -start | -stop]",
      "  (none)      run the server with its console, or open the console of the",
      "              server already running (such as the Windows service)",
      std::string("  -install    install the ") + kind + " \"KELV Server\" and start it",
      std::string("  -uninstall  stop and remove the ") + kind,
      std::string("  -start      start the ") + kind,
      "  -stop       stop the running server and wait for it to save its players",
      "  -pause      wait for Enter before closing (for Start menu shortcuts)",
      "  -check      read kelvsrv.ini, print every warning; exit 1 when there is one",
      "  -readme     open QUICKSTART.TXT, the sysop's guide",
      "  -firewall add | remove",
      "              let callers through the firewall to the server's ports, or stop",
      "  -d folder   the server folder: kelvsrv.ini, the accounts, the games",
  };
  // Where a server runs without -d (see DefaultServerDir).
  if (plat::WindowsBuild()) {
    // Both default-folder notes are indented to sit under the -d line above.
    lines.push_back("              (default: the folder of kelvsrv.exe)");
  } else {
    lines.push_back("              (default: kelvsrv's own folder, or when that is a system");
    lines.push_back("              folder /var/lib/kelvsrv, else ~/.local/share/kelvsrv)");
  }
  lines.push_back("  -help       show this text");
  return lines;
}
