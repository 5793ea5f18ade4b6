/*
 * Lists and edits the masters table. EditMasters loads the masters and keeps a copy as loaded, and
 * DrawList redraws the table on each round. EditMaster changes one row in memory through the field
 * editor, and saving passes both the edited list and the loaded list to SaveMasterChanges. A
 * changed flag is set by an edit and cleared only by a successful save, and it decides whether
 * leaving asks to save first.
 */
#include "setup/cfgui/masteredit.h"

#include <vector>

#include "common/text.h"
#include "setup/cfgkit/fields.h"
#include "setup/cfgkit/screens.h"
#include "setup/cfgui/tableshow.h"
#include "setup/doorkit/door.h"
#include "setup/kelvrec/stock.h"
#include "setup/kelvrec/tables.h"

namespace {

void DrawList(const std::vector<TTrainerRec>& masters) {
  Title("Masters (Halvard's training)");
  // A name has room for all 30 characters it may hold ("Pell the
  // Drillmaster" whole), and the row still fits 80 columns.
  SayLn("  Lvl  Name                             Str     HP  +HP +Str +Def  XP needed",
        kColSuccess);
  SetColour(kColNormal);
  for (size_t i = 0; i < masters.size(); ++i) {
    const TTrainerRec& m = masters[i];
    // Cutting the name to 30 characters keeps the %-30s column aligned; the numbers are widened to
    // long long to match %lld whatever their field types.
    SayLn(Format("  %2d   %-30s %5lld %6lld %4lld %4lld %4lld %10lld", static_cast<int>(i + 1),
                 StripColours(m.name).substr(0, 30).c_str(), static_cast<long long>(m.strength),
                 static_cast<long long>(m.hitPoints), static_cast<long long>(m.hpGained),
                 static_cast<long long>(m.strGained), static_cast<long long>(m.defGained),
                 static_cast<long long>(m.expNeeded)));
  }
  SayLn();
  MenuRow("E", "Edit a master");
  MenuRow("S", std::string("Save to ") + kTrainerFile);
  MenuRow("R", std::string("Restore built-in masters (delete ") + kTrainerFile + ")");
  MenuRow("Q", "Back");
  SayLn();
}

bool EditMaster(std::vector<TTrainerRec>& masters) {
  int64_t level = 1;
  // A failed answer leaves the list untouched and reports no change. A level in 1..kMasterRows
  // indexes row level-1, so the list must hold at least kMasterRows masters.
  if (!AskNumber("Master (level)", 1, 1, kMasterRows, &level)) return false;
  TTrainerRec& m = masters[static_cast<size_t>(level - 1)];
  TFields f;
  AddField(f, "Name", kFieldText, &m.name, 30);
  AddField(f, "Weapon", kFieldText, &m.weapon, 20);
  AddField(f, "Says when beaten", kFieldText, &m.beatenLine, 50);
  AddField(f, "Ready line 1 (&PWE = weapon)", kFieldText, &m.readyLine1, 50);
  AddField(f, "Ready line 2", kFieldText, &m.readyLine2, 50);
  AddField(f, "Strength", kFieldNumber, &m.strength, 0, 1, 32000);
  AddField(f, "Hit points", kFieldNumber, &m.hitPoints, 0, 1, 32000);
  AddField(f, "HP gained", kFieldNumber, &m.hpGained, 0, 0, 32000);
  AddField(f, "Strength gained", kFieldNumber, &m.strGained, 0, 0, 32000);
  AddField(f, "Defence gained", kFieldNumber, &m.defGained, 0, 0, 32000);
  AddField(f, "Experience needed", kFieldNumber, &m.expNeeded, 0, 0, 2000000000);
  // The result of EditFields is what makes the caller mark the list as changed.
  return EditFields("Master #" + std::to_string(level), f);
}

}  // namespace

void EditMasters(TGameFolder& game) {
  std::vector<TTrainerRec> masters = LoadMasters(game);
  // The list as loaded, which goes with the edits to SaveMasterChanges.
  std::vector<TTrainerRec> base = masters;
  bool changed = false;
  // Saving keeps the list on screen, now with what another session saved
  // too; a later Q leaves without asking.
  auto save = [&] {
    if (SaveTableShown(game, kTrainerFile, [&] { SaveMasterChanges(game, masters, base); }))
      changed = false;
  };
  for (;;) {
    DrawList(masters);
    std::string key = ReadChoice();
    if (key == "E") {
      if (EditMaster(masters)) changed = true;
    } else if (key == "S") {
      save();
    } else if (key == "R") {
      const std::string q =
          std::string("Delete ") + kTrainerFile + " and use the built-in masters?";
      // Restoring leaves the editor only when RestoreTableAsked reports that it went ahead;
      // otherwise the list stays as it is.
      if (RestoreTableAsked(game, kTrainerFile, q)) return;
    } else if (IsLeaveKey(key)) {
      // Q leaves at once when nothing changed or the answer is No. A Yes saves and returns to the
      // list, so leaving takes another Q; after a failed save, that Q asks again.
      if (!changed || !AskYesNo("Save changes first?")) return;
      save();
    }
  }
}
