/*
 * Builds and carries out the removals an event's @#UNINSTALL quest asks for. EventScriptPath finds
 * the event's script below the game folder. CollectUninstall reads its quest and turns each @del
 * or @rmdir into items holding the real-cased folder names and entry name that FindTarget found.
 * UninstallEventFiles shows that list, asks, and removes each item by walking those names from the
 * game folder again. Items are kept unique by their joined path, and the kept file is filtered out
 * after collection.
 */
#include "setup/cfgev/uninstall.h"

#include "common/text.h"
#include "platform/below.h"
#include "platform/fs.h"
#include "setup/cfgev/gamepath.h"
#include "setup/cfgev/ldyscript.h"
#include "setup/cfgkit/cfgfiles.h"
#include "setup/cfgkit/wildcard.h"
#include "setup/cfgkit/screens.h"

namespace {

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// The joined path is built from the names as found on disk, so "a.txt" and "A.TXT" naming one file
// are added once.
void AddOnce(std::vector<TUninstallItem>& list, const TUninstallItem& item) {
  for (const TUninstallItem& have : list)
    if (have.path == item.path) return;
  list.push_back(item);
}

// The entry the path names, found part by part in any case below the game
// folder; false when it is not there (or a link is on the way).
bool FindTarget(TGameFolder& game, const TScriptPath& p, plat::TBelowKind kind,
                TUninstallItem* item) {
  // Each folder of the path is matched in any case against real entries, then the last name among
  // that folder's entries. The kind must match, so @del never names a folder and @rmdir never a
  // file.
  const std::string gameDir = GameFolder(game);
  std::vector<plat::TBelowEntry> entries;
  if (!FindFoldersNoCase(gameDir, p.folders, &item->folders) ||
      !plat::ListBelow(gameDir, item->folders, &entries))
    return false;
  const plat::TBelowEntry* e = FindEntryNoCase(entries, p.name);
  if (!e || e->kind != kind) return false;
  item->name = e->name;
  item->path = JoinBelow(gameDir, item->folders, item->name);
  return true;
}

// The event's script, only when its file name stays in the game folder.
bool EventScriptPath(TGameFolder& game, const TLadyEv& ev, std::string* path) {
  TScriptPath p;
  TUninstallItem item;
  // A wildcard in the name is refused here: the script must be a single file.
  if (!ParseScriptPath(ev.file, &p) || HasWildcard(p.name) ||
      !FindTarget(game, p, plat::TBelowKind::kFile, &item))
    return false;
  *path = item.path;
  return true;
}

// A name without wildcards is looked up as one file. A pattern such as "SAVES\*.SAV" lists the
// real entries of SAVES and adds each file whose name matches in any case.
void CollectDel(TGameFolder& game, const std::string& pattern, TUninstallList& list) {
  TScriptPath p;
  if (!ParseScriptPath(pattern, &p)) return;
  if (!HasWildcard(p.name)) {
    TUninstallItem item;
    if (FindTarget(game, p, plat::TBelowKind::kFile, &item)) AddOnce(list.files, item);
    return;
  }
  // Wildcards only in a sub-folder: "*.*" in the game folder itself (however
  // written: ".\*.*", "./*.*") would take the game with it.
  if (p.folders.empty()) return;
  // A wildcard in any folder part refuses the whole pattern; only the last name may hold one.
  for (const std::string& f : p.folders)
    if (HasWildcard(f)) return;
  const std::string gameDir = GameFolder(game);
  TUninstallItem base;
  std::vector<plat::TBelowEntry> entries;
  if (!FindFoldersNoCase(gameDir, p.folders, &base.folders) ||
      !plat::ListBelow(gameDir, base.folders, &entries))
    return;
  for (const plat::TBelowEntry& e : entries) {
    if (e.kind != plat::TBelowKind::kFile || !WildcardMatchNoCase(p.name, e.name)) continue;
    TUninstallItem item = base;
    item.name = e.name;
    item.path = JoinBelow(gameDir, item.folders, item.name);
    AddOnce(list.files, item);
  }
}

}  // namespace

