// Where a session may put and empty the game's data. A sysop who runs kelvcfg
// from the caller menu reaches it over the server's relay: such a session
// may not point the game's data (GamePrefix) or menus (MenuDir) outside the
// game folder, and its reset empties only a folder inside the game folder.
// Outside folders are for the machine's own operator: kelvcfg started by
// hand or by the server's console. Every check follows links first.
#pragma once
#include <string>

#include "setup/cfgkit/result.h"
#include "setup/kelvrec/gamefolder.h"
#include "setup/kelvrec/settings.h"

// The folder the game's data files are in by the game file path rule.
std::string DataFolder(const std::string& gameDir, const TSettings& s);

// Ok when `edited` may be saved over `before` in the session on `game`
// (game.relayed); otherwise refused with the reason for the sysop.
TCfgResult DataFolderRefusal(const TGameFolder& game, const TSettings& before,
                             const TSettings& edited);

// Ok when a reset may empty `folder` in the session on `game`; otherwise why
// not.
TCfgResult ResetRefusal(const TGameFolder& game, const std::string& folder);

// Ok when `edited` may be saved over `before` in this session; otherwise
// refused with the reason. A relayed session changes no setting that the game later runs
// as a program or as DOS commands (the DOSBox-X command and its cycles, the
// DOS commands run first, the DOS path of the game folder).
TCfgResult ProgramSettingsRefusal(const TGameFolder& game, const TSettings& before,
                                  const TSettings& edited);
