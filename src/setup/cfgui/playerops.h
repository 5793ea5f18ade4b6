// Changes the player editor makes to player.bin without an edit screen:
// deleting, a new day, clearing "on now". Each holds the record's lock from
// its read to its write, with nothing in between that waits for the user,
// so a change a game node makes to the same record is never lost between
// the two and no node waits longer than one record's access.
#pragma once
#include <cstdint>
#include <string>

#include "setup/kelvrec/gamefolder.h"

// Today's game day: daysRunning of state.bin when that file is open or
// exists, else 0 (state.bin is not created for this).
int64_t GameToday(TGameFolder& game);

// When record n is a live player (name neither empty nor "X") whose day last
// played is today, sets it to the day before (1 when today is below 1), so
// that the game starts a new day at the next log-in. True when it wrote.
bool NewDayFor(TGameFolder& game, int n, int64_t today);
bool NewDayFor(TGameFolder& game, int n);

// The player's mail file, "mail<n>.kld".
std::string MailFileName(int n);

// Marks record n as deleted (name and real name "X", not on line) and
// deletes its mail file (a missing one is fine). False when n is no record.
bool DeletePlayer(TGameFolder& game, int n);

// Rewrites every record marked as on line with the mark cleared; records
// without the mark are not written. The number cleared.
int ClearOnNowMarks(TGameFolder& game);
