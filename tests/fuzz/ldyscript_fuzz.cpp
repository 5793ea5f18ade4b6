// Event install scripts (.LDY): the @#INSTALL quest's parser, the paths a
// script names and the generator that turns installed events into scripts.
//
// Every path an accepted script names (@makedir, and @del / @rmdir of its
// @#UNINSTALL quest) is either refused by the safe-path rule or, joined to a
// fixed game folder, stays in it by its very words: no "..", no root, no
// drive. The generator's output for the parsed event is the same each time,
// and the same again after the event list is written and read back; putting
// the event's @LADY lines into 3RDPARTY.DAT twice gives what once did.
#include <cstdint>
#include <string>
#include <vector>

#include "common/text.h"
#include "fuzzcheck.h"
#include "platform/fs.h"
#include "setup/cfgev/gamepath.h"
#include "setup/cfgev/generate.h"
#include "setup/cfgev/ladyev.h"
#include "setup/cfgev/ldyscript.h"

namespace {

const std::string& Folder() {
  static const std::string folder = [] {
    std::string f = FuzzScratchDir() + "game";
    plat::CreateDirs(f);
    return f + plat::kPathSep;
  }();
  return folder;
}

// The parts a script's path is taken into are names inside their folder:
// never empty, ".", ".." or a name with a separator or a drive colon, so a
// walk from the game folder one part at a time stays in it.
void CheckParts(const std::string& named, const std::string& script) {
  TScriptPath p;
  std::string relative;
  if (!ParseScriptPath(named, &p)) return;
  FUZZ_CHECK(SafeRelativePath(named, &relative),
             "taken apart though the rule refuses it: " + FuzzShow(named));
  std::vector<std::string> parts = p.folders;
  parts.push_back(p.name);
  for (const std::string& part : parts) {
    FUZZ_CHECK(!Trim(part).empty() && part != "." && part != ".." &&
                   part.find_first_of("/\\:") == std::string::npos,
               FuzzShow(named) + " gave the part " + FuzzShow(part) + " in\n  " + script);
  }
}

void CheckPath(const std::string& named, const std::string& script) {
  CheckParts(named, script);
  std::string relative, full;
  const bool safe = SafeRelativePath(named, &relative);
  const bool inGame = SafeGamePath(Folder(), named, &full);
  FUZZ_CHECK(safe || !inGame, "a path the rule refuses was joined: " + FuzzShow(named));
  if (!inGame) return;
  FUZZ_CHECK(full.compare(0, Folder().size(), Folder()) == 0 &&
                 full.substr(Folder().size()) == relative,
             FuzzShow(named) + " became " + FuzzShow(full));
  FUZZ_CHECK(!relative.empty() && relative[0] != plat::kPathSep &&
                 relative.find(':') == std::string::npos,
             FuzzShow(named) + " became " + FuzzShow(relative) + " in\n  " + script);
  size_t start = 0;
  for (;;) {
    const size_t sep = relative.find(plat::kPathSep, start);
    const std::string part = relative.substr(start, sep == std::string::npos ? sep : sep - start);
    FUZZ_CHECK(part != "..", FuzzShow(named) + " leads out of the game folder in\n  " + script);
    if (sep == std::string::npos) break;
    start = sep + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = SplitLines(text);
  const TInstallScript s = ParseInstallLines(lines, "FUZZ.LDY");
  if (!s.error.empty()) return 0;
  const std::string shown = FuzzShow(text);

  FUZZ_CHECK(s.ev.code.size() <= kMaxInstallCode, shown);
  FUZZ_CHECK(!s.ev.id.empty() && !s.ev.author.empty() && !s.ev.name.empty(), shown);
  if (!s.makeDir.empty()) CheckPath(s.makeDir, shown);
  std::vector<std::string> block;
  if (FindQuest(lines, "UNINSTALL", &block)) {
    for (const std::string& raw : block) {
      std::string word, rest;
      SplitWord(Trim(raw), &word, &rest);
      if (SameText(word, "@del") || SameText(word, "@rmdir"))
        CheckPath(ReplaceFileName(rest, s.ev.file), shown);
    }
  }

  const TLadyEvs evs = {s.ev};
  const TLadyEvs reread = ParseLadyEvents(LadyEventLines(evs));
  FUZZ_CHECK(reread.size() == 1, "the event list read back holds " +
                                     std::to_string(reread.size()) + " events for\n  " + shown);
  struct TQuest {
    const char* quest;
    const char* target;
  };
  const TQuest quests[] = {{"KELV", kTargetForest},
                           {"INN", kTargetLeaveInn},
                           {"BANK", kTargetLeaveBank}};
  for (const TQuest& q : quests) {
    const std::vector<std::string> first = ScriptLines(evs, q.quest, q.target);
    FUZZ_CHECK(first == ScriptLines(evs, q.quest, q.target), shown);
    FUZZ_CHECK(first == ScriptLines(reread, q.quest, q.target),
               "the script changed once the event list was saved and read back:\n  " + shown);
  }

  // The input itself serves as 3RDPARTY.DAT.
  std::vector<std::string> once = lines;
  ReplaceLadyLines(once, evs);
  std::vector<std::string> twice = once;
  ReplaceLadyLines(twice, evs);
  FUZZ_CHECK(once == twice, "a second @LADY update changed 3RDPARTY.DAT for\n  " + shown);
  std::vector<std::string> fromReread = lines;
  ReplaceLadyLines(fromReread, reread);
  FUZZ_CHECK(once == fromReread, "3RDPARTY.DAT differs after the list was read back:\n  " + shown);
  return 0;
}
