/*
 * Runs the full-screen settings editor. Load fills the model from the server's settings command,
 * and DrawMain and MainKey loop over a flat list of rows built by Items. Enter opens either a
 * field prompt or a screen for one game. sel_ and top_ index that list, which is rebuilt on every
 * draw and key because adding or removing games changes it. Edits change only the model; Save
 * sends the model's save commands over the link and reports any ERR reply. SetRedraw points the
 * screen at whichever view is showing, so a redraw shows the right one.
 */
#include "server/srvtui/settingseditor.h"

#include "common/text.h"

namespace {

// True only for an ordinary character key with code c.
bool IsChar(const plat::TConKey& key, unsigned char c) {
  return key.Kind == plat::EConKey::Char && key.Ch == c;
}

}  // namespace

bool TSettingsEditor::Load() {
  std::vector<std::string> lines;
  link_.Command("settings", lines);
  return model_.Load(lines);
}

// The order is the fields, a blank row, the games header, each game not removed, then "Add a
// game". There are at least three items, and the last one can always be chosen.
std::vector<TSettingsEditor::TItem> TSettingsEditor::Items() const {
  std::vector<TItem> items;
  for (size_t i = 0; i < model_.Fields.size(); ++i)
    items.push_back({EItem::Field, static_cast<int>(i)});
  items.push_back({EItem::Blank, 0});
  items.push_back({EItem::GamesHeader, 0});
  for (size_t i = 0; i < model_.Games.size(); ++i)
    if (!model_.Games[i].Removed) items.push_back({EItem::Game, static_cast<int>(i)});
  items.push_back({EItem::AddGame, 0});
  return items;
}

// sel_ is clamped and then moved forward past rows that can't be chosen; the move stops at the
// last item, "Add a game", which can be chosen.
void TSettingsEditor::KeepSelectionValid(const std::vector<TItem>& items) {
  const int last = static_cast<int>(items.size()) - 1;
  if (sel_ > last) sel_ = last;
  if (sel_ < 0) sel_ = 0;
  while (sel_ < last && !Selectable(items[static_cast<size_t>(sel_)])) ++sel_;
  // Item rows run from screen row 4 to h-3. For example, with h=30 there are 24 rows, and sel_=30
  // with top_=0 gives top_=7.
  const int rows = screen_.Height() - 6;
  if (sel_ < top_) top_ = sel_;
  if (sel_ >= top_ + rows) top_ = sel_ - rows + 1;
  // After the list shrinks, a top_ beyond its end starts the view from the top again.
  if (top_ > last) top_ = 0;
}

void TSettingsEditor::DrawHeader(const std::string& title, const std::string& keys) {
  const int w = screen_.Width();
  screen_.DrawRow(1, FitRow(" " + title, w, kWhite, kBlue));
  screen_.DrawRow(2, FitRow(" " + keys, w, kLightCyan, kBlack));
  screen_.DrawRow(3, FitRow("", w, kLightGrey, kBlack));
}

// Rows 1 to 3 hold the header, 4 to h-3 the items, h-2 the help, h-1 the message and h the restart
// note.
void TSettingsEditor::DrawMain() {
  const int w = screen_.Width(), h = screen_.Height();
  std::vector<TItem> items = Items();
  KeepSelectionValid(items);
  DrawHeader("Settings - kelvsrv.ini", "Up/Down choose   Enter change   S save   Esc leave");
  const int rows = h - 6;
  for (int r = 0; r < rows; ++r) {
    const int i = top_ + r;
    TRow row = FitRow("", w, kWhite, kBlack);
    if (i < static_cast<int>(items.size())) {
      const TItem& item = items[static_cast<size_t>(i)];
      switch (item.Kind) {
        case EItem::Field:
          row = FitRow(FieldRowText(model_.Fields[static_cast<size_t>(item.Index)]), w, kWhite,
                       kBlack);
          break;
        case EItem::Blank:
          break;
        case EItem::GamesHeader:
          row = FitRow("  Games", w, kLightCyan, kBlack);
          break;
        case EItem::Game:
          row =
              FitRow(GameRowText(model_.Games[static_cast<size_t>(item.Index)]), w, kWhite, kBlack);
          break;
        case EItem::AddGame:
          row = FitRow("  Add a game", w, kLightGreen, kBlack);
          break;
      }
      if (i == sel_) row.Fg = kBlack, row.Bg = kLightCyan;
    }
    screen_.DrawRow(4 + r, row);
  }
  // KeepSelectionValid has put sel_ inside the list, so this index is in range.
  const TItem& item = items[static_cast<size_t>(sel_)];
  std::string help;
  if (item.Kind == EItem::Field)
    help = " " + model_.Fields[static_cast<size_t>(item.Index)].Help;
  else if (item.Kind == EItem::AddGame)
    help = " A new game gets its own folder and players.";
  else if (item.Kind == EItem::Game)
    help = " Enter to change this game.";
  screen_.DrawRow(h - 2, FitRow(help, w, kDarkGrey, kBlack));
  screen_.DrawRow(h - 1, FitRow(message_.empty() ? "" : " " + message_, w, messageColour_, kBlack));
  screen_.DrawRow(h, FitRow(" Changes are used when the server restarts; you are asked after "
                            "saving.",
                            w, kDarkGrey, kBlack));
  // The cursor is parked in the bottom-right corner, out of the way.
  screen_.PlaceCursor(h, w - 1);
}

