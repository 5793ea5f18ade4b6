// Game visits and the sysop's set-up runs: the closed and busy checks, the
// node choice, and the slot's state for as long as the visit lasts.
#include "server/srvconn/menu.h"
#include "server/srvconn/session.h"
#include "server/srvconn/slots.h"
#include "server/srvutil/settings.h"

namespace {

// Puts the slot back at the menu however the visit ends, so its node is free
// again even when an error ends the session.
class TBackToMenu {
 public:
  explicit TBackToMenu(int slot) : slot_(slot) {}
  ~TBackToMenu() { SetSlotState(slot_, "menu", ' ', 0); }
  TBackToMenu(const TBackToMenu&) = delete;
  TBackToMenu& operator=(const TBackToMenu&) = delete;

 private:
  int slot_;
};

bool ValidGame(int gameIndex) {
  return gameIndex >= 0 && gameIndex < static_cast<int>(Cfg.Games.size());
}

}  // namespace

void GameVisit(TConnThread& s, int gameIndex) {
  if (!ValidGame(gameIndex)) return;
  const TGameCfg game = Cfg.Games[gameIndex];
  if (!game.Enabled) {
    s.Term().SendLine(s.Colour("1;31") + "  That game is closed." + s.Colour("0"));
    s.PressAnyKey();
    return;
  }
  if (ChooseNode(s.Slot(), game) == 0) {
    s.Term().SendLine(s.Colour("1;31") + "  All of that game's nodes are busy.  Try again soon." +
                      s.Colour("0"));
    s.PressAnyKey();
    return;
  }
  TBackToMenu atEnd(s.Slot());
}

void SysopSetup(TConnThread& s, int gameIndex) {
  if (!ValidGame(gameIndex)) return;
  const TGameCfg game = Cfg.Games[gameIndex];
  SetSlotState(s.Slot(), std::string("kelvcfg ") + game.Letter, ' ', 0);
  TBackToMenu atEnd(s.Slot());
}
