/*
 * Pages through the forest monster table, edits single monsters as field lists, saves the table or
 * falls back to the built-in one, and edits the single dragon record the same way. EditMonsters
 * keeps two copies of the loaded table. `monsters` receives the field edits, `base` stays as
 * loaded, and both go to SaveMonsterChanges. `changed` records unsaved edits so that leaving can
 * ask about them. AddMonsterFields binds each field to a record member by address, so the record
 * must outlive the TFields and the EditFields call that uses it.
 */
#include "setup/cfgui/monsteredit.h"

#include <algorithm>
#include <vector>

#include "common/text.h"
#include "setup/cfgkit/screens.h"
#include "setup/cfgui/tableshow.h"
#include "setup/doorkit/door.h"
#include "setup/kelvrec/stock.h"
#include "setup/kelvrec/tables.h"

namespace {

constexpr int kMonstersPerPage = 15;
// Rounds up, so a partial last page still counts. With 131 rows, for example, (131 + 14) / 15
// gives 9 pages, and the last page holds 11.
constexpr int kMonsterPages = (kMonsterRows + kMonstersPerPage - 1) / kMonstersPerPage;
// Widest name the list has room for.
constexpr size_t kListNameWidth = 28;

void DrawList(const std::vector<TMonsterRec>& monsters, int page) {
  Title("Forest Monsters (" + std::to_string(kMonsterRows) + ", 11 per level, 10 used)");
  SayLn("    #  Lvl Name                          Str       HP     Gold      Exp", kColSuccess);
  SetColour(kColNormal);
  const int first = page * kMonstersPerPage;
  // The last page is clamped to the table's end rather than running past it.
  const int last = std::min(first + kMonstersPerPage, kMonsterRows);
  for (int i = first; i < last; ++i) {
    const TMonsterRec& m = monsters[static_cast<size_t>(i)];
    // Colour codes are stripped before cutting, so the width counts only visible characters.
    // substr is harmless on shorter names.
    const std::string name = StripColours(m.name).substr(0, kListNameWidth);
    // The level column is derived from the row, e.g. row 23 with 11 per level is level 3. The
    // casts match the %lld conversions.
    SayLn(Format("  %3d  %2d  %-28s %6lld %8lld %8lld %8lld", i, i / kMonstersPerLevel + 1,
                 name.c_str(), static_cast<long long>(m.strength),
                 static_cast<long long>(m.hitPoints), static_cast<long long>(m.gold),
                 static_cast<long long>(m.experience)));
  }
  SayLn();
  // Fifteen monsters leave room for three rows of choices on 25 rows: the
  // title stays in view with the "Choice:" prompt and the question after it.
  std::vector<std::pair<std::string, std::string>> moves = {{"E", "Edit a monster"}};
  // Next and Previous are offered only where another page exists; the key handlers repeat the same
  // checks.
  if (page + 1 < kMonsterPages) moves.push_back({"N", "Next page"});
  if (page > 0) moves.push_back({"P", "Previous page"});
  MenuRowOf(moves);
  MenuRowOf({{"S", std::string("Save to ") + kMonsterFile},
             {"R", std::string("Restore built-in monsters (delete ") + kMonsterFile + ")"}});
  MenuRow("Q", "Back");
  SayLn();
}

// Asks for a row, defaulting to the first one on the current page. The result is false when the
// number was not given; otherwise it is what EditFields reports, which the caller treats as a
// change.
bool EditMonster(std::vector<TMonsterRec>& monsters, int page) {
  int64_t n = 0;
  if (!AskNumber("Monster number", page * kMonstersPerPage, 0, kMonsterRows - 1, &n)) {
    return false;
  }
  TFields f;
  AddMonsterFields(f, monsters[static_cast<size_t>(n)]);
  return EditFields("Monster #" + std::to_string(n), f);
}

}  // namespace

void AddMonsterFields(TFields& f, TMonsterRec& m) {
  AddField(f, "Name", kFieldText, &m.name, 60);
  AddField(f, "Weapon", kFieldText, &m.weapon, 60);
  AddField(f, "Death saying", kFieldText, &m.deathLine, 100);
  AddField(f, "Strength", kFieldNumber, &m.strength, 0, 1, 2000000000);
  AddField(f, "Hit points", kFieldNumber, &m.hitPoints, 0, 1, 2000000000);
  AddField(f, "Gold", kFieldNumber, &m.gold, 0, 0, 2000000000);
  AddField(f, "Experience", kFieldNumber, &m.experience, 0, 0, 2000000000);
}

void EditMonsters(TGameFolder& game) {
  std::vector<TMonsterRec> monsters = LoadMonsters(game);
  std::vector<TMonsterRec> base = monsters;
  bool changed = false;
  int page = 0;
  // `changed` is cleared only when SaveTableShown reports success, so after a failed save, leaving
  // still asks.
  auto save = [&] {
    if (SaveTableShown(game, kMonsterFile, [&] { SaveMonsterChanges(game, monsters, base); }))
      changed = false;
  };
  for (;;) {
    DrawList(monsters, page);
    std::string key = ReadChoice();
    if (key == "E") {
      if (EditMonster(monsters, page)) changed = true;
    } else if (key == "N" && page + 1 < kMonsterPages) {
      ++page;
    } else if (key == "P" && page > 0) {
      --page;
    } else if (key == "S") {
      save();
    } else if (key == "R") {
      const std::string q =
          std::string("Delete ") + kMonsterFile + " and use the built-in monsters?";
      // After a confirmed restore, the editor is left instead of redrawing the in-memory table.
      if (RestoreTableAsked(game, kMonsterFile, q)) return;
    } else if (IsLeaveKey(key)) {
      // With no unsaved edits, or when the sysop declines, the editor returns. Otherwise it saves
      // and redraws the list instead of leaving.
      if (!changed || !AskYesNo("Save changes first?")) return;
      save();
    }
  }
}

// The dragon has no list: one field list. If it is changed, the sysop is asked to save. If it is
// not changed and the file exists, the sysop is offered deleting it to go back to the built-in
// dragon.
void EditDragon(TGameFolder& game) {
  TMonsterRec dragon = LoadDragon(game);
  TFields f;
  AddMonsterFields(f, dragon);
  if (EditFields("The Gravewyrm", f)) {
    SayLn();
    if (AskYesNo(std::string("Save to ") + kDragonFile + "?")) {
      SaveTableShown(game, kDragonFile, [&] { SaveDragon(game, dragon); });
    }
  } else if (TableFileExists(game, kDragonFile)) {
    SayLn();
    RestoreTableAsked(game, kDragonFile,
                      std::string("Delete ") + kDragonFile + " and use the built-in dragon?");
  }
}
