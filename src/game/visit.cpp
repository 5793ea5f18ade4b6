/*
 * Runs one visit, from the drop file to the farewell. RunVisit loads settings, applies the time
 * limit and opens the lock file. Play then takes the game lock to start the day, finds or creates
 * the character, and holds the player's lock for the whole visit. It enters the town and saves on
 * leaving. RunVisit catches exceptions from Play and tries to clear the on-line mark before
 * reporting the failure.
 */
#include "game/visit.h"

#include <exception>

#include "common/text.h"
#include "game/game.h"
#include "game/roster.h"
#include "game/town.h"
#include "setup/kelvrec/gamefiles.h"
#include "setup/kelvrec/settings.h"

namespace {

constexpr size_t kNameWidth = 20;

void ShowBusy(TGameIo& io) {
  io.Line("  `@The game is busy on another node. Try again in a moment.`7");
  io.Pause();
}

// The handle offered as a name: printable, no colour codes, within the field.
std::string OfferedName(const std::string& alias) {
  std::string out;
  for (char c : alias) {
    // Keeps printable ASCII only and drops the backquote, so the offered name cannot carry colour
    // codes. The result is then cut to 20 characters and trimmed.
    if (c >= 32 && c <= 126 && c != '`') out += c;
  }
  return Trim(out.substr(0, kNameWidth));
}

void ShowNameTaken(TGameIo& io, const std::string& name) {
  io.Line("  `7\"Someone here already goes by " + name + "`7. Pick another.\"");
}

// Asks for a name and a sex and makes the record; the new or (when another
// node made it meanwhile) the existing record number, or -1.
int CreateCharacter(TGame& g, const TDropInfo& drop) {
  const std::string offered = OfferedName(drop.alias);
  g.io.Line("  `7The gate warden squints at you. \"A new face! Welcome to Kelvmoor.\"");
  while (g.Live()) {
    g.io.Line();
    g.io.Write("  `7\"What name will you go by?\" " +
               (offered.empty() ? std::string() : "`8[" + offered + "]`7 "));
    std::string name = Trim(g.io.ReadLine(kNameWidth));
    if (!g.Live()) return -1;
    if (name.empty()) name = offered;
    // X is refused because a record named X counts as deleted.
    if (name.empty() || SameText(name, "X")) {
      g.io.Line("  `7\"That is no name at all. Try again.\"");
      continue;
    }
    if (NameInUse(g.folder, name)) {
      ShowNameTaken(g.io, name);
      continue;
    }
    g.io.Write("  `7\"And are you a `$(M)`7an or a `$(W)`7oman?\" ");
    // M makes a man; W and F both make a woman.
    const int sex = g.io.ReadChoice("MWF");
    // A zero answer abandons creation.
    if (sex == 0) return -1;
    // The final checks and the append happen under the game lock, so two nodes cannot take the
    // same record number or the same name.
    TGameLockScope lock(g.locks, kGameLockWaitMs);
    if (!lock.Held()) {
      ShowBusy(g.io);
      return -1;
    }
    // Another node may have created this player's record while the questions were being asked;
    // that record is used instead of a new one.
    const int existing = FindPlayerByKey(g.folder, drop.realName);
    if (existing >= 0) return existing;
    if (NameInUse(g.folder, name)) {  // taken on another node since we asked
      ShowNameTaken(g.io, name);
      continue;
    }
    TPlayerRec rec =
        NewCharacter(drop.realName, name, sex == 'M' ? 'M' : 'F', g.today, g.folder.settings);
    AppendPlayer(g.folder, rec);
    AppendGameLog(g.folder, "A newcomer, `!" + name + "`7, walked through the gate.",
                  plat::LocalNow());
    return rec.recNo;
  }
  return -1;
}

// Reads player n, gives a due new day and marks them on line, all under the
// record's lock. False when record n is no longer this player's.
bool EnterPlayer(TGame& g, int n, const std::string& key, bool* newDay) {
  TPlayerRec rec = ReadPlayer(g.folder, n, true);
  // The stored key is compared with the real name cut the same way PlayerKey cut it when it was
  // stored.
  const bool ours = rec.valid && IsLivePlayer(rec) && SameText(rec.realName, PlayerKey(key));
  if (ours) {
    *newDay = StartNewDayIfDue(rec, g.today, g.folder.settings);
    rec.onNow = true;
    WritePlayer(g.folder, rec, true);
    g.player = rec;
  }
  UnlockPlayer(g.folder, n);
  return ours;
}

void Leave(TGame& g) {
  // The on-line mark is cleared and saved before any farewell is printed.
  g.player.onNow = false;
  g.Save();
  if (g.io.End() == TVisitEnd::kTimeUp) {
    g.io.Line();
    g.io.Line("  `$Your time for this visit is up.`7 Until next time!");
  } else if (g.io.Live()) {
    g.io.Line();
    g.io.Line("  `7You leave Kelvmoor behind. Farewell, " + g.player.name + "`7!");
  }
  g.Log(g.player.name + "`7 left the realm.");
}

int Play(TGame& g, const TDropInfo& drop) {
  {
    TGameLockScope lock(g.locks, kGameLockWaitMs);
    if (!lock.Held()) {
      ShowBusy(g.io);
      return 1;
    }
    // The day is begun under the game lock, so only one node at a time advances it.
    g.today = BeginGameDay(g.folder, DateNumber(plat::LocalNow()));
  }
  g.tables = LoadGameTables(g.folder);
  g.io.ClearScreen();
  g.io.Line("  `%K E L V M O O R`7");
  g.io.Line("  `8A small game of swords and wyrms for KELV Server`7");
  g.io.Line();
  int n = FindPlayerByKey(g.folder, drop.realName);
  if (n < 0) n = CreateCharacter(g, drop);
  // If no character came out of creation, the visit ends with 1 while it is still live and with 0
  // once it has ended.
  if (n < 0) return g.io.Live() ? 1 : 0;
  // The player's lock is taken before entering and kept until after Leave has saved, so the same
  // character cannot be in play on two nodes.
  if (!g.locks.HoldPlayer(n)) {
    g.io.Line("  `7You are already in the realm on another node.");
    g.io.Pause();
    return 0;
  }
  bool newDay = false;
  if (!EnterPlayer(g, n, drop.realName, &newDay)) {
    // Released here because the visit does not go on.
    g.locks.ReleasePlayer(n);
    g.io.Line("  `@Your character changed while you came in. Please try again.`7");
    g.io.Pause();
    return 0;
  }
  g.Log("`!" + g.player.name + Format("`7 entered the realm (node %d).", drop.node));
  g.io.Line("  `7Welcome, `!" + g.player.name + "`7.");
  if (newDay) g.io.Line("  `7A new day dawns over Kelvmoor. Your wounds have healed.");
  g.io.Pause();
  Town(g);
  Leave(g);
  g.locks.ReleasePlayer(n);
  return 0;
}

}  // namespace

int RunVisit(TGameFolder& folder, TGameIo& io, const TDropInfo& drop, TDice& dice) {
  LoadGameSettings(SettingsPath(folder.dir), folder.settings);
  io.SetTimeLimit(drop.minutes);
  if (drop.minutes <= 0) {
    io.Line("  `7You have no time left for a visit today.");
    return 0;
  }
  TGameLocks locks;
  std::string error;
  if (!locks.Open(GameFilePath(folder, kLockFile), &error)) {
    io.Line("  `@" + error + "`7");
    return 1;
  }
  TGame g(folder, io, dice, locks);
  try {
    return Play(g, drop);
  } catch (const std::exception& e) {
    error = e.what();
  }
  // A file failed us: clear the on-line mark if it can still be written.
  if (g.player.valid && g.player.onNow) {
    g.player.onNow = false;
    try {
      SavePlayer(g.folder, g.player);
    } catch (const std::exception&) {
    }
  }
  io.Line();
  io.Line("  `@The game's files could not be used: " + error + "`7");
  io.Line("  `7Please tell the sysop.");
  return 1;
}
