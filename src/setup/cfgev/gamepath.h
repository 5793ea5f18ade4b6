// Paths that event scripts name (@del, @rmdir, @makedir, an event's own
// file), read the way the DOS scripts were written for: "\" and "/" both
// separate, "." and empty parts mean nothing, trailing dots and blanks of a
// name are not part of it, and every part matches a name of the game folder
// in any letter case. The parts are then found one at a time below the game
// folder, never through a link, so a script reaches nothing outside it.
#pragma once
#include <string>
#include <vector>

#include "platform/below.h"

// A script's path taken apart: the folders on the way and the last name
// (which may hold "*" and "?" for @del).
struct TScriptPath {
  std::vector<std::string> folders;
  std::string name;
};

// The rule for a path a script names: trimmed; refused (false) when empty,
// holding ".." or ":", or beginning with a separator; then cut at every
// separator, each part without its trailing dots and blanks, and the parts
// left empty dropped. Refused as well when no part is left.
bool ParseScriptPath(const std::string& path, TScriptPath* out);

// The entry of `entries` named `name`: an exact match first, else one that
// equals it ignoring ASCII case and trailing dots and blanks.
const plat::TBelowEntry* FindEntryNoCase(const std::vector<plat::TBelowEntry>& entries,
                                         const std::string& name);

// The real names of `folders` below `base`, each found in any case and each
// a real folder (a link is never taken). False when one is missing or a link.
bool FindFoldersNoCase(const std::string& base, const std::vector<std::string>& folders,
                       std::vector<std::string>* real);

// The real names for a folder to make: the existing folders in their own
// case, the rest as written. False when a part exists as a link or a file.
bool FoldersToMake(const std::string& base, const std::vector<std::string>& folders,
                   std::vector<std::string>* real);

// base + the parts, joined with the platform's separator (for showing).
std::string JoinBelow(const std::string& base, const std::vector<std::string>& folders,
                      const std::string& name);

// @makedir: makes the folder a script names below `base`, parts found in any
// case, never through a link. False, and why, when the path is refused or
// the folder cannot be made.
bool MakeScriptFolder(const std::string& base, const std::string& named, std::string* error);
