// Programs named without a folder: how this system spells a program's file
// name, and the lookup of such a name on the PATH.
#pragma once
#include <string>

namespace plat {

// What a program's file name ends in: ".exe" on Windows, nothing on POSIX.
extern const char kProgramSuffix[];

// Finds the program file `name` (no folder in it) in the folders of the PATH
// variable, as the system's own program start would. True and its full path.
bool FindOnPath(const std::string& name, std::string* found);

}  // namespace plat
