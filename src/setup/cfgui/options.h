// The game options screen: every key of kelv.ini ahead of the sections and
// the [IGM] keys as one field list.
#pragma once
#include "setup/cfgkit/fields.h"
#include "setup/kelvrec/gamefolder.h"
#include "setup/kelvrec/settings.h"

// The option fields bound to s, in the order shown (34 fields, three pages).
// NewUglyStick has no row: it keeps the value it was loaded with.
TFields GameOptionFields(TSettings& s);

// Edits the options; kelv.ini is rewritten only when a field was changed.
void GameOptionsScreen(TGameFolder& game);

// Writes the keys `edited` changes over kelv.ini as it is now (another
// session may have saved meanwhile) and takes the file's settings as the
// program's, then reports it; a changed GamePrefix closes the kept-open
// player and state files so that they are found by the new prefix. When the
// file cannot be written, the settings stay as they were and the error is
// shown instead.
void SaveEditedSettings(TGameFolder& game, const TSettings& edited);

// Reads kelv.ini again, so that a screen shows what another session saved.
void RefreshSettings(TGameFolder& game);
