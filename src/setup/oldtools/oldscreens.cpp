/*
 * Lists and edits the records of the older edition's PLAYER.DAT through text-mode menus.
 * OldToolsScreen checks that a PLAYER.DAT exists, then leads to OldPlayerList, which pages through
 * the records and dispatches the edit, new-day and clear-flag actions. EditOldPlayer reads one
 * record under its lock, decodes it into a TOldPlayer that the fields from OldPlayerFields point
 * into, and lets EditFields change it in place. SaveOldPlayer writes the result through
 * ChangeOldRecord, so bytes no field covers keep what the file holds at save time. The lock is
 * held while reading and saving, never while the user edits.
 */
#include "setup/oldtools/oldscreens.h"

#include <vector>

#include "common/text.h"
#include "setup/cfgkit/fields.h"
#include "setup/cfgkit/screens.h"
#include "setup/kelvrec/gamefiles.h"
#include "setup/kelvrec/tables.h"
#include "setup/oldtools/oldfiles.h"

namespace {

// Rows per page, and also the step that N and P move the first shown record by.
constexpr int kPageRows = 14;

// Returns the key as ReadKey gave it; callers compare it against upper-case letters, "\033" and
// "\r".
std::string Choice() {
  Say("  Choice: ", kColNormal);
  std::string key = ReadKey();
  SayLn(KeyEcho(key));
  return key;
}

void Done() {
  SayLn("  Done.", kColSuccess);
  Pause();
}

// Every field holds a pointer into p, so EditFields writes straight into the caller's TOldPlayer,
// and p must outlive the returned TFields. `today` is read once here, so the help text keeps that
// value for the whole edit.
TFields OldPlayerFields(TOldPlayer& p, int64_t today) {
  const std::string gearHelp = "W at the end sets the name to match.";
  TFields f;
  AddField(f, "Name", kFieldText, &p.name, 20);
  AddField(f, "BBS real name", kFieldText, &p.realName, 50);
  AddField(f, "Female", kFieldFlag, &p.female);
  AddField(f, "Level", kFieldNumber, &p.level, 0, 1, 12);
  AddField(f, "Experience", kFieldNumber, &p.experience, 0, 0, 2000000000);
  AddField(f, "Hit points", kFieldNumber, &p.hitPoints, 0, 0, 32000);
  AddField(f, "Max hit points", kFieldNumber, &p.maxHitPoints, 0, 1, 32000);
  AddField(f, "Strength", kFieldNumber, &p.strength, 0, 0, 32000);
  AddField(f, "Defence", kFieldNumber, &p.defence, 0, 0, 32000);
  AddField(f, "Charm", kFieldNumber, &p.charm, 0, 0, 32000);
  AddField(f, "Gold on hand", kFieldNumber, &p.gold, 0, 0, 2000000000);
  AddField(f, "Gold in bank", kFieldNumber, &p.bank, 0, 0, 2000000000);
  AddField(f, "Gems", kFieldNumber, &p.gems, 0, 0, 32000);
  // gearHelp refers to the W choice in EditOldPlayer, which replaces both names from the table
  // rows these numbers pick.
  AddField(f, "Weapon number (0-15)", kFieldNumber, &p.weaponNum, 0, 0, 15, gearHelp);
  AddField(f, "Weapon name", kFieldText, &p.weaponName, 20);
  AddField(f, "Armour number (0-15)", kFieldNumber, &p.armourNum, 0, 0, 15, gearHelp);
  AddField(f, "Armour name", kFieldText, &p.armourName, 20);
  AddField(f, "Class (1 DK, 2 Mystic, 3 Thief)", kFieldNumber, &p.classNum, 0, 1, 3);
  AddField(f, "Death Knight skill points", kFieldNumber, &p.skillDK, 0, 0, 40);
  AddField(f, "Mystical skill points", kFieldNumber, &p.skillMystic, 0, 0, 40);
  AddField(f, "Thieving skill points", kFieldNumber, &p.skillThief, 0, 0, 40);
  AddField(f, "Dragon kills", kFieldNumber, &p.dragonKills, 0, 0, 32000);
  // The 4.06 record keeps no player-kill count the tools know of: no field.
  AddField(f, "Kids", kFieldNumber, &p.kids, 0, 0, 32000);
  AddField(f, "Lays", kFieldNumber, &p.lays, 0, 0, 32000);
  // The lower bound of -1 is what lets "none" be entered.
  AddField(f, "Married to (record, -1 none)", kFieldNumber, &p.marriedTo, 0, -1, 32000);
  AddField(f, "Has a horse", kFieldFlag, &p.horse);
  AddField(f, "Dead", kFieldFlag, &p.dead);
  AddField(f, "Sleeping at the Inn", kFieldFlag, &p.sleepingAtInn);
  AddField(f, "Marked as playing now", kFieldFlag, &p.playingNow, 0, 0, 0,
           "Clear this if a crashed node left the player on line.");
  AddField(f, "TODAY: Forest fights left", kFieldNumber, &p.forestFights, 0, 0, 32000);
  AddField(f, "TODAY: Player fights left", kFieldNumber, &p.playerFights, 0, 0, 32000);
  AddField(f, "TODAY: Death Knight uses left", kFieldNumber, &p.usesDK, 0, 0, 100);
  AddField(f, "TODAY: Mystical uses left", kFieldNumber, &p.usesMystic, 0, 0, 100);
  AddField(f, "TODAY: Thieving uses left", kFieldNumber, &p.usesThief, 0, 0, 100);
  AddField(f, "TODAY: Seen master", kFieldFlag, &p.seenMaster);
  AddField(f, "TODAY: Seen dragon", kFieldFlag, &p.seenDragon);
  AddField(f, "TODAY: Flirted at the Inn", kFieldFlag, &p.flirtedInn);
  AddField(f, "TODAY: Heard the bard", kFieldFlag, &p.heardBard);
  AddField(f, "TODAY: Flirted with a player", kFieldFlag, &p.flirtedPlayer);
  AddField(f, "TODAY: Done the special event", kFieldFlag, &p.specialDone);
  AddField(f, "Weird forest event due", kFieldFlag, &p.weirdEventDue);
  AddField(f, "Day last played (TIME.DAT day #)", kFieldNumber, &p.lastDay, 0, 0, 65535,
           "Below today's day = a new day at the next login.  Today: " + std::to_string(today));
  AddField(f, "Day last reincarnated", kFieldNumber, &p.lastReincarnated, 0, 0, 32000);
  return f;
}

// Loads the whole table on each call. A row outside it gives an empty name: with a 10-row table,
// weapon number 12 and W clear the weapon name.
std::string GearName(TGameFolder& game, TWeapArmKind kind, int64_t row) {
  std::vector<TWeapArmRec> table = LoadWeapArmTable(game, kind);
  return row >= 0 && row < static_cast<int64_t>(table.size()) ? table[static_cast<size_t>(row)].name
                                                              : std::string();
}

// Built again after EditFields, so the menu's title shows the name as edited.
std::string EditTitle(int n, const TOldPlayer& p) {
  return "KELV 4.06 player #" + std::to_string(n) + ": " + StripColours(p.name);
}

// p is taken by value, so the hit-point fix-up changes only what is saved. Example: a record read
// as dead with 0 of 40 hit points, and Dead cleared in the editor, is saved with 40; if it is
// still dead, it is left at 0.
void SaveOldPlayer(TGameFolder& game, int n, TOldPlayer p, bool wasDown) {
  if (wasDown && !p.dead && p.hitPoints < 1) {
    p.hitPoints = p.maxHitPoints;
    SayLn("  Hit points were 0 - set to " + std::to_string(p.hitPoints) +
              " so the player is alive.",
          kColKey);
  }
  // The record is read again under its lock: what the game changed in the
  // bytes no field covers since the edit began is kept.
  const bool saved = ChangeOldRecord(game, n, [&](const TOldPlayer&, std::string& bytes) {
    // Only the edited fields are laid over the freshly read bytes; the decoded TOldPlayer passed
    // in is ignored, so the edited values replace whatever the game wrote to those fields
    // meanwhile.
    bytes = EncodeOldPlayer(p, bytes);
    return true;
  });
  if (saved)
    SayLn("  Saved (the file before your first change today is PLAYER.BAK).", kColSuccess);
  else
    SayLn("  Not saved: PLAYER.DAT or PLAYER.BAK could not be written.", kColError);
  Pause();
}

// Returns without a message if the lock or the read fails.
void EditOldPlayer(TGameFolder& game, int n) {
  std::string bytes;
  if (!LockOldRecord(game, n)) return;
  const bool read = ReadOldRecord(game, n, &bytes);
  UnlockOldRecord(n);
  if (!read) return;
  TOldPlayer p = DecodeOldPlayer(bytes);
  if (p.playingNow) {
    SayLn("  " + StripColours(p.name) + " is marked as playing now: their game may overwrite",
          kColKey);
    SayLn("  your changes when they leave.", kColKey);
    if (!AskYesNo("Edit anyway?")) return;
  }
  // Taken from the values as read, before EditFields can change them.
  const bool wasDown = p.dead || p.hitPoints < 1;
  TFields fields = OldPlayerFields(p, OldToday(game));
  EditFields(EditTitle(n, p), fields);
  Title(EditTitle(n, p));
  MenuRow("W", "Also set weapon/armour names from their numbers, and save");
  MenuRow("S", "Save changes");
  MenuRow("Q", "Discard changes");
  SayLn();
  const std::string key = Choice();
  // W takes the numbers as edited. Any key other than W or S, not only Q, discards the changes.
  if (key == "W") {
    p.weaponName = GearName(game, TWeapArmKind::Weapons, p.weaponNum);
    p.armourName = GearName(game, TWeapArmKind::Armours, p.armourNum);
  }
  if (key == "W" || key == "S") SaveOldPlayer(game, n, p, wasDown);
}

// Callers pass only count > 0, so the range 0..count-1 is never empty; on false, *n is left as it
// was.
bool AskRecord(int count, int* n) {
  int64_t v = 0;
  if (!AskNumber("Record number", 0, 0, count - 1, &v)) return false;
  *n = static_cast<int>(v);
  return true;
}

// Records are read here without the lock; one that cannot be read is skipped, so a page can show
// fewer rows.
void ShowPage(TGameFolder& game, int first, int count, int64_t today) {
  Title("KELV 4.06 players - " + OldPlayerPath(game));
  SayLn("  Today is day " + std::to_string(today) + " (TIME.DAT).", kColDim);
  const int64_t partial = OldPartialBytes(game);
  if (partial > 0)
    SayLn("  PLAYER.DAT ends in " + std::to_string(partial) +
              " bytes that are no whole record: they are left as they are.",
          kColDim);
  SayLn("   #   Name                   Lvl  Experience  Day  Status", kColSuccess);
  // Example: with count 30 and first 28, only rows 28 and 29 are shown.
  for (int n = first; n < count && n < first + kPageRows; ++n) {
    std::string bytes;
    if (!ReadOldRecord(game, n, &bytes)) continue;
    const TOldPlayer p = DecodeOldPlayer(bytes);
    // The name is cut to 22 characters to keep the columns aligned; the numbers are cast to int
    // for %d.
    Say(Format("  %3d  %-22s %3d %11d %4d  ", n, StripColours(p.name).substr(0, 22).c_str(),
               static_cast<int>(p.level), static_cast<int>(p.experience),
               static_cast<int>(p.lastDay)),
        kColNormal);
    if (p.dead)
      Say("dead ", kColError);
    else
      Say("alive", kColSuccess);
    if (p.playingNow) Say(" on", kColKey);
    if (p.sleepingAtInn) Say(" inn", kColDim);
    SayLn(std::string(), kColNormal);
  }
  SayLn();
  MenuRow("E", "Edit a player");
  MenuRow("R", "New day for a player (today's counts reset at their next login)");
  MenuRow("A", "New day for everyone");
  MenuRow("O", "Clear the \"playing now\" flag for everyone");
  // N and P are shown only when OldPlayerList would act on them, since both use the same tests.
  if (first + kPageRows < count) MenuRow("N", "Next page");
  if (first > 0) MenuRow("P", "Previous page");
  MenuRow("Q", "Back");
}

void OldPlayerList(TGameFolder& game) {
  int first = 0;
  for (;;) {
    // Count and today are read again on each pass, so records the game adds or drops show up; if
    // the file shrinks to first or fewer records, the list goes back to the first page.
    const int count = OldPlayerCount(game);
    const int64_t today = OldToday(game);
    if (first >= count) first = 0;
    ShowPage(game, first, count, today);
    const std::string key = Choice();
    if (key == "Q" || key == "\033" || key == "\r") return;
    int n = 0;
    if (key == "N" && first + kPageRows < count) {
      first += kPageRows;
    } else if (key == "P" && first > 0) {
      first -= kPageRows;
    } else if (key == "E" && count > 0) {
      if (AskRecord(count, &n)) EditOldPlayer(game, n);
    } else if (key == "R" && count > 0) {
      // continue skips the Pause when the record number is not given.
      if (!AskRecord(count, &n)) continue;
      if (OldNewDay(game, n))
        SayLn("  New day at the next login.", kColSuccess);
      else
        SayLn("  Can't: no TIME.DAT, or an empty record.", kColError);
      Pause();
    } else if (key == "A" && count > 0) {
      if (!AskYesNo("Give every player a new day at their next login?")) continue;
      // Each OldNewDay result is ignored: empty records, or a missing TIME.DAT, fail silently and
      // "Done." is still shown.
      for (int i = 0; i < count; ++i) OldNewDay(game, i);
      Done();
    } else if (key == "O") {
      // Unlike E, R and A, this runs even when there are no records.
      ClearOldPlayingNow(game);
      Done();
    }
  }
}

}  // namespace

void OldToolsScreen(TGameFolder& game) {
  // An empty path means no PLAYER.DAT was found in game.dir.
  if (OldPlayerPath(game).empty()) {
    SayLn("No KELV 4.06 PLAYER.DAT in " + game.dir);
    // The program clears the screen as it ends: let the notice be read.
    Pause();
    return;
  }
  for (;;) {
    Title("KELV 4.06 tools");
    SayLn("  KELV 4.06 directory: " + game.dir, kColDim);
    SayLn();
    MenuRow("P", "Player editor (PLAYER.DAT)");
    MenuRow("Q", "Quit");
    SayLn();
    const std::string key = Choice();
    if (key == "P") OldPlayerList(game);
    // Unlike the player list, Enter does not leave this menu; after the list returns, the loop
    // draws the menu again.
    if (key == "Q" || key == "\033") return;
  }
}