// If the settings can't be loaded, nothing is drawn. Each key runs through MainKey until it
// returns false, and the restart question follows only a successful save.
void TSettingsEditor::Run() {
  if (!Load()) {
    screen_.AddLine("The server did not send its settings.", kLightRed);
    return;
  }
  screen_.ClearAll();
  screen_.SetRedraw([this] { DrawMain(); });
  for (;;) {
    DrawMain();
    plat::TConKey key;
    // A read that times out after a second just redraws.
    if (!screen_.ReadKey(1000, &key)) continue;
    if (key.Kind == plat::EConKey::Resize) continue;
    if (!MainKey(key)) break;
  }
  screen_.SetRedraw(nullptr);
  if (!saved_) return;
  screen_.AddLine("Settings saved to kelvsrv.ini.", kWhite);
  if (screen_.YesNo(
          "Restart the server now to use them (players online are disconnected first)?")) {
    std::vector<std::string> out;
    link_.Command("restart", out);
    for (const std::string& line : out) screen_.AddLine(line, kWhite);
  } else {
    screen_.AddLine("They will be used the next time the server starts (type restart).", kWhite);
  }
}

bool TSettingsEditor::MainKey(const plat::TConKey& key) {
  // Clearing the message on every key makes it last only until the next key.
  message_.clear();
  if (key.Kind == plat::EConKey::Close) return false;
  std::vector<TItem> items = Items();
  KeepSelectionValid(items);
  const int last = static_cast<int>(items.size()) - 1;
  switch (key.Kind) {
    // Up and Down skip the blank row and the header; at either end the selection stays where it
    // is.
    case plat::EConKey::Up:
      for (int i = sel_ - 1; i >= 0; --i)
        if (Selectable(items[static_cast<size_t>(i)])) {
          sel_ = i;
          break;
        }
      return true;
    case plat::EConKey::Down:
      for (int i = sel_ + 1; i <= last; ++i)
        if (Selectable(items[static_cast<size_t>(i)])) {
          sel_ = i;
          break;
        }
      return true;
    case plat::EConKey::PgUp:
      // If index 0 is the blank row because there are no fields, KeepSelectionValid moves the
      // selection forward on the next draw.
      sel_ = 0;
      return true;
    case plat::EConKey::PgDn:
      sel_ = last;
      return true;
    case plat::EConKey::Char:
      break;
    default:
      return true;  // other extended keys do nothing
  }
  // After a prompt or a game screen, the whole screen is cleared for the main view, and the editor
  // is left if the screen is closing.
  if (key.Ch == 13) {
    Enter(items[static_cast<size_t>(sel_)]);
    screen_.ClearAll();
    return !screen_.Closing();
  }
  if (key.Ch == 27) {
    // Esc leaves at once when nothing has changed; with changes, it leaves only when the operator
    // answers yes.
    return model_.Changed() && !screen_.YesNo("Leave without saving the changes?");
  }
  if (key.Ch == 'S' || key.Ch == 's') {
    if (!model_.Changed()) {
      SetMessage("Nothing has changed.", kLightGrey);
      return true;
    }
    if (Save()) {
      // saved_ makes Run offer the restart after leaving.
      saved_ = true;
      return false;
    }
    // Whatever was applied stays applied: show the server's state now.
    Load();
    return true;
  }
  return true;
}

void TSettingsEditor::Enter(const TItem& item) {
  switch (item.Kind) {
    case EItem::Field:
      EditField(model_.Fields[static_cast<size_t>(item.Index)]);
      break;
    case EItem::Game:
      GameScreen(model_.Games[static_cast<size_t>(item.Index)]);
      break;
    case EItem::AddGame: {
      // AddGame returns a negative index when no game can be added.
      int i = model_.AddGame();
      if (i < 0) {
        SetMessage("There are already 26 games.", kLightRed);
        break;
      }
      GameScreen(model_.Games[static_cast<size_t>(i)]);
      // The new game's row (it comes just before "Add a game").
      sel_ = static_cast<int>(Items().size()) - 2;
      break;
    }
    default:
      break;
  }
}

