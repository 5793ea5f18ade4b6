/*
 * Lists the records of player.bin a page at a time and hands the menu keys to the record
 * operations of playerops.h and to the edit screen. On each pass PlayerEditor counts the records
 * again, clamps the page, reads that page's records and draws one row for each. Every key that
 * needs a record number asks for one below the current count. RowStart builds the fixed columns of
 * a row. ShowRow adds the status words in colour, and PlayerRowText builds the same row without
 * colours.
 */
#include "setup/cfgui/players.h"

#include <algorithm>

#include "common/text.h"
#include "setup/cfgui/playeredit.h"
#include "setup/cfgui/playerops.h"
#include "setup/cfgkit/screens.h"
#include "setup/kelvrec/gamefiles.h"
#include "setup/kelvrec/recfile.h"

namespace {

// Width of the name column. It matches the "%-22s" in RowStart, and a longer shown name is cut to
// it first, so the columns after it never move right.
constexpr int kNameWidth = 22;

// A name of "X" is the deleted mark that DeletePlayer writes.
bool IsDeleted(const TPlayerRec& rec) { return rec.name == "X"; }

std::string RowStart(int n, const TPlayerRec& rec) {
  if (IsDeleted(rec)) return Format("  %3d  (deleted)", n);
  const std::string name = ShownPlayerName(rec.name).substr(0, kNameWidth);
  // Level and experience come from a signed byte and a signed 32-bit field.
  return Format("  %3d  %-22s %3d %11d  ", n, name.c_str(), static_cast<int>(rec.level),
                static_cast<int>(rec.experience));
}

// The records of one page for showing. A record another program holds
// locked (a game node writing it) is read as it stands rather than waited
// for, so the list never blocks on one busy player; the lock is taken for
// the read whenever it is free.
std::vector<TPlayerRec> ReadPage(TGameFolder& game, int first, int last) {
  std::vector<TPlayerRec> rows;
  TRecFile file(GameFilePath(game, "player.bin"), kPlayerRecSize);
  for (int n = first; n < last; ++n) {
    const bool locked = file.LockRec(n, 0);
    TPlayerRec rec;
    DecodePlayerRec(file.ReadRec(n), rec);
    // Unlocks only when this reader took the lock, so a lock that a game node holds is never
    // released here.
    if (locked) file.UnlockRec(n);
    // The row keeps its record number for ShowRow and is marked valid whatever the decoding left.
    rec.recNo = n;
    rec.valid = true;
    rows.push_back(rec);
  }
  return rows;
}

void ShowRow(int n, const TPlayerRec& rec) {
  if (IsDeleted(rec)) {
    SayLn(RowStart(n, rec), kColDim);
    return;
  }
  Say(RowStart(n, rec), kColNormal);
  if (rec.dead) {
    Say("dead ", kColError);
  } else {
    Say("alive", kColSuccess);
  }
  if (rec.onNow) Say(" on", kColKey);
  if (rec.atInn) Say(" inn", kColDim);
  SayLn();
}

// AskNumber for a record number of the file; false when refused.
bool AskRecord(const std::string& label, int count, int* n) {
  int64_t v = 0;
  // The range is 0 to count-1 with a default of 0. For an empty file the range would be empty, so
  // PlayerEditor never offers these keys when count is 0.
  if (!AskNumber(label, 0, 0, count - 1, &v)) return false;
  *n = static_cast<int>(v);
  return true;
}

void DeleteScreen(TGameFolder& game, int count) {
  int n = 0;
  if (!AskRecord("Record number to delete", count, &n)) return;
  // The record is read again rather than taken from the page, because the number may be on another
  // page or the file may have changed. A read that is not valid ends the screen without a message.
  const TPlayerRec rec = ReadPlayer(game, n);
  if (!rec.valid) return;
  if (AskYesNo("Delete " + ShownPlayerName(rec.name) + "?")) DeletePlayer(game, n);
}

void NewDayScreen(TGameFolder& game, int count) {
  int n = 0;
  if (!AskRecord("Record number", count, &n)) return;
  const TPlayerRec rec = ReadPlayer(game, n);
  if (!rec.valid) return;
  const std::string name = ShownPlayerName(rec.name);
  // A player who is on line now only gets a warning; the new day still goes ahead.
  if (rec.onNow) SayLn("  " + name + " is playing now - their next login gets it.", kColKey);
  NewDayFor(game, n);
  SayLn("  " + name + " gets a new day at the next login.", kColSuccess);
  Pause();
}

void NewDayForAll(TGameFolder& game) {
  if (!AskYesNo("Give every player a new day at their next login?")) return;
  // Today is read once for the whole pass, so every record is compared with the same day.
  const int64_t today = GameToday(game);
  const int count = PlayerCount(game);
  for (int n = 0; n < count; ++n) NewDayFor(game, n, today);
  SayLn("  Done.", kColSuccess);
  Pause();
}

}  // namespace

