// Starting a new game: the players, mail, logs, talk and game state are
// deleted; kelv.ini, the tables, 3RDPARTY.DAT, node files and event scripts stay.
#pragma once
#include <string>
#include <vector>

#include "setup/kelvrec/gamefolder.h"

// The names deleted, in this order, matched without regard to letter case
// ("*" any run of characters, "?" any one).
extern const std::vector<std::string> kResetPatterns;

// Deletes the matching files (not folders) in `folder`; the number deleted.
// A file that cannot be deleted is skipped and not counted.
int DeleteGameFiles(const std::string& folder);

// With ask: a screen that explains and asks twice, then the count on screen.
// Without ask (no door kit running): the count line on standard output.
void ResetGame(TGameFolder& game, bool ask);
