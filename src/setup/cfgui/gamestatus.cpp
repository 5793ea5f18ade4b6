#include "setup/cfgui/gamestatus.h"

#include <string>

#include "platform/fs.h"
#include "setup/cfgkit/cfgfiles.h"
#include "setup/cfgkit/screens.h"
#include "setup/doorkit/door.h"
#include "setup/kelvrec/gamefiles.h"

namespace {

// The player count (names other than the deleted mark "X") and the record
// count. Opening player.bin would create it, so a missing file is just empty.
void CountPlayers(TGameFolder& game, int* players, int* records) {
  *players = *records = 0;
  if (!plat::FileExists(GameFilePath(game, "player.bin"))) return;
  *records = PlayerCount(game);
  for (int n = 0; n < *records; ++n) {
    if (ReadPlayer(game, n).name != "X") ++*players;
  }
}

}  // namespace

void ShowGameStatus(TGameFolder& game) {
  Title("Game Status");
  // ReadState would write a default record into a missing state.bin.
  const TStateRec state = StateFileAvailable(game) ? ReadState(game) : TStateRec();
  int players = 0, records = 0;
  CountPlayers(game, &players, &records);

  SetColour(kColNormal);
  SayLn("  Game directory      " + GameFolder(game));
  SayLn("  Days running        " + std::to_string(state.daysRunning));
  SayLn("  Players             " + std::to_string(players) + " (" + std::to_string(records) +
        " records)");
  SayLn("  Latest hero         " + StripColours(state.latestHero));
  if (state.wonBy >= 0) {
    SayLn("  Game WON by record  " + std::to_string(state.wonBy) + "  (reset to play again)",
          kColKey);
    SetColour(kColNormal);
  }
  if (state.linnetMarriedTo >= 0) {
    SayLn("  Linnet married to   record " + std::to_string(state.linnetMarriedTo));
  }
  if (state.odanMarriedTo >= 0) {
    SayLn("  Odan married to     record " + std::to_string(state.odanMarriedTo));
  }
  SayLn("  Lost forest gold    " + std::to_string(state.lostGold));
  Pause();
}
