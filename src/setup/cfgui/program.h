// kelvcfg from its command line to its exit code.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "setup/kelvrec/gamefolder.h"

// Parses the arguments, loads (or creates) kelv.ini, then resets the game
// without asking, or starts the door kit and runs the menus. Returns the exit
// code: 0 after Quit and after a reset run, 1 after the usage text or when
// kelv.ini cannot be written.
//
// The screens of the modules above this one come from the program: the LADY
// events screen (main menu key E) and the KELV 4.06 tools (-406). A missing
// one shows a note instead.
struct TCfgScreens {
  std::function<void(TGameFolder&)> events;
  std::function<void(TGameFolder&)> oldTools;
};
int RunKelvcfg(const std::vector<std::string>& args, const std::string& programPath,
               const TCfgScreens& screens = TCfgScreens());
