// The console commands that start programs for the operator in the console's
// own process (which may not be the server's): config (the set-up program on
// a game folder), dos (a DOS prompt in DOSBox-X on a game folder) and
// service. Folders and program paths come from the server's gamedir command,
// so they work the same on a local and an attached console. Each reports
// with lines in the console's log pane.
#pragma once
#include <string>

#include "server/srvtui/adminlink.h"
#include "server/srvtui/consolescreen.h"

struct TLaunchContext {
  TAdminLink& Link;
  TConsoleScreen& Screen;
  std::string ServerDir;  // ends in a separator
  bool Attached = false;
};

// `arg` is the text typed after the command word.
void ConfigCommand(TLaunchContext& c, const std::string& arg);
void DosCommand(TLaunchContext& c, const std::string& arg);
void ServiceCommand(TLaunchContext& c, const std::string& arg);
