// One game folder as a program works on it: the folder, its kelv.ini
// settings, how the session came in, and the game files kept open. Made once
// by the program's start and handed by reference to whatever reads or writes
// the game's files.
#pragma once
#include <memory>
#include <string>

#include "setup/kelvrec/settings.h"

class TRecFile;

struct TGameFolder {
  TGameFolder();
  explicit TGameFolder(const std::string& folder);
  ~TGameFolder();
  TGameFolder(const TGameFolder&) = delete;
  TGameFolder& operator=(const TGameFolder&) = delete;

  std::string dir;  // absolute, ending in a path separator
  TSettings settings;
  // True when kelvcfg runs for a caller over the server's relay ("-remote",
  // given by the server only).
  bool relayed = false;

  // player.bin and state.bin, opened on first use (see gamefiles.h).
  std::unique_ptr<TRecFile> playerFile;
  std::unique_ptr<TRecFile> stateFile;
};
