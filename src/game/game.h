// One visit's game: what every screen works on. The player record is held
// here for the whole visit and written back at every change that matters
// (a fight's end, a purchase, a level) and on every way out.
#pragma once
#include <cstdint>
#include <string>

#include "game/gameio.h"
#include "game/gamelocks.h"
#include "game/rules.h"
#include "game/world.h"
#include "setup/kelvrec/gamefolder.h"
#include "setup/kelvrec/playerrec.h"

struct TGame {
  TGame(TGameFolder& folder, TGameIo& io, TDice& dice, TGameLocks& locks)
      : folder(folder), io(io), dice(dice), locks(locks) {}

  TGameFolder& folder;  // the game folder and its settings
  TGameIo& io;
  TDice& dice;
  TGameLocks& locks;
  TGameTables tables;
  TPlayerRec player;
  int64_t today = 0;
  int node = 0;
  // Set when the player's record was taken away during the visit (the sysop
  // deleted it): the visit ends without writing it again.
  bool recordLost = false;

  // Whether the visit goes on.
  bool Live() const { return io.Live() && !recordLost; }
  // Writes the player back; on losing the record says so and ends the visit.
  void Save();
  // A line in the day's log, under the game lock.
  void Log(const std::string& text);
};
