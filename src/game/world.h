// What all nodes of the game share besides the players: the game day and
// the latest hero in state.bin, the tables in force, and the day's log.
//
// The game day: state.bin's daysRunning counts game days; its field state30
// holds the local date (yyyymmdd as a number) on which the current game day
// began. The first visit on a later date starts the next game day and moves
// today's log (lognow.kld) to yesterday's (logold.kld).
//
// The log: one line per event, "hh:nn  " and the text (which may hold
// colour codes), ended by CR LF; the set-up program shows it.
//
// Callers hold the game lock (game/gamelocks.h) around BeginGameDay,
// SetLatestHero and AppendGameLog: state.bin and the logs have no locks of
// their own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "setup/kelvrec/gamefolder.h"
#include "setup/kelvrec/monsterrec.h"
#include "setup/kelvrec/settings.h"
#include "setup/kelvrec/trainerrec.h"
#include "setup/kelvrec/weaparmrec.h"

extern const char* const kTodayLogFile;      // "lognow.kld"
extern const char* const kYesterdayLogFile;  // "logold.kld"
extern const char* const kLockFile;          // "online.lock"

// The tables in force: the built-in ones with the override files' records
// in place. With NoLEnemy the forest monsters and the dragon are the
// built-in ones whatever lenemy.bin and dragon.bin hold.
struct TGameTables {
  std::vector<TWeapArmRec> weapons;  // 16 rows, 0 = bare hands
  std::vector<TWeapArmRec> armours;  // 16 rows, 0 = none
  std::vector<TTrainerRec> masters;  // [0] teaches level 1
  std::vector<TMonsterRec> monsters;
  TMonsterRec dragon;
};
TGameTables LoadGameTables(const TGameFolder& folder);

int64_t DateNumber(const plat::TLocalTime& t);  // yyyymmdd

// Starts a new game day when `date` is later than the current game day's
// date; answers today's game day.
int64_t BeginGameDay(TGameFolder& folder, int64_t date);
void SetLatestHero(TGameFolder& folder, const std::string& name);
// Gold a fallen player dropped in the forest, kept in state.bin's lostGold.
void AddLostGold(TGameFolder& folder, int64_t gold);
// False when the line could not be written (the visit goes on without it).
bool AppendGameLog(TGameFolder& folder, const std::string& text, const plat::TLocalTime& t);
