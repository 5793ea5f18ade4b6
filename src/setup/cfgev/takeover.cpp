/*
 * Turns the label lines of a quest in the older scripts into events of the event list.
 * TakeOverExistingScripts goes through three fixed scripts found in the game folder. It keeps a
 * .ORG copy of each before reading it, then hands the script's lines to TakeOverScript, which
 * appends one event per label line to a list shared by all three. The list is saved once at the
 * end, even when no script was found.
 */
#include "setup/cfgev/takeover.h"

#include "common/text.h"
#include "platform/fs.h"
#include "setup/cfgev/ldyscript.h"
#include "setup/cfgkit/cfgfiles.h"

namespace {

// "label: text" with the ":" after the first character and no blank before it.
bool IsLabelLine(const std::string& line, std::string* after) {
  // Comment (;), command (@) and colour-code (`) lines are never labels; the search for ':' starts
  // at index 1, so a line opening with ':' is not one either.
  if (line.empty() || line[0] == ';' || line[0] == '@' || line[0] == '`') return false;
  size_t colon = line.find(':', 1);
  if (colon == std::string::npos) return false;
  for (size_t i = 0; i < colon; ++i)
    if (IsBlank(line[i])) return false;
  *after = Trim(line.substr(colon + 1));
  return true;
}

std::string FirstWord(const std::string& line) {
  std::string word, rest;
  SplitWord(line, &word, &rest);
  return word;
}

// Takes the first id not yet in the list: "LOCAL-KELV", then "LOCAL-KELV2", "LOCAL-KELV3" and so
// on. Events pushed earlier in this run are in `evs` too, so two labels with the same base still
// get distinct ids.
std::string FreeId(const TLadyEvs& evs, const std::string& base) {
  std::string id = "LOCAL-" + base;
  for (int n = 2; FindLadyEvent(evs, id) >= 0; ++n) id = "LOCAL-" + base + std::to_string(n);
  return id;
}

}  // namespace

void TakeOverScript(const std::vector<std::string>& lines, const std::string& fileName,
                    const std::string& quest, const std::string& target, TLadyEvs& evs) {
  std::vector<std::string> block;
  if (!FindQuest(lines, quest, &block)) return;
  for (size_t i = 0; i < block.size(); ++i) {
    std::string after;
    if (!IsLabelLine(Trim(block[i]), &after)) continue;
    TLadyEv ev;
    ev.target = target;
    ev.author = "(from " + fileName + ")";
    ev.enabled = true;
    // A "@begin" label collects the following lines up to its matching "@end", counting nested
    // pairs. Inner @begin/@end lines stay in the code. The outer index moves past the block, so
    // its lines are not read again as labels. A block without @end takes the rest of the quest.
    if (SameText(FirstWord(after), "@begin")) {
      int depth = 1;
      for (++i; i < block.size(); ++i) {
        const std::string line = Trim(block[i]);
        const std::string word = FirstWord(line);
        if (SameText(word, "@begin")) ++depth;
        if (SameText(word, "@end") && --depth == 0) break;
        ev.code.push_back(line);
      }
    } else {
      ev.code.push_back(after);
    }
    // The name comes from the first @runsub line. For example, "@runsub FOUNTAIN fount.ldy" gives
    // name FOUNTAIN, id LOCAL-FOUNTAIN and file fount.ldy. Without a @runsub, or with no label
    // after it, the name is EVENT. When no file is named, the event's file is the script itself.
    std::string base = "EVENT";
    for (const std::string& c : ev.code) {
      std::string word, rest;
      SplitWord(c, &word, &rest);
      if (!SameText(word, "@runsub")) continue;
      std::string label, file;
      SplitWord(rest, &label, &file);
      if (!label.empty()) {
        base = UpperAscii(label);
        ev.file = file;
      }
      break;
    }
    ev.name = base;
    ev.id = FreeId(evs, base);
    if (ev.file.empty()) ev.file = fileName;
    evs.push_back(ev);
  }
}

TCfgResult TakeOverExistingScripts(TGameFolder& game) {
  struct TSource {
    const char* file;
    const char* quest;
    const char* target;
  };
  const TSource sources[] = {{"KELV.LDY", "KELV", kTargetForest},
                             {"INN.LDY", "LEAVEINN", kTargetLeaveInn},
                             {"BANK.LDY", "LEAVEBANK", kTargetLeaveBank}};
  TLadyEvs evs;
  for (const TSource& s : sources) {
    const std::string path = FindGameFile(game, s.file);
    if (path.empty()) continue;
    // The .ORG copy is the script as the sysop had it; it is made once.
    const std::string org = ChangeExt(s.file, ".ORG");
    // The copy is made only when no .ORG of that name exists in any case, so a later run never
    // overwrites the first copy. A failed copy returns before the list is saved.
    if (FindGameFile(game, org).empty()) {
      TCfgResult copied = CopyFileBytes(path, ChangeExt(path, ".ORG"));
      if (!copied.ok()) return copied;
    }
    // Only the name after the last separator is used, both in the author text and as the default
    // event file.
    size_t sep = path.find_last_of("/\\");
    TakeOverScript(LoadLines(path), path.substr(sep + 1), s.quest, s.target, evs);
  }
  return SaveLadyEvents(game, evs);
}
