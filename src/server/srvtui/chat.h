// The console's side of a chat with one caller: the caller's lines above,
// the sysop's below, the line being typed at the bottom. Esc ends the chat;
// the caller is then back where they were (the menu, or the game).
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "server/srvtui/adminlink.h"
#include "server/srvtui/consolescreen.h"

class TChatScreen {
 public:
  TChatScreen(TConsoleScreen& screen, TAdminLink& link, int node);
  // Runs until Esc or until the caller leaves; answers lines for the log pane.
  std::vector<std::string> Run();

  int ReadWaitMs = 30;
  int KeyWaitMs = 10;

 private:
  void DrawAll();
  void DrawHalves();
  void DrawTyped();

  TConsoleScreen& screen_;
  TAdminLink& link_;
  int node_;
  std::deque<std::string> caller_, sysop_;
  std::string typed_, partial_;
};
