/*
 * Builds the settings editor's working copy from the tab-separated lines the server lists, and
 * turns the operator's edits back into server commands. Every field keeps the value it loaded
 * beside the value being edited. Changed and SaveCommands both compare these two values, so they
 * agree on what counts as an edit. Games also carry IsNew and Removed flags, which decide whether
 * a game is added, deleted or only updated. The row-text helpers format one field or one game for
 * the editor's list.
 */
#include "server/srvtui/settingsmodel.h"

#include "common/text.h"
#include "platform/fs.h"
#include "server/srvutil/settings.h"

namespace {

// Value and Loaded start equal, so a new field reports no change until it is edited; a missing
// label falls back to the key.
TSetField MakeField(const TSettingDef& def, const std::string& value) {
  TSetField f;
  f.Key = def.Key;
  f.Label = def.Label ? def.Label : def.Key;
  f.Help = def.Help ? def.Help : "";
  f.IsYesNo = def.Kind == TSettingKind::YesNo;
  f.Value = f.Loaded = value;
  return f;
}

TSetGame MakeGame(char letter, const std::vector<std::string>& values) {
  TSetGame g;
  g.Letter = letter;
  // values[i] pairs with kGameSettingDefs[i], so callers must pass at least five values in that
  // order.
  for (size_t i = 0; i < 5; ++i) g.Fields.push_back(MakeField(kGameSettingDefs[i], values[i]));
  return g;
}

}  // namespace

bool TSettingsModel::Load(const std::vector<std::string>& lines) {
  Fields.clear();
  Games.clear();
  for (const std::string& line : lines) {
    std::vector<std::string> f = SplitAt(line, '\t');
    if (f.size() == 3 && f[0] == "S") {
      // A key this console does not describe (a newer server's) is still
      // shown and edited, under its own name.
      const TSettingDef* def = FindSettingDef(kServerSettingDefs, f[1]);
      // bare's key points into f[1], which outlives this MakeField call, and MakeField copies it
      // into a string.
      const TSettingDef bare{f[1].c_str(), TSettingKind::Text, ""};
      Fields.push_back(MakeField(def ? *def : bare, f[2]));
    } else if (f.size() == 7 && f[0] == "G" && !f[1].empty()) {
      // Only the first character of the letter column is kept; other record types and wrong column
      // counts are skipped.
      Games.push_back(MakeGame(f[1][0], {f[2], f[3], f[4], f[5], f[6]}));
    }
  }
  return !Fields.empty();
}

bool TSettingsModel::Changed() const {
  for (const TSetField& f : Fields)
    if (f.Changed()) return true;
  for (const TSetGame& g : Games) {
    // A loaded game marked removed, or a new one still kept, is a change; a game added and then
    // removed is not.
    if (g.IsNew != g.Removed) return true;
    // A removed game's edits are never sent, so they change nothing.
    if (g.Removed) continue;
    for (const TSetField& f : g.Fields)
      if (f.Changed()) return true;
  }
  return false;
}

std::vector<std::string> TSettingsModel::SaveCommands() const {
  std::vector<std::string> cmds;
  for (const TSetField& f : Fields)
    if (f.Changed()) cmds.push_back("set " + f.Key + " " + f.Value);
  for (const TSetGame& g : Games) {
    const std::string letter(1, g.Letter);
    if (g.Removed) {
      if (!g.IsNew) cmds.push_back("delgame " + letter);
      continue;
    }
    // A new game gets addgame and then every one of its fields, since the server holds none of its
    // values yet.
    if (g.IsNew) cmds.push_back("addgame " + letter);
    for (const TSetField& f : g.Fields)
      if (g.IsNew || f.Changed()) cmds.push_back("setgame " + letter + " " + f.Key + " " + f.Value);
  }
  return cmds;
}

int TSettingsModel::AddGame() {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    bool used = false;
    for (const TSetGame& g : Games)
      if (!g.Removed && UpperChar(g.Letter) == letter) used = true;
    if (used) continue;
    Games.push_back(
        MakeGame(letter, {"Kelvmoor", std::string("games") + plat::kPathSep + letter, "20", "60", "1"}));
    Games.back().IsNew = true;
    return static_cast<int>(Games.size()) - 1;
  }
  return -1;
}

std::string ShownValue(const TSetField& field) {
  if (field.IsYesNo) return field.Value == "1" ? "Yes" : "No";
  return field.Value.empty() ? "(blank)" : field.Value;
}

std::string FieldRowText(const TSetField& field) {
  // Pads the label to 30 columns: a 12-character label gets 18 dots, and one of 30 or more gets
  // none.
  size_t dots = field.Label.size() < 30 ? 30 - field.Label.size() : 0;
  std::string row = "  " + field.Label + " " + std::string(dots, '.') + " " + ShownValue(field);
  if (field.Changed()) row += "   (changed)";
  return row;
}

std::string GameRowText(const TSetGame& game) {
  auto value = [&](size_t i) { return game.Fields[i].Value; };
  // Name and folder are cut to 30 and 14 characters to keep the columns aligned; any Enabled value
  // but "1" shows CLOSED.
  std::string row =
      Format("  Game %s  %-30s %-14s %3s at once, %s min  %s", std::string(1, game.Letter).c_str(),
             value(0).substr(0, 30).c_str(), value(1).substr(0, 14).c_str(), value(2).c_str(),
             value(3).c_str(), value(4) == "1" ? "open" : "CLOSED");
  if (game.IsNew) row += "   (new)";
  return row;
}
