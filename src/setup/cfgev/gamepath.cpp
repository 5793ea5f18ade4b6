/*
 * Reads paths that scripts name into folder parts and a last name, then matches each part against
 * real directory listings below a base folder in any letter case. ParseScriptPath is the first
 * gate for every path. FindEntryNoCase picks one entry from a listing. FindFoldersNoCase and
 * FoldersToMake walk the parts one level at a time through plat::ListBelow. MakeScriptFolder
 * combines parsing, matching and plat::MakeDirsBelow for @makedir.
 */
#include "setup/cfgev/gamepath.h"

#include "common/text.h"
#include "platform/fs.h"

namespace {

// "NAME." and "NAME " are NAME on DOS and Windows.
std::string WithoutTrailingDotsAndBlanks(std::string s) {
  while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace

bool ParseScriptPath(const std::string& path, TScriptPath* out) {
  const std::string p = Trim(path);
  // The whole trimmed string is tested before it is split, so "a..b" is refused as well as a ".."
  // part, and any ':' refuses a drive prefix.
  if (p.empty() || p.find("..") != std::string::npos || p.find(':') != std::string::npos ||
      p[0] == '\\' || p[0] == '/')
    return false;
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t sep = p.find_first_of("/\\", start);
    // When sep is npos the length is npos too, so substr takes the rest of the string.
    std::string part = p.substr(start, sep == std::string::npos ? sep : sep - start);
    // Blanks before a name are kept, as DOS keeps them; a part of dots and
    // blanks only ("." or ". ") is the folder itself.
    // A pattern keeps its dots ("*." is not "*").
    if (part.find_first_of("*?") == std::string::npos) part = WithoutTrailingDotsAndBlanks(part);
    // For example, "EVENTS\.\X." yields the folder "EVENTS" and the name "X": the "." part is
    // stripped to nothing and dropped.
    if (!Trim(part).empty()) parts.push_back(part);
    if (sep == std::string::npos) break;
    start = sep + 1;
  }
  if (parts.empty()) return false;
  out->name = parts.back();
  parts.pop_back();
  out->folders = parts;
  return true;
}

const plat::TBelowEntry* FindEntryNoCase(const std::vector<plat::TBelowEntry>& entries,
                                         const std::string& name) {
  // The exact match is tried first, so when two entries differ only in case, the one written
  // exactly is chosen.
  for (const plat::TBelowEntry& e : entries)
    if (e.name == name) return &e;
  const std::string want = WithoutTrailingDotsAndBlanks(name);
  for (const plat::TBelowEntry& e : entries)
    if (SameText(WithoutTrailingDotsAndBlanks(e.name), want)) return &e;
  return nullptr;
}

bool FindFoldersNoCase(const std::string& base, const std::vector<std::string>& folders,
                       std::vector<std::string>* real) {
  real->clear();
  std::vector<plat::TBelowEntry> entries;
  for (const std::string& want : folders) {
    // Each level is listed through the real names found so far, so every part is looked up inside
    // the folder actually reached.
    if (!plat::ListBelow(base, *real, &entries)) return false;
    const plat::TBelowEntry* e = FindEntryNoCase(entries, want);
    if (!e || e->kind != plat::TBelowKind::kFolder) return false;
    real->push_back(e->name);
  }
  return true;
}

bool FoldersToMake(const std::string& base, const std::vector<std::string>& folders,
                   std::vector<std::string>* real) {
  real->clear();
  bool existing = true;
  std::vector<plat::TBelowEntry> entries;
  for (const std::string& want : folders) {
    // Once a part is missing, nothing below it can exist, so listing stops. With only "Events"
    // present, {"events","new","sub"} gives {"Events","new","sub"}.
    if (existing) {
      if (!plat::ListBelow(base, *real, &entries)) return false;
      const plat::TBelowEntry* e = FindEntryNoCase(entries, want);
      // An existing entry that is not a plain folder refuses the whole path instead of being made
      // over.
      if (e && e->kind != plat::TBelowKind::kFolder) return false;
      if (e) {
        real->push_back(e->name);
        continue;
      }
      existing = false;
    }
    real->push_back(want);
  }
  return true;
}

std::string JoinBelow(const std::string& base, const std::vector<std::string>& folders,
                      const std::string& name) {
  std::string out = base;
  // A separator is added only when base does not already end in one.
  if (!out.empty() && out.back() != '/' && out.back() != '\\') out += plat::kPathSep;
  for (const std::string& f : folders) out += f + plat::kPathSep;
  return out + name;
}

bool MakeScriptFolder(const std::string& base, const std::string& named, std::string* error) {
  TScriptPath p;
  // A pattern cannot name a folder to make, so a wildcard in the last name is refused here,
  // although ParseScriptPath accepts it.
  if (!ParseScriptPath(named, &p) || p.name.find_first_of("*?") != std::string::npos) {
    *error = "not a path inside the game directory";
    return false;
  }
  std::vector<std::string> wanted = p.folders;
  wanted.push_back(p.name);
  std::vector<std::string> real;
  if (!FoldersToMake(base, wanted, &real)) {
    *error = "a link or a file is in the way";
    return false;
  }
  // Any result other than kDone counts as failure.
  return plat::MakeDirsBelow(base, real, error) == plat::TBelowResult::kDone;
}
