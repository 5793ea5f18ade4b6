// Programs the operator's console starts for the operator (the set-up
// program, a DOS emulator), and the folder links that a DOS prompt mounts.
// Unlike TChildProcess these programs talk to the operator directly, not
// through pipes of ours.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace plat {

// Where RunForOperator gives the program a console window of its own and
// returns at once (Windows): true. Where it runs the program in the
// foreground of this terminal and returns when it ends (POSIX): false; the
// caller suspends its screen around the call then.
extern const bool kOperatorRunOpensWindow;

// Runs `program` with `args` in `workDir` for the operator (see above). The
// program gets this console's keyboard and screen to itself; our signals and
// handles do not reach it. *exitCode gets its exit code when it was waited
// for, else -1. False and the system's error text when it could not start.
// While it is waited for, `quit` is asked a few times a second; once it says
// yes (the process is to end) the program gets a hang-up, as if its
// terminal had closed, and is killed if it has not ended two seconds later.
bool RunForOperator(const std::string& program, const std::vector<std::string>& args,
                    const std::string& workDir, int* exitCode, std::string* error,
                    const std::function<bool()>& quit = nullptr);

// Starts a program that opens a window of its own (DOSBox-X), in `workDir`,
// with no console and none of our handles, not waited for; it keeps running
// when we end. False and the system's error text when it could not start.
bool StartDetached(const std::string& program, const std::vector<std::string>& args,
                   const std::string& workDir, std::string* error);

// Makes `link` show the folder `target`: a directory junction on Windows, a
// symbolic link on POSIX. False and an error text when it cannot be made.
bool MakeFolderLink(const std::string& link, const std::string& target, std::string* error);

// Removes a folder link (or an empty folder) at `path`. Never removes
// anything inside a folder, so a link's target and a real folder with
// content are safe. True when nothing is at `path` afterwards.
bool RemoveFolderLink(const std::string& path);

}  // namespace plat
