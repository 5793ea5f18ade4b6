/*
 * Converts between the list of installed events and the lines of ladyevnt.dat, and loads and saves
 * that file in the game folder. ParseLadyEvents turns sections into events, and LadyEventLines
 * writes a fresh file. MergeLadyEventLines rewrites an existing file so that its header and the
 * unknown lines of each section survive. SaveLadyEvents reads the present lines before merging, so
 * a save keeps what a sysop added by hand.
 */
#include "setup/cfgev/ladyev.h"

#include "common/text.h"
#include "setup/cfgkit/cfgfiles.h"

const char* const kTargetForest = "FOREST";
const char* const kTargetLeaveInn = "LEAVEINN";
const char* const kTargetLeaveBank = "LEAVEBANK";
const char* const kTargetOtherPlaces = "OTHERPLACES";

namespace {

const char kListHeader[] =
    "; KELV FP - LADY events installed with KELVCFG (Events).  Edit them there.";

// "[id]" and the keys this program writes for one event.
std::vector<std::string> EventLines(const TLadyEv& ev) {
  // The "[id]" line must come first: MergeLadyEventLines takes own[0] as the header and inserts
  // foreign lines after it.
  std::vector<std::string> lines = {"[" + ev.id + "]"};
  lines.push_back("name=" + ev.name);
  lines.push_back("file=" + ev.file);
  lines.push_back("author=" + ev.author);
  lines.push_back("target=" + ev.target);
  // disp is left out when empty, but enabled is always written, as 1 or 0.
  if (!ev.disp.empty()) lines.push_back("disp=" + ev.disp);
  lines.push_back(ev.enabled ? "enabled=1" : "enabled=0");
  // Each code line becomes its own code= line, in order; ParseLadyEvents appends them back in the
  // same order.
  for (const std::string& c : ev.code) lines.push_back("code=" + c);
  return lines;
}

bool IsSectionLine(const std::string& line) {
  return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

bool IsOwnedKey(const std::string& line) {
  const size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  // The key is trimmed and upper-cased as ParseLadyEvents does, so " Name =x" counts as owned and
  // is dropped rather than kept as foreign.
  const std::string key = UpperAscii(Trim(line.substr(0, eq)));
  return key == "NAME" || key == "FILE" || key == "AUTHOR" || key == "TARGET" || key == "DISP" ||
         key == "ENABLED" || key == "CODE";
}

// A section of the file as it stands: its id and the lines the program
// does not own (comments, keys it does not know), in their order.
struct TOldSection {
  std::string id;
  std::vector<std::string> foreign;
  // Marks a section already given to an event, so each old section is handed out once even when
  // ids repeat.
  bool used = false;
};

}  // namespace

std::vector<std::string> LadyEventLines(const TLadyEvs& evs) {
  std::vector<std::string> lines = {kListHeader};
  for (const TLadyEv& ev : evs) {
    lines.push_back(std::string());
    for (const std::string& l : EventLines(ev)) lines.push_back(l);
  }
  return lines;
}

std::vector<std::string> MergeLadyEventLines(const std::vector<std::string>& old,
                                             const TLadyEvs& evs) {
  // With no old lines there is nothing to keep, so a fresh file is written with the standard
  // header.
  if (old.empty()) return LadyEventLines(evs);
  std::vector<std::string> head;
  std::vector<TOldSection> sections;
  for (const std::string& raw : old) {
    const std::string line = Trim(raw);
    if (IsSectionLine(line)) {
      TOldSection sec;
      sec.id = line.substr(1, line.size() - 2);
      sections.push_back(sec);
    } else if (sections.empty()) {
      // Lines before the first section are kept raw, comments and blanks included.
      head.push_back(raw);
    } else if (!line.empty() && !IsOwnedKey(line)) {
      sections.back().foreign.push_back(raw);
    }
  }
  // Each section is written after one empty line.
  while (!head.empty() && Trim(head.back()).empty()) head.pop_back();
  std::vector<std::string> lines = head;
  for (const TLadyEv& ev : evs) {
    lines.push_back(std::string());
    const std::vector<std::string> own = EventLines(ev);
    lines.push_back(own[0]);
    // What a sysop wrote into the event's section stays with the event.
    for (TOldSection& sec : sections) {
      // Ids match without regard to case, so a comment under "[smith-fountain]" stays with the
      // event "SMITH-FOUNTAIN". Sections with no matching event are never written.
      if (sec.used || !SameText(sec.id, ev.id)) continue;
      sec.used = true;
      for (const std::string& f : sec.foreign) lines.push_back(f);
      break;
    }
    // The event's own keys follow its foreign lines.
    lines.insert(lines.end(), own.begin() + 1, own.end());
  }
  return lines;
}

TLadyEvs ParseLadyEvents(const std::vector<std::string>& lines) {
  TLadyEvs evs;
  for (const std::string& raw : lines) {
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == ';') continue;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      TLadyEv ev;
      ev.id = line.substr(1, line.size() - 2);
      evs.push_back(ev);
      continue;
    }
    size_t eq = line.find('=');
    // A key=value line before any section has no event to belong to and is skipped.
    if (eq == std::string::npos || evs.empty()) continue;
    const std::string key = UpperAscii(Trim(line.substr(0, eq)));
    // Only the whole line was trimmed, so "name= Fountain" keeps its leading blank.
    const std::string value = line.substr(eq + 1);
    TLadyEv& ev = evs.back();
    if (key == "NAME") ev.name = value;
    else if (key == "FILE") ev.file = value;
    else if (key == "AUTHOR") ev.author = value;
    else if (key == "TARGET") ev.target = UpperAscii(Trim(value));  // " forest" is no other place
    else if (key == "DISP") ev.disp = value;
    else if (key == "ENABLED") ev.enabled = value != "0";
    else if (key == "CODE") ev.code.push_back(value);
  }
  return evs;
}

std::string EventFilePath(TGameFolder& game, const std::string& name) {
  std::string found = FindGameFile(game, name);
  // When the name is not found, it is appended as written to what GameFolder returns.
  return found.empty() ? GameFolder(game) + name : found;
}

std::string LadyEventsPath(TGameFolder& game) { return EventFilePath(game, "ladyevnt.dat"); }

TLadyEvs LoadLadyEvents(TGameFolder& game) {
  return ParseLadyEvents(LoadLines(LadyEventsPath(game)));
}

TCfgResult SaveLadyEvents(TGameFolder& game, const TLadyEvs& evs) {
  const std::string path = LadyEventsPath(game);
  // The present lines are read first so the merge can keep the sysop's own lines.
  return SaveLines(MergeLadyEventLines(LoadLines(path), evs), path);
}

int FindLadyEvent(const TLadyEvs& evs, const std::string& id) {
  // The first match wins when ids repeat.
  for (size_t i = 0; i < evs.size(); ++i)
    if (SameText(evs[i].id, id)) return static_cast<int>(i);
  return -1;
}
