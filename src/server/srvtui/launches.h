// The console commands that start programs for the operator in the console's
// own process (which may not be the server's): config (the set-up program on
// a game folder), dos (a DOS prompt in DOSBox-X on a game folder) and
// service. Folders and program paths come from the server's gamedir command,
// so they work the same on a local and an attached console. Each reports
// with lines in the console's log pane.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/service.h"

#include "server/srvtui/adminlink.h"
#include "server/srvtui/consolescreen.h"

// What the service command reaches: the service's state and the elevated
// run of this program, which the server program supplies.
struct TServiceOps {
  std::function<std::string()> State;  // "not installed", "running", ...
  // Runs this program with administrator (root) rights and `args`; messages
  // about a refused elevation go to `say`.
  std::function<void(const std::vector<std::string>& args,
                     const std::function<void(const std::string&)>& say)>
      Elevate;
  plat::TServiceWords Words = plat::kServiceWords;
  // True: the elevated run opens a window of its own and is not waited for.
  // False: it runs in this terminal, with the console's screen suspended.
  bool OpensWindow = plat::kElevationOpensWindow;
  std::string Program;  // this executable, for the command shown to type
};

struct TLaunchContext {
  TAdminLink& Link;
  TConsoleScreen& Screen;
  std::string ServerDir;  // ends in a separator
  bool Attached = false;
  const TServiceOps* Service = nullptr;
};

// `arg` is the text typed after the command word.
void ConfigCommand(TLaunchContext& c, const std::string& arg);
void DosCommand(TLaunchContext& c, const std::string& arg);
void ServiceCommand(TLaunchContext& c, const std::string& arg);
