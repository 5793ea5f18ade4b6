/*
 * Runs the set-up program in two stages. Before the door kit starts, kelv.ini is loaded (and
 * written when missing) unless oldVersion is set, and a reset run is done. Any failure in this
 * stage is printed as a plain line. Then the kit starts and the chosen screens run. Afterwards the
 * program restores the colour, clears the screen, closes the game files and ends the kit, in that
 * order, whatever happened before. The first error message collected decides the exit code.
 */
#include "setup/cfgui/program.h"

#include <exception>

#include "platform/console.h"
#include "platform/fs.h"
#include "setup/cfgui/cfgargs.h"
#include "setup/cfgkit/dataguard.h"
#include "setup/cfgui/mainmenu.h"
#include "setup/cfgui/reset.h"
#include "setup/cfgkit/screens.h"
#include "setup/doorkit/door.h"
#include "setup/kelvrec/fileerror.h"
#include "setup/kelvrec/gamefiles.h"
#include "setup/kelvrec/settings.h"

namespace {

void PrintLine(const std::string& text) {
  // Output goes straight to standard output without the door kit, so the platform's own line end
  // is used here.
  std::string line = text + StdLineEnd();
  plat::WriteStdout(line.data(), line.size());
}

void MissingOldTools() {
  Title("KELV 4.06 tools");
  SayLn("  The KELV 4.06 player tools are not part of this version yet.", kColDim);
  Pause();
}

}  // namespace

int RunKelvcfg(const std::vector<std::string>& args, const std::string& programPath,
               const TCfgScreens& screens) {
  TCfgArgs a = ParseCfgArgs(args, programPath);
  if (a.usage) {
    std::string usage = CfgUsageText();
    plat::WriteStdout(usage.data(), usage.size());
    return 1;
  }
  TGameFolder game(a.gameDir);
  game.relayed = a.remote;
  try {
    if (!a.oldVersion) {
      std::string ini = SettingsPath(game.dir);
      LoadGameSettings(ini, game.settings);
      // The settings are written only when kelv.ini did not exist, so an existing file is never
      // rewritten at start-up.
      if (!plat::FileExists(ini)) SaveGameSettings(ini, game.settings);
    }
    if (a.reset && !a.oldVersion) {
      // ask is false because the kit is not running yet, so the result goes to standard output.
      ResetGame(game, false);
      CloseGameFiles(game);
      return 0;
    }
  } catch (const std::exception& e) {
    // Before the door kit runs, a failure is a line on standard output.
    PrintLine(e.what());
    return 1;
  }

  DoorInit();
  // A hang-up ends the program quietly; any other error ends it with its
  // message, after the screen is given back, and exit code 1.
  std::string failure;
  try {
    if (a.oldVersion) {
      if (screens.oldTools)
        screens.oldTools(game);
      else
        MissingOldTools();
    } else {
      MainMenu(game, screens.events);
    }
  } catch (const EHangup&) {
  } catch (const std::exception& e) {
    failure = e.what();
    if (failure.empty()) failure = "unknown error";
  }
  try {
    // This step has its own try block, so a user who is already gone cannot stop the game files
    // from being closed.
    SetColour(kColNormal);
    ClearScreen();
  } catch (const std::exception&) {
  }
  try {
    CloseGameFiles(game);
  } catch (const std::exception& e) {
    // A close failure is kept only when the menus ended without an error, so the first error is
    // the one that gets printed.
    if (failure.empty()) failure = e.what();
  }
  DoorDone();
  if (!failure.empty()) {
    PrintLine("kelvcfg: " + failure);
    return 1;
  }
  return 0;
}
