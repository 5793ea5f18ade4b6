// The set-up program's DOS prompt: DOSBox-X opened on the game folder, so
// that an IGM's own set-up program can run. The game folder is reached
// through a folder link (a junction on Windows, a symbolic link on POSIX)
// named KELV in a work folder of this run under the user's local data
// folder, so that DOSBox-X shows it as C:\KELV; when the link cannot be made
// the game folder itself is drive C:.
#pragma once
#include <string>
#include <vector>

#include "setup/kelvrec/gamefolder.h"

// The DOSBox-X program: dosbox\dosbox-x(.exe) in the folder of the set-up
// program, else dosbox-x found on the PATH; empty when neither is there.
// `expected` gets the first path, for the message.
std::string FindDosBox(const std::string& programPath, std::string* expected);

// The lines of KELVCFG.CONF. `cDrive` is what drive C: mounts (the work
// folder when the link was made, else the game folder).
std::vector<std::string> DosPromptConf(const std::string& cDrive, const std::string& dosboxDir,
                                       bool linked);

// The work folder of one run in KELVFP ("RUN" + the process id): it holds
// KELVCFG.CONF and the folder DOSC with the link KELV.
std::string DosRunFolderName(unsigned long processId);
// Removes a run's link, its DOSC folder when empty, its KELVCFG.CONF and the
// run folder when empty; nothing inside the game folder is touched.
void RemoveDosRunFolder(const std::string& kelvfp, const std::string& run);

// Runs the DOS prompt and waits until DOSBox-X ends.
void DosPrompt(TGameFolder& game);
