// File building blocks shared by the set-up screens, the event scripts and
// the old-version tools. Game files are found through the game file path rule
// (GamePrefix), for the game folder and settings the program entry set.
#pragma once
#include <string>
#include <vector>

#include "setup/cfgkit/result.h"
#include "setup/kelvrec/gamefolder.h"

// The folder part of the game file path of any name, with its trailing
// separator.
std::string GameFolder(const TGameFolder& game);
// GameFolder plus the name of its entry that equals `name` in any letter
// case; empty when there is none.
std::string FindGameFile(const TGameFolder& game, const std::string& name);

// The file's lines (CR LF or LF ends); empty when it does not exist.
std::vector<std::string> LoadLines(const std::string& path);
// Writes every line with CR LF, replacing the file in one step (the old file
// stays whole when writing fails). On failure the message names the file and
// the system's cause.
TCfgResult SaveLines(const std::vector<std::string>& lines, const std::string& path);
// A text copy: the source's lines written to the target with CR LF.
TCfgResult CopyLines(const std::string& from, const std::string& to);
// A byte-for-byte copy, creating or replacing the target. Fails when the
// source cannot be read or the target written.
TCfgResult CopyFileBytes(const std::string& from, const std::string& to);
// The path with its extension replaced: cut before the last dot when no
// slash or backslash comes after it, then `ext` appended ("3RDPARTY.DAT",
// ".BAK" -> "3RDPARTY.BAK").
std::string ChangeExt(const std::string& path, const std::string& ext);
