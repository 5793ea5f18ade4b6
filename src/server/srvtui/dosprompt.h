// What a DOS prompt on a game folder needs before DOSBox-X starts: the drive
// that shows the game folder as C:\KELV\ (a folder link in the server's nodes
// folder) and the DOSBox-X configuration file DOSPROMP.CONF.
#pragma once
#include <string>

// The folder DOSBox-X mounts as drive C and where the game folder is on
// the DOS side ("C:\" or "C:\KELV\").
struct TDosMount {
  std::string Mount;
  std::string DosGameDir;
};

// True when kelv.ini (its text) says the game runs in C:\ itself: a line
// that, without blanks and upper-cased, reads DOSGAMEDIR=C:\ .
bool KelvIniRunsInDriveRoot(const std::string& kelvIni);

// Decides the mount for game `letter` in `gameFolder` (no trailing
// separator): the game folder itself as C: when its kelv.ini asks for it or
// the link cannot be made; otherwise <server>nodes/<L>DOS/DOSC with a fresh
// link KELV in it pointing at the game folder.
TDosMount PrepareDosMount(const std::string& serverDir, char letter, const std::string& gameFolder);

// The text of DOSPROMP.CONF, CR LF line ends.
std::string DosPromptConf(char letter, const TDosMount& mount);
