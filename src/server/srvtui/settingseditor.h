// The console's full-screen settings editor: loads the server's settings
// over the link, lets the operator change fields and add or remove games,
// and on saving sends only the differences, then offers the restart that
// puts them to use. Runs on the console thread; the console's polling waits.
#pragma once
#include <string>
#include <vector>

#include "server/srvtui/adminlink.h"
#include "server/srvtui/consolescreen.h"
#include "server/srvtui/settingsmodel.h"

class TSettingsEditor {
 public:
  TSettingsEditor(TConsoleScreen& screen, TAdminLink& link) : screen_(screen), link_(link) {}
  // From loading to the closing messages in the console's log pane.
  void Run();

  const TSettingsModel& Model() const { return model_; }

 private:
  enum class EItem { Field, Blank, GamesHeader, Game, AddGame };
  struct TItem {
    EItem Kind;
    int Index;  // into the model's Fields or Games
  };

  bool Load();
  std::vector<TItem> Items() const;
  static bool Selectable(const TItem& item) {
    return item.Kind == EItem::Field || item.Kind == EItem::Game || item.Kind == EItem::AddGame;
  }
  void KeepSelectionValid(const std::vector<TItem>& items);
  void DrawMain();
  // One key on the main screen; false when the editor is to be left.
  bool MainKey(const plat::TConKey& key);
  void Enter(const TItem& item);
  void EditField(TSetField& field);
  void GameScreen(TSetGame& game);
  void DrawGame(const TSetGame& game, int sel);
  bool Save();
  void SetMessage(const std::string& text, int colour) {
    message_ = text;
    messageColour_ = colour;
  }
  void DrawHeader(const std::string& title, const std::string& keys);

  TConsoleScreen& screen_;
  TAdminLink& link_;
  TSettingsModel model_;
  int sel_ = 0;  // index into Items()
  int top_ = 0;  // first item shown
  std::string message_;
  int messageColour_ = 7;
  bool saved_ = false;
};