TUninstallList CollectUninstall(TGameFolder& game, const TLadyEv& ev, const std::string& keep) {
  TUninstallList list;
  std::string script;
  // With no script found, or no UNINSTALL quest in it, the list stays empty.
  if (!EventScriptPath(game, ev, &script)) return list;
  std::vector<std::string> block;
  if (!FindQuest(LoadLines(script), "UNINSTALL", &block)) return list;
  for (const std::string& raw : block) {
    std::string word, rest;
    SplitWord(Trim(raw), &word, &rest);
    // "&filename" is replaced before the path is parsed, so "@del &filename" with ev.file
    // "FOUNT.LDY" names the event's own script.
    rest = ReplaceFileName(rest, ev.file);
    if (SameText(word, "@del")) {
      CollectDel(game, rest, list);
    } else if (SameText(word, "@rmdir")) {
      TScriptPath p;
      TUninstallItem item;
      if (ParseScriptPath(rest, &p) && !HasWildcard(p.name) &&
          FindTarget(game, p, plat::TBelowKind::kFolder, &item))
        AddOnce(list.folders, item);
    }
  }
  TScriptPath kept;
  // Only a keep name without folders is honoured; one with a folder part leaves the list
  // unchanged.
  if (!keep.empty() && ParseScriptPath(keep, &kept) && kept.folders.empty()) {
    // Compared as names, not as strings of a path: ".\NEW.LDY" and
    // "new.ldy." are the kept file too.
    std::vector<TUninstallItem> files;
    for (const TUninstallItem& f : list.files) {
      // Only files directly in the game folder are spared. FindEntryNoCase on a one-entry list
      // applies the same name rule as the lookup did.
      if (f.folders.empty() && FindEntryNoCase({plat::TBelowEntry{f.name}}, kept.name)) continue;
      files.push_back(f);
    }
    list.files.swap(files);
  }
  return list;
}

void UninstallEventFiles(TGameFolder& game, const TLadyEv& ev, const std::string& keep) {
  std::string script;
  // Checked here as well as in CollectUninstall: a missing script gets a message, while a script
  // whose quest names nothing stays silent.
  if (!EventScriptPath(game, ev, &script)) {
    // Nothing can be removed, but the sysop learns why files may remain.
    SayLn("  " + ev.file + " is not in the game directory: no files of the event are deleted.",
          kColDim);
    return;
  }
  const TUninstallList list = CollectUninstall(game, ev, keep);
  if (list.files.empty() && list.folders.empty()) return;
  SayLn();
  SayLn("  The event's @#UNINSTALL removes:", kColNormal);
  for (const TUninstallItem& f : list.files) SayLn("    " + f.path, kColValue);
  for (const TUninstallItem& d : list.folders)
    SayLn("    " + d.path + "  (directory, if empty)", kColValue);
  // Any key other than Y deletes nothing.
  if (!AskYesNo("Delete these?")) return;
  const std::string gameDir = GameFolder(game);
  // Files go before folders, so a folder emptied by these deletions can then be removed.
  for (const TUninstallItem& f : list.files) {
    std::string error;
    const plat::TBelowResult r = plat::RemoveFileBelow(gameDir, f.folders, f.name, &error);
    // Only refused and failed results are reported; other results pass silently.
    if (r == plat::TBelowResult::kRefused || r == plat::TBelowResult::kFailed)
      SayLn("  " + f.path + " was not deleted: " + error, kColError);
  }
  for (const TUninstallItem& d : list.folders) {
    std::string error;
    const plat::TBelowResult r = plat::RemoveDirBelow(gameDir, d.folders, d.name, &error);
    if (r == plat::TBelowResult::kNotEmpty)
      SayLn("  " + d.path + " is not empty - left in place", kColError);
    else if (r == plat::TBelowResult::kRefused || r == plat::TBelowResult::kFailed)
      SayLn("  " + d.path + " was not removed: " + error, kColError);
  }
}