// A yes/no field toggles: "1" becomes "0", and any other value becomes "1". Other fields are typed
// on the bottom row. Enter stores the text with its surrounding spaces trimmed, while Esc or Close
// keep the old value.
void TSettingsEditor::EditField(TSetField& field) {
  if (field.IsYesNo) {
    field.Value = field.Value == "1" ? "0" : "1";
    return;
  }
  const int w = screen_.Width(), h = screen_.Height();
  const std::string prompt = " " + field.Label + ": ";
  std::string typed = field.Value;
  for (;;) {
    const std::string row = prompt + typed;
    screen_.DrawRow(h, FitRow(row, w, kYellow, kBlack));
    // The cursor goes just after the typed text, but never past column w-1.
    screen_.PlaceCursor(
        h, static_cast<int>(row.size()) + 1 < w ? static_cast<int>(row.size()) + 1 : w - 1);
    plat::TConKey key;
    if (!screen_.ReadKey(1000, &key)) continue;
    if (key.Kind == plat::EConKey::Close) return;
    if (key.Kind != plat::EConKey::Char) continue;
    if (key.Ch == 13) {
      field.Value = Trim(typed);
      return;
    }
    if (key.Ch == 27) return;
    if (key.Ch == 8 || key.Ch == 127) {
      if (!typed.empty()) typed.pop_back();
    } else if (key.Ch >= 32 && key.Ch <= 126 && static_cast<int>(row.size()) + 1 < w - 2) {
      typed.push_back(static_cast<char>(key.Ch));
    }
  }
}

// The five fields go on rows 4 to 8 and the remove line on row 10; sel 5 selects the remove line.
void TSettingsEditor::DrawGame(const TSetGame& game, int sel) {
  const int w = screen_.Width(), h = screen_.Height();
  DrawHeader(std::string("Settings - game ") + game.Letter,
             "Up/Down choose   Enter change   Esc back to the settings");
  for (int i = 0; i < 5; ++i) {
    TRow row = FitRow(FieldRowText(game.Fields[static_cast<size_t>(i)]), w, kWhite, kBlack);
    if (i == sel) row.Fg = kBlack, row.Bg = kLightCyan;
    screen_.DrawRow(4 + i, row);
  }
  screen_.DrawRow(9, FitRow("", w, kWhite, kBlack));
  TRow remove = FitRow("  Remove this game from the server", w, kLightRed, kBlack);
  if (sel == 5) remove.Fg = kBlack, remove.Bg = kLightCyan;
  screen_.DrawRow(10, remove);
  // Rows below the list are blanked except h-2, which the help line fills next.
  for (int r = 11; r <= h; ++r)
    if (r != h - 2) screen_.DrawRow(r, FitRow("", w, kWhite, kBlack));
  std::string help = sel < 5 ? " " + game.Fields[static_cast<size_t>(sel)].Help
                             : " Its folder (players, settings) is kept; add the game again to "
                               "bring it back.";
  screen_.DrawRow(h - 2, FitRow(help, w, kDarkGrey, kBlack));
  screen_.PlaceCursor(h, w - 1);
}

void TSettingsEditor::GameScreen(TSetGame& game) {
  int sel = 0;
  screen_.ClearAll();
  // The redraw captures the local sel by reference, so it is put back to DrawMain before this
  // function returns.
  screen_.SetRedraw([&] { DrawGame(game, sel); });
  for (;;) {
    DrawGame(game, sel);
    plat::TConKey key;
    if (!screen_.ReadKey(1000, &key)) continue;
    if (key.Kind == plat::EConKey::Close) break;
    if (key.Kind == plat::EConKey::Up) {
      if (sel > 0) --sel;
    } else if (key.Kind == plat::EConKey::Down) {
      if (sel < 5) ++sel;
    } else if (IsChar(key, 27)) {
      break;
    } else if (IsChar(key, 13)) {
      if (sel < 5) {
        EditField(game.Fields[static_cast<size_t>(sel)]);
      } else if (screen_.YesNo(std::string("Remove game ") + game.Letter + " from the server?")) {
        // The game is only marked removed and stays in the model; Items then leaves it out, and
        // the save commands carry the removal.
        game.Removed = true;
        break;
      }
    }
  }
  screen_.SetRedraw([this] { DrawMain(); });
}

// Every save command is sent even after one fails, and all replies are gathered in one vector.
// Each ERR line overwrites the message, so the last refusal is the one shown.
bool TSettingsEditor::Save() {
  std::vector<std::string> replies;
  for (const std::string& cmd : model_.SaveCommands()) link_.Command(cmd, replies);
  bool ok = true;
  for (const std::string& line : replies) {
    if (line.compare(0, 4, "ERR ") != 0) continue;
    SetMessage("Not saved: " + line.substr(4), kLightRed);
    ok = false;
  }
  return ok;
}
