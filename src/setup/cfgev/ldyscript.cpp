/*
 * Reads an event's install script into an event ready for the list, and checks paths that scripts
 * name. FindQuest cuts out the @#INSTALL block. ParseInstallLines reads the block's @ directives
 * and its @codebegin/@codeend code, replaces &filename, then checks the required fields and fills
 * defaults. SafeRelativePath and SafeGamePath refuse paths that would leave the game folder.
 */
#include "setup/cfgev/ldyscript.h"

#include "common/text.h"
#include "platform/fs.h"
#include "platform/realpath.h"
#include "setup/cfgkit/cfgfiles.h"

namespace {

bool IsQuestHeader(const std::string& line, std::string* name) {
  std::string t = Trim(line);
  // compare stops at the string's end, so a line shorter than two characters simply does not
  // match.
  if (t.compare(0, 2, "@#") != 0) return false;
  *name = Trim(t.substr(2));
  return true;
}

bool KnownTarget(const std::string& t) {
  return t == kTargetForest || t == kTargetLeaveInn || t == kTargetLeaveBank ||
         t == kTargetOtherPlaces;
}

std::string BaseName(const std::string& path) {
  size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

}  // namespace

bool FindQuest(const std::vector<std::string>& lines, const std::string& name,
               std::vector<std::string>* block) {
  block->clear();
  bool inside = false, found = false;
  for (const std::string& line : lines) {
    std::string header;
    if (IsQuestHeader(line, &header)) {
      // A later header ends the block, so only the first quest of that name is taken.
      if (inside) break;
      inside = SameText(header, name);
      found = found || inside;
      continue;
    }
    if (inside) block->push_back(line);
  }
  return found;
}

void SplitWord(const std::string& line, std::string* word, std::string* rest) {
  // Only the first blank splits: "@author  J. Smith" gives "@author" and the trimmed rest "J.
  // Smith".
  size_t blank = line.find(' ');
  *word = line.substr(0, blank);
  *rest = blank == std::string::npos ? std::string() : Trim(line.substr(blank + 1));
}

std::string ReplaceFileName(const std::string& text, const std::string& file) {
  static const std::string kToken = "&filename";
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    // The token matches in any case, and the inserted file name is not scanned again.
    if (text.size() - i >= kToken.size() && SameText(text.substr(i, kToken.size()), kToken)) {
      out += file;
      i += kToken.size();
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

TInstallScript ParseInstallLines(const std::vector<std::string>& lines,
                                 const std::string& fileName) {
  TInstallScript s;
  s.ev.file = fileName;
  std::vector<std::string> block;
  if (!FindQuest(lines, "INSTALL", &block)) {
    s.error = "it has no @#INSTALL quest (KELV 4.06-style scripts are added to KELV.LDY by hand)";
    return s;
  }
  bool inCode = false;
  for (const std::string& raw : block) {
    const std::string line = Trim(raw);
    std::string word, rest;
    SplitWord(line, &word, &rest);
    // Code lines keep their leading blanks and are right-trimmed only; blank and ';' lines are
    // kept too.
    if (inCode) {
      if (SameText(word, "@codeend")) {
        inCode = false;
      } else if (s.ev.code.size() < kMaxInstallCode) {
        s.ev.code.push_back(ReplaceFileName(TrimRight(raw), s.ev.file));
      }
      continue;
    }
    if (line.empty() || line[0] == ';') continue;
    // A repeated directive overwrites the earlier one; unknown words are ignored.
    if (SameText(word, "@eventname")) s.ev.name = rest;
    else if (SameText(word, "@author")) s.ev.author = rest;
    else if (SameText(word, "@authid")) s.ev.id = rest;
    else if (SameText(word, "@replace")) s.replaceId = rest;
    else if (SameText(word, "@makedir")) s.makeDir = rest;
    else if (SameText(word, "@target")) s.ev.target = UpperAscii(rest);
    else if (SameText(word, "@disp")) s.ev.disp = rest;
    else if (SameText(word, "@codebegin")) inCode = true;
  }
  // The checks run in this order and only the first failure is reported.
  if (s.ev.id.empty()) {
    s.error = "no @authid";
  } else if (s.ev.author.empty()) {
    s.error = "no @author";
  } else if (!KnownTarget(s.ev.target)) {
    s.error = "unknown @target " + s.ev.target;
  } else if (s.ev.target == kTargetOtherPlaces && (s.ev.disp.empty() || s.ev.name.empty())) {
    s.error = "an OTHERPLACES event needs @eventname and @disp";
  }
  if (!s.error.empty()) return s;
  // The name defaults to the id only after the checks, so an OTHERPLACES event must still give
  // @eventname itself.
  if (s.ev.name.empty()) s.ev.name = s.ev.id;
  if (s.ev.code.empty()) {
    if (s.ev.target == kTargetOtherPlaces)
      s.ev.code.push_back("@runsub " + s.ev.name + " " + s.ev.file);
    else
      s.error = "no @codebegin / @codeend lines";
  }
  return s;
}

TInstallScript ParseInstallScript(const std::string& path) {
  return ParseInstallLines(LoadLines(path), BaseName(path));
}

bool SafeRelativePath(const std::string& path, std::string* relative) {
  std::string p = Trim(path);
  // '/' becomes '\' first, so the leading-separator test catches both kinds before every '\' is
  // changed to the platform's separator.
  for (char& c : p)
    if (c == '/') c = '\\';
  if (p.empty() || p.find("..") != std::string::npos || p.find(':') != std::string::npos ||
      p[0] == '\\')
    return false;
  for (char& c : p)
    if (c == '\\') c = plat::kPathSep;
  *relative = p;
  return true;
}

bool SafeGamePath(const std::string& gameFolder, const std::string& path, std::string* full) {
  std::string relative;
  if (!SafeRelativePath(path, &relative)) return false;
  // No separator is added here, so gameFolder is expected to end with one.
  const std::string joined = gameFolder + relative;
  // A link inside the game folder may lead anywhere: judge where it leads.
  if (!plat::PathInside(joined, gameFolder)) return false;
  *full = joined;
  return true;
}
