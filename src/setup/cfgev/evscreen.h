// The LADY events screen: the installed events listed, installed from their
// .LDY files, switched on and off, viewed and uninstalled; the game's
// scripts follow the list after every change.
#pragma once
#include <string>

#include "setup/kelvrec/gamefolder.h"

void LadyEventsScreen(TGameFolder& game);

// The install steps for one answer to the "File" prompt (a name in the game
// folder or a path to copy in from elsewhere).
void InstallEvent(TGameFolder& game, const std::string& answer);
