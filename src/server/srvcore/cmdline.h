// The kelvsrv command line, parsed without side effects so that the entry
// point only dispatches on the result.
#pragma once
#include <string>
#include <vector>

struct TCmdLine {
  // The print-the-usage-and-exit-1 outcome: an argument not understood, or
  // -d / -firewall without a value.
  bool Usage = false;
  // -help, --help, -h or -?: the usage text, exit code 0.
  bool Help = false;
  // -d given: the full path, ending in a path separator. Empty otherwise.
  std::string ServerDir;
  // Empty, or one of -stop -start -install -uninstall -service -readme
  // -check.
  std::string Action;
  bool Pause = false;
  // -firewall with a value: run at once; arguments after it are ignored.
  bool Firewall = false;
  std::string FirewallValue;
};

// `args` excludes the program name.
TCmdLine ParseCmdLine(const std::vector<std::string>& args);

std::vector<std::string> UsageLines();
