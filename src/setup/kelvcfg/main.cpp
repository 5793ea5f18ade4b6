// kelvcfg: the set-up program for one game folder.
#include <string>
#include <vector>

#include "platform/fs.h"
#include "setup/cfgev/evscreen.h"
#include "setup/cfgui/program.h"
#include "setup/oldtools/oldscreens.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Hands the set-up program the events and old-tools screens as callbacks, then runs it with the
  // arguments after the program name and the executable's path.
  TCfgScreens screens;
  screens.events = [](TGameFolder& game) { LadyEventsScreen(game); };
  screens.oldTools = [](TGameFolder& game) { OldToolsScreen(game); };
  return RunKelvcfg(args, plat::ExecutablePath(), screens);
}
