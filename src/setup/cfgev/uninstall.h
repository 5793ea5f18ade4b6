// What an event's @#UNINSTALL quest removes: "@del pattern" (files; "*" and
// "?" only in a sub-folder) and "@rmdir path" (a folder, when empty), every
// path inside the game folder. Anything else a script names is ignored.
//
// The list is made first and shown; the removal later walks from the game
// folder again one name at a time and never through a link, so a folder
// swapped for a link while the sysop reads the list is not followed.
#pragma once
#include <string>
#include <vector>

#include "setup/cfgev/ladyev.h"
#include "setup/kelvrec/gamefolder.h"

// One file or folder to remove: its real names below the game folder, and
// the full path shown to the sysop.
struct TUninstallItem {
  std::vector<std::string> folders;
  std::string name;
  std::string path;
};

struct TUninstallList {
  std::vector<TUninstallItem> files;
  std::vector<TUninstallItem> folders;
};

// The files and folders the event's script would remove, without those
// files directly in the game folder named `keep` (any case; empty: none).
TUninstallList CollectUninstall(TGameFolder& game, const TLadyEv& ev, const std::string& keep);

// Shows the list, asks, and removes (folders only when empty). Nothing
// happens when the script names nothing; a missing script is mentioned.
void UninstallEventFiles(TGameFolder& game, const TLadyEv& ev, const std::string& keep);
