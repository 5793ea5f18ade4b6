// Hints for running the game as a door of other BBS software.
#pragma once

#include "setup/kelvrec/gamefolder.h"

void ShowInstallHelp(TGameFolder& game);
