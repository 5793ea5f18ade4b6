// The Other Places screen: the IGMs of 3RDPARTY.DAT listed, added and
// removed, and the DOS prompt to run an IGM's own set-up program.
#pragma once

#include "setup/kelvrec/gamefolder.h"

void OtherPlacesScreen(TGameFolder& game);
