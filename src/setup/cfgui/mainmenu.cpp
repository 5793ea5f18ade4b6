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

std::vector<TMenuItem> MenuItems(const std::function<void()>& events) {
  return {
      {"1", "Game options (kelv.ini)", [] { GameOptionsScreen(); }},
      {"2", "Tournament settings", [] { TournamentScreen(); }},
      {"3", "Player editor", [] { PlayerEditor(); }},
      {"4", "Edit weapons, armour, masters, monsters, dragon", [] { EditGameTables(); }},
      {"5", "Game status", [] { ShowGameStatus(); }},
      {"O", "Other Places (DOS IGMs, 3RDPARTY.DAT)", [] { OtherPlacesScreen(); }},
      {"E", "LADY events (install forest, Inn, bank scripts)", events},
      {"N", "Node set-up: drop file type, COM port (NODE<n>.DAT)", [] { NodeSetup(); }},
      {"6", "View today's log", [] { ViewLog("lognow.kld"); }},
      {"7", "View yesterday's log", [] { ViewLog("logold.kld"); }},
      {"8", "Install help", [] { ShowInstallHelp(); }},
      {"R", "Reset the game (new game)", [] { ResetGame(true); }},
      {"Q", "Quit", nullptr},
  };
}

std::string FolderOf(const std::string& path) {
  size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}

}  // namespace

void MainMenu(const std::function<void()>& events) {
  const std::vector<TMenuItem> items = MenuItems(events);
  for (;;) {
    Title("Main Menu");
    // The folder of the player file, so that the effect of GamePrefix shows.
    SayLn("  Game directory: " + FolderOf(GameFilePath("player.bin")), kColDim);
    SayLn();
    for (const TMenuItem& item : items) MenuRow(item.key, item.text);
    SayLn();
    Say("  Choice: ", kColNormal);
    std::string key = ReadKey();
    SayLn(KeyEcho(key));
    if (key == "Q" || key == "\033") return;
    for (const TMenuItem& item : items) {
      if (key == item.key && item.action) item.action();
    }
  }
}
