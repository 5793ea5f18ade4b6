// The player editor: the records of player.bin listed 15 to a page, with
// editing, deleting, new days and clearing "on now" marks. It works on the
// live file while the game may run on other nodes.
#pragma once
#include <string>

#include "setup/kelvrec/gamefolder.h"
#include "setup/kelvrec/playerrec.h"

// Records listed on one page.
constexpr int kPlayersPerPage = 15;

// A player's name as the editor shows it: without colour codes, and with
// control characters (which a terminal would act on) shown as "?".
std::string ShownPlayerName(const std::string& name);

// One list row without its line end, as written (colours aside):
// "  %3d  %-22s %3d %11d  " and "dead "/"alive", " on", " inn"; or
// "  %3d  (deleted)".
std::string PlayerRowText(int n, const TPlayerRec& rec);

void PlayerEditor(TGameFolder& game);
