// kelvcfg's command line.
#pragma once
#include <string>
#include <vector>

struct TCfgArgs {
  bool usage = false;       // an argument was not understood: print the usage text
  std::string gameDir;      // absolute, ending in a path separator
  bool oldVersion = false;  // -406: the tools for a KELV 4.06 folder
  bool reset = false;       // -reset: a new game without asking
  bool remote = false;      // -remote: run for a caller over the server's relay
};

// Arguments from left to right: "-p <dir>", "-406" or "/406" (any case),
// "-reset" or "/RESET" (any case), and "-remote", which only the server
// gives (not in the usage text: a sysop never types it). Without -p the game folder is the folder
// of `programPath`. Anything else, "-p" last included, asks for the usage text.
TCfgArgs ParseCfgArgs(const std::vector<std::string>& args, const std::string& programPath);

// The four lines of the usage text, each with its line end.
std::string CfgUsageText();

// A line end for text on standard output outside the door kit: the platform's own.
const char* StdLineEnd();
