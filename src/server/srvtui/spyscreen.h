// The console's spy: node N's screen drawn live in the console, from the
// copy of its output that the node's tap hands the link (nodetap.h). The
// first row says how to leave and how to type to the caller; the last one
// says when the console fell behind and output was dropped. Ctrl-T takes
// the keyboard (the sysop's keys go to the caller's input, as on a BBS:
// both type) and gives it back; Ctrl-] leaves, and so does Esc while the
// keyboard is not taken (taken, Esc goes to the game).
#pragma once
#include <string>
#include <vector>

#include "server/srvtui/adminlink.h"
#include "server/srvtui/ansiscreen.h"
#include "server/srvtui/consolescreen.h"

class TSpyScreen {
 public:
  TSpyScreen(TConsoleScreen& screen, TAdminLink& link, int node);
  // Runs until the sysop leaves or the caller does; answers lines for the
  // console's log pane (why it ended, or why it could not start).
  std::vector<std::string> Run();

  // How long one look waits for output, and for a key, in milliseconds: a
  // caller's output shows within about their sum.
  int ReadWaitMs = 30;
  int KeyWaitMs = 10;

  // The bytes a key sends to a caller's terminal (Enter as CR, arrows as
  // ANSI cursor keys); empty for keys that send nothing.
  static std::string KeyBytes(const plat::TConKey& key);

 private:
  void DrawAll();
  void DrawTop();
  void DrawPicture();
  void DrawBottom();
  void DrawRowCells(int consoleRow, int pictureRow);

  TConsoleScreen& screen_;
  TAdminLink& link_;
  int node_;
  TAnsiScreen picture_{24, 80};
  bool typing_ = false;
  unsigned long long dropped_ = 0;
  std::string note_;
  std::vector<std::vector<TCell>> shown_;  // per console row, what was drawn
};
