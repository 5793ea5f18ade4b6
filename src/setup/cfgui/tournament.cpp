/*
 * Edits the tournament settings on a copy of the game's settings. TournamentFields binds the goal
 * fields to that copy. TournamentScreen alternates the field list with a screen where W moves to
 * the next win stat. The copy is saved once at the end, and only if something changed, so leaving
 * without changes writes nothing.
 */
#include "setup/cfgui/tournament.h"

#include "setup/cfgui/options.h"
#include "setup/cfgkit/screens.h"

TFields TournamentFields(TSettings& s) {
  TFields f;
  AddField(f, "Tournament enabled", kFieldFlag, &s.Enabled);
  AddField(f, "Days (0 = first to the goals)", kFieldNumber, &s.Days, 0, 0, 3650);
  AddField(f, "Goal: experience", kFieldNumber, &s.Experience, 0, 0, 2000000000);
  AddField(f, "Goal: dragon kills", kFieldNumber, &s.DragonKills, 0, 0, 32000);
  AddField(f, "Goal: player kills", kFieldNumber, &s.PlayerKills, 0, 0, 32000);
  AddField(f, "Goal: level", kFieldNumber, &s.Level, 0, 0, 12);
  AddField(f, "Goal: lays", kFieldNumber, &s.Lays, 0, 0, 32000);
  return f;
}

namespace {

const char* WinStatName(int index) {
  // An index outside the table shows the first name rather than reading past the end.
  return index >= 0 && index < kWinStatCount ? kWinStatNames[index] : kWinStatNames[0];
}

// The win-stat screen; true when W was pressed.
bool AskNextWinStat(int winStat) {
  Title("Tournament win stat");
  Say("  Rank a days-mode tournament by: ", kColNormal);
  SayLn(WinStatName(winStat), kColNormal);
  SayLn();
  MenuRow("W", "Change win stat");
  MenuRow("Q", "Done");
  SayLn();
  Say("  Choice: ", kColNormal);
  std::string key = ReadKey();
  SayLn(KeyEcho(key));
  return key == "W";
}

}  // namespace

void TournamentScreen(TGameFolder& game) {
  RefreshSettings(game);
  // All edits go to this copy, and the fields are bound to it, so game.settings stays as it was
  // until SaveEditedSettings.
  TSettings edited = game.settings;
  TFields fields = TournamentFields(edited);
  bool changed = false;
  for (;;) {
    const std::string title =
        std::string("Tournament  (winner by: ") + WinStatName(edited.WinStat) + ")";
    if (EditFields(title, fields,
                   "In days mode the winner is ranked by the win stat (W on the next screen).")) {
      changed = true;
    }
    if (!AskNextWinStat(edited.WinStat)) break;
    // Steps through the win stats in a cycle: the last index wraps round to 0.
    edited.WinStat = (edited.WinStat + 1) % kWinStatCount;
    changed = true;
  }
  if (changed) SaveEditedSettings(game, edited);
}
