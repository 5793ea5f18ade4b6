// What the set-up program's DOS prompt needs from the system: the user's
// local data folder for its work files, a program found on the search path,
// and a program that opens a window of its own, started and waited for.
#pragma once
#include <string>
#include <vector>

namespace plat {

// The ending of program files: ".exe" on Windows, nothing on POSIX.
extern const char kExeSuffix[];

// The user's folder for local application data, without a trailing
// separator: LOCALAPPDATA on Windows; $XDG_DATA_HOME, else $HOME/.local/share
// on POSIX. The temporary folder when none of them is set.
std::string LocalDataDir();

// The full path of `name` in the folders of the PATH variable (on Windows
// with ".exe" added when it has no extension); empty when it is not there.
std::string FindOnPath(const std::string& name);

// Starts `program` with `args` in `workDir` (empty: ours) in a window of its
// own (no console of ours and none of our handles: its standard input and
// output are not our pipes), and waits until it ends. False and the system's
// error text when it could not start; *exitCode gets its exit code.
bool RunInOwnWindow(const std::string& program, const std::vector<std::string>& args,
                    const std::string& workDir, int* exitCode, std::string* error);

// This process's id, to name work files that two runs at once must not
// share.
unsigned long OwnProcessId();

}  // namespace plat
