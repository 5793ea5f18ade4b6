// The tournament screens: the [Tournament] goals of kelv.ini as a field
// list, and the win stat by which a days-mode tournament is ranked.
#pragma once
#include "setup/cfgkit/fields.h"
#include "setup/kelvrec/gamefolder.h"
#include "setup/kelvrec/settings.h"

// The goal fields bound to s (everything but the win stat).
TFields TournamentFields(TSettings& s);

// Alternates between the field list and the win-stat screen until the
// win-stat screen is left with a key other than W; kelv.ini is rewritten when
// a field was changed or W was pressed.
void TournamentScreen(TGameFolder& game);
