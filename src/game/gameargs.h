// The game's command line and the drop file the server writes for a visit.
//
// Command line: -d <DOOR32.SYS path> -p <game folder> [-r <screen rows>].
//
// DOOR32.SYS: text lines ended by CR LF (a lone LF is read too). The lines
// the game uses:
//   6  the user's real name: the key of the player's record
//   7  the user's handle: the name offered for a new character
//   9  minutes left: the length of this visit, which the game keeps
//  10  emulation: 1 ANSI, 0 plain text
//  11  node number (optional)
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TGameArgs {
  std::string dropPath;
  std::string gameDir;
  int rows = 24;
};

extern const char* const kGameUsage;

// Fills `out` from the arguments (without the program name); an error text,
// empty on success.
std::string ParseGameArgs(const std::vector<std::string>& args, TGameArgs* out);

struct TDropInfo {
  std::string realName;
  std::string alias;
  int64_t minutes = 0;
  bool ansi = false;
  int node = 0;
};

// An error text, empty on success.
std::string ParseDropFile(const std::string& content, TDropInfo* out);
std::string ReadDropFile(const std::string& path, TDropInfo* out);
