#include "setup/cfgev/uninstall.h"

#include "common/text.h"
#include "platform/fs.h"
#include "platform/launch.h"
#include "setup/cfgev/ldyscript.h"
#include "setup/cfgui/cfgfiles.h"
#include "setup/cfgui/reset.h"
#include "setup/cfgui/screens.h"

namespace {

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

void AddOnce(std::vector<std::string>& list, const std::string& item) {
  for (const std::string& have : list)
    if (have == item) return;
  list.push_back(item);
}

// The event's script, only when its file name stays in the game folder.
bool EventScriptPath(const TLadyEv& ev, std::string* path) {
  std::string full;
  if (!SafeGamePath(GameFolder(), ev.file, &full)) return false;
  size_t sep = full.find_last_of(plat::kPathSep);
  std::string real;
  if (!plat::FindNameNoCase(full.substr(0, sep + 1), full.substr(sep + 1), &real)) return false;
  *path = full.substr(0, sep + 1) + real;
  return plat::FileExists(*path);
}

void CollectDel(const std::string& pattern, TUninstallList& list) {
  const std::string game = GameFolder();
  std::string full;
  if (!SafeGamePath(game, pattern, &full)) return;
  const size_t sep = full.find_last_of(plat::kPathSep);
  const std::string folder = full.substr(0, sep + 1);
  const std::string name = full.substr(sep + 1);
  if (!HasWildcard(name)) {
    std::string real;
    if (plat::FindNameNoCase(folder, name, &real) && plat::FileExists(folder + real))
      AddOnce(list.files, folder + real);
    return;
  }
  // Wildcards only in a sub-folder: "*.*" in the game folder itself would
  // take the game with it.
  if (folder == game || HasWildcard(folder)) return;
  for (const std::string& f : plat::ListFiles(folder)) {
    if (f == "." || f == "..") continue;
    if (WildcardMatchNoCase(name, f)) AddOnce(list.files, folder + f);
  }
}

}  // namespace

TUninstallList CollectUninstall(const TLadyEv& ev, const std::string& keep) {
  TUninstallList list;
  std::string script;
  if (!EventScriptPath(ev, &script)) return list;
  std::vector<std::string> block;
  if (!FindQuest(LoadLines(script), "UNINSTALL", &block)) return list;
  for (const std::string& raw : block) {
    std::string word, rest;
    SplitWord(Trim(raw), &word, &rest);
    rest = ReplaceFileName(rest, ev.file);
    if (SameText(word, "@del")) {
      CollectDel(rest, list);
    } else if (SameText(word, "@rmdir")) {
      std::string full;
      if (SafeGamePath(GameFolder(), rest, &full) && plat::DirExists(full))
        AddOnce(list.folders, full);
    }
  }
  if (!keep.empty()) {
    const std::string game = GameFolder();
    std::vector<std::string> files;
    for (const std::string& f : list.files) {
      const bool direct = f.size() > game.size() && f.compare(0, game.size(), game) == 0 &&
                          f.find(plat::kPathSep, game.size()) == std::string::npos;
      if (direct && SameText(f.substr(game.size()), keep)) continue;
      files.push_back(f);
    }
    list.files.swap(files);
  }
  return list;
}

void UninstallEventFiles(const TLadyEv& ev, const std::string& keep) {
  std::string script;
  if (!EventScriptPath(ev, &script)) {
    // Nothing can be removed, but the sysop learns why files may remain.
    SayLn("  " + ev.file + " is not in the game directory: no files of the event are deleted.",
          kColDim);
    return;
  }
  const TUninstallList list = CollectUninstall(ev, keep);
  if (list.files.empty() && list.folders.empty()) return;
  SayLn();
  SayLn("  The event's @#UNINSTALL removes:", kColNormal);
  for (const std::string& f : list.files) SayLn("    " + f, kColValue);
  for (const std::string& d : list.folders) SayLn("    " + d + "  (directory, if empty)", kColValue);
  if (!AskYesNo("Delete these?")) return;
  for (const std::string& f : list.files) plat::RemoveFile(f);
  // RemoveFolderLink removes an empty folder and never anything inside one.
  for (const std::string& d : list.folders)
    if (!plat::RemoveFolderLink(d)) SayLn("  " + d + " is not empty - left in place", kColError);
}
