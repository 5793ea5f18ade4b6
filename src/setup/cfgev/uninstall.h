// What an event's @#UNINSTALL quest removes: "@del pattern" (files; "*" and
// "?" only in a sub-folder) and "@rmdir path" (a folder, when empty), every
// path inside the game folder. Anything else a script names is ignored.
#pragma once
#include <string>
#include <vector>

#include "setup/cfgev/ladyev.h"

struct TUninstallList {
  std::vector<std::string> files;    // full paths
  std::vector<std::string> folders;  // full paths
};


// The files and folders the event's script would remove, without those
// files directly in the game folder named `keep` (any case; empty: none).
TUninstallList CollectUninstall(const TLadyEv& ev, const std::string& keep);

// Shows the list, asks, and removes (folders only when empty). Nothing
// happens when the script names nothing; a missing script is mentioned.
void UninstallEventFiles(const TLadyEv& ev, const std::string& keep);
