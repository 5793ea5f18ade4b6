/*
 * Edits the weapon or armour table in memory and writes it through the stock module. EditWeapArm
 * loads the rows and keeps an untouched copy as base. It then loops: drawing the list and handling
 * one key each time. Saving passes both the edited rows and base to SaveWeapArmChanges. A failed
 * save keeps the editor open with the edits. Restoring deletes the override file and leaves at
 * once.
 */
#include "setup/cfgui/weaparmedit.h"

#include <vector>

#include "common/text.h"
#include "setup/cfgkit/fields.h"
#include "setup/cfgkit/screens.h"
#include "setup/cfgui/tableshow.h"
#include "setup/doorkit/door.h"
#include "setup/kelvrec/stock.h"

namespace {

struct TWeapArmText {
  const char* name;
  const char* header;
  const char* bonusLabel;
};

const TWeapArmText& TextsOf(TWeapArmKind kind) {
  static const TWeapArmText weapons = {
      "Weapons", "   #  Name                      Price         Strength", "Strength bonus"};
  static const TWeapArmText armour = {
      "Armour", "   #  Name                      Price         Defence", "Defence bonus"};
  return kind == TWeapArmKind::Weapons ? weapons : armour;
}

void DrawList(const TWeapArmText& t, const std::string& file, bool custom,
              const std::vector<TWeapArmRec>& rows) {
  // The title says custom when the file exists or when there are unsaved edits, so pending changes
  // already show as custom.
  Title(std::string(t.name) + (custom ? " (custom: " + file + ")" : " (built-in defaults)"));
  SayLn(t.header, kColSuccess);
  SetColour(kColNormal);
  // Row 0 is neither listed nor editable. The items are rows 1 to kWeapArmRows-1.
  for (int i = 1; i < kWeapArmRows; ++i) {
    const TWeapArmRec& r = rows[static_cast<size_t>(i)];
    SayLn(Format("  %2d  %-22s %12lld    %6lld", i, StripColours(r.name).c_str(),
                 static_cast<long long>(r.price), static_cast<long long>(r.bonus)));
  }
  SayLn();
  MenuRow("E", "Edit an item");
  MenuRow("S", "Save to " + file);
  MenuRow("R", "Restore built-in defaults (delete " + file + ")");
  MenuRow("Q", "Back");
  SayLn();
}

bool EditItem(const TWeapArmText& t, std::vector<TWeapArmRec>& rows) {
  int64_t n = 1;
  // The allowed range matches the listed rows, so n always indexes inside rows. The default is 1.
  if (!AskNumber("Item number", 1, 1, kWeapArmRows - 1, &n)) return false;
  TWeapArmRec& r = rows[static_cast<size_t>(n)];
  TFields fields;
  AddField(fields, "Name", kFieldText, &r.name, 20);
  AddField(fields, "Price", kFieldNumber, &r.price, 0, 0, 4000000000LL);
  AddField(fields, t.bonusLabel, kFieldNumber, &r.bonus, 0, 0, 32000);
  // The fields write straight into the row. The result of EditFields is taken as whether the row
  // changed.
  return EditFields(std::string(t.name) + " #" + std::to_string(n), fields);
}

}  // namespace

void EditWeapArm(TGameFolder& game, TWeapArmKind kind) {
  const TWeapArmText& t = TextsOf(kind);
  const std::string file = WeapArmFileName(kind);
  std::vector<TWeapArmRec> rows = LoadWeapArmTable(game, kind);
  std::vector<TWeapArmRec> base = rows;
  bool changed = false;
  // Captures rows and base by reference, so each save sends the latest edits.
  auto save = [&] {
    return SaveTableShown(game, file, [&] { SaveWeapArmChanges(game, kind, rows, base); });
  };
  for (;;) {
    DrawList(t, file, changed || TableFileExists(game, file), rows);
    std::string key = ReadChoice();
    if (key == "E") {
      if (EditItem(t, rows)) changed = true;
    } else if (key == "S") {
      if (save()) return;
    } else if (key == "R") {
      if (RestoreTableAsked(game, file, "Delete " + file + " and use the built-in table?")) return;
    } else if (IsLeaveKey(key)) {
      // Leaving with no changes, or answering no, returns at once and drops the edits. After a
      // yes, a failed save stays in the list.
      if (!changed || !AskYesNo("Save changes first?")) return;
      if (save()) return;
    }
  }
}
