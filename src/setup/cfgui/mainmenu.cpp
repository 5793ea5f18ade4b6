/*
 * Builds the main menu's rows once, each a key, a label and an action bound to the game folder. It
 * then loops: it draws the rows, reads one key, runs the action of any row with that key, and
 * redraws. Q and Escape leave the loop, and the Q row has no action, so it is only drawn.
 */
#include "setup/cfgui/mainmenu.h"

#include <functional>
#include <string>
#include <vector>

#include "setup/cfgui/gamestatus.h"
#include "setup/cfgui/installhelp.h"
#include "setup/cfgui/logview.h"
#include "setup/cfgui/nodes.h"
#include "setup/cfgui/options.h"
#include "setup/cfgui/otherplaces.h"
#include "setup/cfgui/players.h"
#include "setup/cfgui/reset.h"
#include "setup/cfgkit/screens.h"
#include "setup/cfgui/tablesmenu.h"
#include "setup/cfgui/tournament.h"
#include "setup/kelvrec/gamefiles.h"

namespace {

struct TMenuItem {
  const char* key;
  const char* text;
  std::function<void()> action;  // empty: the row's screen is not there yet
};

std::vector<TMenuItem> MenuItems(TGameFolder& game,
                                 const std::function<void(TGameFolder&)>& events) {
  // The callback is copied into the lambda, so the row does not depend on the caller's function
  // object; an empty callback leaves the action empty and the E row does nothing.
  std::function<void()> eventsAction;
  if (events) eventsAction = [&game, events] { events(game); };
  return {
      {"1", "Game options (kelv.ini)", [&game] { GameOptionsScreen(game); }},
      {"2", "Tournament settings", [&game] { TournamentScreen(game); }},
      {"3", "Player editor", [&game] { PlayerEditor(game); }},
      {"4", "Edit weapons, armour, masters, monsters, dragon", [&game] { EditGameTables(game); }},
      {"5", "Game status", [&game] { ShowGameStatus(game); }},
      {"O", "Other Places (DOS IGMs, 3RDPARTY.DAT)", [&game] { OtherPlacesScreen(game); }},
      {"E", "LADY events (install forest, Inn, bank scripts)", eventsAction},
      {"N", "Node set-up: drop file type, COM port (NODE<n>.DAT)", [&game] { NodeSetup(game); }},
      {"6", "View today's log", [&game] { ViewLog(game, "lognow.kld"); }},
      {"7", "View yesterday's log", [&game] { ViewLog(game, "logold.kld"); }},
      {"8", "Install help", [&game] { ShowInstallHelp(game); }},
      {"R", "Reset the game (new game)", [&game] { ResetGame(game, true); }},
      {"Q", "Quit", nullptr},
  };
}

// Keeps the trailing separator; a path without any separator gives an empty string.
std::string FolderOf(const std::string& path) {
  size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}

}  // namespace

void MainMenu(TGameFolder& game, const std::function<void(TGameFolder&)>& events) {
  const std::vector<TMenuItem> items = MenuItems(game, events);
  for (;;) {
    Title("Main Menu");
    // The folder of the player file, so that the effect of GamePrefix shows.
    SayLn("  Game directory: " + FolderOf(GameFilePath(game, "player.bin")), kColDim);
    SayLn();
    for (const TMenuItem& item : items) MenuRow(item.key, item.text);
    SayLn();
    Say("  Choice: ", kColNormal);
    std::string key = ReadKey();
    SayLn(KeyEcho(key));
    // The escape byte leaves as well, just as Q does.
    if (key == "Q" || key == "\033") return;
    for (const TMenuItem& item : items) {
      // A key that belongs to no row runs nothing and simply redraws the menu.
      if (key == item.key && item.action) item.action();
    }
  }
}