std::string ShownPlayerName(const std::string& name) {
  std::string shown = StripColours(name);
  for (char& c : shown) {
    // Bytes below 32 and 127 become "?". For example, ESC (27) in a name can no longer start an
    // escape sequence on the screen. Bytes from 128 up are kept.
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  }
  return shown;
}

std::string PlayerRowText(int n, const TPlayerRec& rec) {
  if (IsDeleted(rec)) return RowStart(n, rec);
  // "alive" and "dead " are both five characters wide, so " on" and " inn" line up in every row.
  std::string row = RowStart(n, rec) + (rec.dead ? "dead " : "alive");
  if (rec.onNow) row += " on";
  if (rec.atInn) row += " inn";
  return row;
}

void PlayerEditor(TGameFolder& game) {
  int page = 0;
  for (;;) {
    // Counted again for every drawing: the game adds players meanwhile.
    const int count = PlayerCount(game);
    // For 31 records at 15 per page, (31+14)/15 = 3 pages. With 0 records there is still one page,
    // which is empty.
    const int pages = std::max(1, (count + kPlayersPerPage - 1) / kPlayersPerPage);
    // Pulls the page back when the file has shrunk below it since the last drawing.
    page = std::min(page, pages - 1);
    const int first = page * kPlayersPerPage;
    // On page 2 of 31 records, first is 30 and last is min(31, 45) = 31, so one row is shown.
    const int last = std::min(count, first + kPlayersPerPage);

    Title("Player Editor (" + std::to_string(count) + " records)");
    SayLn("   #   Name                   Lvl  Experience  Status", kColSuccess);
    const std::vector<TPlayerRec> rows = ReadPage(game, first, last);
    for (const TPlayerRec& rec : rows) ShowRow(rec.recNo, rec);
    SayLn();
    MenuRow("E", "Edit a player");
    MenuRow("D", "Delete a player (mark as X)");
    MenuRow("O", "Clear the \"on now\" flag for everyone");
    MenuRow("R", "New day for a player (today's counts reset at their next login)");
    MenuRow("A", "New day for everyone");
    if (page + 1 < pages) MenuRow("N", "Next page");
    if (page > 0) MenuRow("P", "Previous page");
    MenuRow("Q", "Back");
    Say("  Choice: ", kColNormal);
    const std::string key = ReadKey();
    SayLn(KeyEcho(key));

    if (key == "Q" || key == "\033" || key == "\r") return;
    if (key == "N" && page + 1 < pages) ++page;
    if (key == "P" && page > 0) --page;
    if (key == "O") {
      ClearOnNowMarks(game);
      SayLn("  Done.", kColSuccess);
      Pause();
    }
    // With no records, only Q, N, P and O are handled. The keys below would ask for a number in an
    // empty range.
    if (count == 0) continue;
    if (key == "E") {
      int n = 0;
      if (AskRecord("Record number", count, &n)) EditPlayerScreen(game, n);
    }
    if (key == "D") DeleteScreen(game, count);
    if (key == "R") NewDayScreen(game, count);
    if (key == "A") NewDayForAll(game);
  }
}
