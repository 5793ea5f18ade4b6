// The KELV 4.06 tools: the older DOS edition's PLAYER.DAT listed and edited.
#pragma once

#include "setup/kelvrec/gamefolder.h"

void OldToolsScreen(TGameFolder& game);
