// DOOR32.SYS, the drop file that tells a game program who is calling, and the
// node folder it is written into.
//
// The file is 11 lines, each ended by CR LF (the last one too), no byte-order
// mark: "0" (local: the game talks over its standard input and output), "0"
// (no communication handle), "38400", the BBS name, the account id, the
// user's full name, the handle (the name up to its first '@'), the security
// level (255 sysop, 10 others), minutes left, emulation (1 ANSI, 0 plain),
// and the node number.
#pragma once
#include <string>

#include "common/result.h"

struct TDropInfo {
  std::string BBSName;
  int UserId = 0;
  std::string UserName;  // a BBS player's is "name@TAG"
  bool Sysop = false;
  int TimeLimit = 60;  // minutes
  bool Ansi = true;
  int Node = 1;
};

// The drop file's exact bytes.
std::string Door32Text(const TDropInfo& info);

// ServerDir + "nodes" + separator + letter + node + separator.
std::string NodeDir(char letter, int node);

// Creates the node folder (with missing parents) and writes DOOR32.SYS into
// it, replacing an older one; *path gets the file's full path. A kWrite
// failure naming the folder or file and the system's cause otherwise.
TResult WriteDropFile(const std::string& nodeDir, const TDropInfo& info, std::string* path);
