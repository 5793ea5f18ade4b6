// Game visits and the sysop's set-up runs: the closed and busy checks, the
// node choice, the game folder and drop file, the program run through the
// relay, and the slot's state for as long as the visit lasts.
#include <stdexcept>
#include <string>
#include <vector>

#include "server/srvconn/dropfile.h"
#include "server/srvconn/gamedir.h"
#include "server/srvconn/menu.h"
#include "server/srvconn/relay.h"
#include "server/srvconn/session.h"
#include "server/srvconn/slots.h"
#include "server/srvutil/log.h"
#include "server/srvutil/settings.h"
#include "server/srvutil/users.h"

namespace {

// A visit that cannot prepare the game's files ends the session: the
// session's error handling logs it.
class EGameFiles : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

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

void FillOrFail(TConnThread& s, const TGameCfg& game) {
  if (!FillGameDir(s.Cfg().Template, game))
    throw EGameFiles("unable to fill the game folder " + game.Dir);
}

}  // namespace

void GameVisit(TConnThread& s, const TGameCfg& game) {
  // Whether the game is open is decided with the node, in one hold of the
  // slot lock: a reset that closes the game cannot slip in between.
  const int node = ChooseNode(s.Slot(), game);
  if (node == kGameClosed) {
    s.Term().SendLine(s.Colour("1;31") + "  That game is closed." + s.Colour("0"));
    s.PressAnyKey();
    return;
  }
  if (node == 0) {
    s.Term().SendLine(s.Colour("1;31") + "  All of that game's nodes are busy.  Try again soon." +
                      s.Colour("0"));
    s.PressAnyKey();
    return;
  }
  TBackToMenu atEnd(s.Slot());
  FillOrFail(s, game);

  TDropInfo drop;
  drop.BBSName = s.Cfg().Name;
  drop.UserId = s.User().Id;
  drop.UserName = s.User().Name;
  drop.Sysop = IsSysop(s.User());
  drop.TimeLimit = game.TimeLimit;
  drop.Ansi = s.Term().Ansi();
  drop.Node = node;
  std::string dropPath;
  const TResult dropped = WriteDropFile(NodeDir(game.Letter, node), drop, &dropPath);
  if (!dropped.ok()) throw EGameFiles(dropped.message);

  const int n = s.Slot() + 1;
  const std::string name = s.User().Name;
  Logf("[%d] %s entered game %c node %d", n, name.c_str(), game.Letter, node);
  const std::vector<std::string> args = {"-d",     dropPath, "-p",
                                         game.Dir, "-r",     std::to_string(s.Term().Rows())};
  const int code = RunDoor(s, s.Cfg().GameExe, args, game.Dir);
  Logf("[%d] %s left game %c node %d (exit %d)", n, name.c_str(), game.Letter, node, code);
}

void SysopSetup(TConnThread& s, const TGameCfg& game) {
  SetSlotState(s.Slot(), std::string("kelvcfg ") + game.Letter, ' ', 0);
  TBackToMenu atEnd(s.Slot());
  FillOrFail(s, game);
  const int n = s.Slot() + 1;
  Logf("[%d] %s running kelvcfg for game %c", n, s.User().Name.c_str(), game.Letter);
  const int code = RunDoor(s, s.Cfg().ConfigExe, {"-p", game.Dir, "-remote"}, game.Dir);
  Logf("[%d] kelvcfg for game %c done (exit %d)", n, game.Letter, code);
}
