#include "setup/cfgev/ladyev.h"

#include "common/text.h"
#include "setup/cfgui/cfgfiles.h"

const char* const kTargetForest = "FOREST";
const char* const kTargetLeaveInn = "LEAVEINN";
const char* const kTargetLeaveBank = "LEAVEBANK";
const char* const kTargetOtherPlaces = "OTHERPLACES";

std::vector<std::string> LadyEventLines(const TLadyEvs& evs) {
  std::vector<std::string> lines = {
      "; KELV FP - LADY events installed with KELVCFG (Events).  Edit them there."};
  for (const TLadyEv& ev : evs) {
    lines.push_back(std::string());
    lines.push_back("[" + ev.id + "]");
    lines.push_back("name=" + ev.name);
    lines.push_back("file=" + ev.file);
    lines.push_back("author=" + ev.author);
    lines.push_back("target=" + ev.target);
    if (!ev.disp.empty()) lines.push_back("disp=" + ev.disp);
    lines.push_back(ev.enabled ? "enabled=1" : "enabled=0");
    for (const std::string& c : ev.code) lines.push_back("code=" + c);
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
    if (eq == std::string::npos || evs.empty()) continue;
    const std::string key = UpperAscii(Trim(line.substr(0, eq)));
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

std::string EventFilePath(const std::string& name) {
  std::string found = FindGameFile(name);
  return found.empty() ? GameFolder() + name : found;
}

std::string LadyEventsPath() { return EventFilePath("ladyevnt.dat"); }

TLadyEvs LoadLadyEvents() { return ParseLadyEvents(LoadLines(LadyEventsPath())); }

bool SaveLadyEvents(const TLadyEvs& evs) { return SaveLines(LadyEventLines(evs), LadyEventsPath()); }

int FindLadyEvent(const TLadyEvs& evs, const std::string& id) {
  for (size_t i = 0; i < evs.size(); ++i)
    if (SameText(evs[i].id, id)) return static_cast<int>(i);
  return -1;
}
