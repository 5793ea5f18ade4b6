// Game folders: filling a game folder from the template folder, under the
// template lock, so that sessions, the start sequence and a game reset never
// copy into one folder at the same time.
#pragma once
#include "server/srvutil/settings.h"

// Creates the game folder and copies in every file of the template folder
// `templateDir` (ends in a separator) that it lacks.
// Existing files are never overwritten; template sub-folders are skipped.
// False (with the reason logged) when the folder cannot be made or a copy fails.
bool FillGameDir(const std::string& templateDir, const TGameCfg& game);
