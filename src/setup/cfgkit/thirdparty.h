// 3RDPARTY.DAT, the game's list of DOS in-game modules (IGMs): pairs of
// lines, a DOS command line ("*" stands for the node number) and the name
// players see. Lines beginning with ";" are comments and blank lines are
// skipped; a command on the last line, with no name after it, is no entry.
// The file is always rewritten whole, after a copy of the old one to
// 3RDPARTY.BAK.
#pragma once
#include <string>
#include <vector>

#include "setup/cfgkit/result.h"
#include "setup/kelvrec/gamefolder.h"

// The two comment lines a new file begins with.
extern const char* const kIgmHeader1;  // ";-=-=-=-= KELV'S INTERNAL 3RD PARTY ..."
extern const char* const kIgmHeader2;  // ";(Two lines for each IGM: the command, then its name)"

struct TIgmEntry {
  size_t line = 0;  // index of the command line; the name is the line after it
  std::string command;
  std::string name;
};

// The entries of the file's lines, in order.
std::vector<TIgmEntry> FindIgmEntries(const std::vector<std::string>& lines);

// The game folder's 3RDPARTY.DAT under its own name when one exists in any
// letter case, else the game folder + "3RDPARTY.DAT".
std::string ThirdPartyPath(TGameFolder& game);

// Appends one entry; a file without lines gets the two header lines first.
void AddIgmEntry(std::vector<std::string>& lines, const std::string& command,
                 const std::string& name);
// Removes the entry's two lines. False when `entry` is not one of `lines`.
bool RemoveIgmEntry(std::vector<std::string>& lines, const TIgmEntry& entry);

// Writes the lines to `path` (CR LF, crash-safe), first copying an existing
// file to the same name with ".BAK" as its extension. On failure the file is
// unchanged and the message says what failed and why.
TCfgResult SaveIgmFile(const std::vector<std::string>& lines, const std::string& path);
