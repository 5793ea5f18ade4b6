// Where the game's data files are, and the kept-open player and state files.
//
// Game file path rule: the base is GamePrefix when it is absolute (begins
// with a slash or a backslash, or a drive letter and ':'), else the game
// folder followed by GamePrefix (empty GamePrefix: the game folder). A base
// that is an existing folder gets a separator at its end; the file name is
// then appended as it stands, so GamePrefix may name a folder or be a plain
// file-name prefix. Either separator may be written in the settings.
//
// Menu file lookup: the base is MenuDir (joined the same way) when it names
// an existing folder, else the game file base; the file there when it
// exists, else the file in the game folder.
//
// An existing file whose name differs only in letter case is found as the
// file asked for (the game was made for a system whose names ignore case).
#pragma once
#include <string>

#include "setup/kelvrec/gamefolder.h"
#include "setup/kelvrec/playerrec.h"
#include "setup/kelvrec/settings.h"
#include "setup/kelvrec/staterec.h"

// The path as it stands when it exists, else the entry of its folder whose
// name matches in another letter case, else the path as it stands.
std::string MatchNameCase(const std::string& path);

std::string GameFilePath(const std::string& gameDir, const TSettings& s, const std::string& name);
std::string MenuFilePath(const std::string& gameDir, const TSettings& s, const std::string& name);
// The same for a game folder and its settings.
std::string GameFilePath(const TGameFolder& folder, const std::string& name);
std::string MenuFilePath(const TGameFolder& folder, const std::string& name);

// player.bin, opened on first use and kept open. A record is locked for each
// read and write unless this program already holds its lock; with keepLock
// the lock taken stays held (for a read-modify-write). Waits as long as
// another program holds the record.
int PlayerCount(TGameFolder& folder);
// Defaults with valid false when n is out of range.
TPlayerRec ReadPlayer(TGameFolder& folder, int n, bool keepLock = false);
void WritePlayer(TGameFolder& folder, const TPlayerRec& rec, bool keepLock = false);
// Releases a lock kept by ReadPlayer or WritePlayer (nothing when not held).
void UnlockPlayer(TGameFolder& folder, int n);

// state.bin, opened on first use and kept open; read and written unlocked.
// A missing or empty file gets a default record 0 on the first read.
TStateRec ReadState(TGameFolder& folder);
void WriteState(TGameFolder& folder, const TStateRec& rec);
// Whether state.bin is open or exists (today's game day needs no new file).
bool StateFileAvailable(const TGameFolder& folder);

// Closes the kept-open files (locks released) so the next use opens them
// again; before a game reset deletes them.
void CloseGameFiles(TGameFolder& folder);
