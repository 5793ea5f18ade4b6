/*
 * Saves the player and logs lines for the day; one failed save marks the record lost, and Live()
 * then ends the visit.
 */
#include "game/game.h"

#include "game/roster.h"

void TGame::Save() {
  if (recordLost) return;
  if (SavePlayer(folder, player)) return;
  recordLost = true;
  io.Line();
  io.Line("  `@Your character is no longer in the game's records.`7");
  io.Line("  `7Ask the sysop what happened to it.");
}

void TGame::Log(const std::string& text) {
  TGameLockScope lock(locks, kGameLockWaitMs);
  if (lock.Held()) AppendGameLog(folder, text, plat::LocalNow());
}
