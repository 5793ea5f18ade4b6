/*
 * Reads, edits and writes the lines of 3RDPARTY.DAT as a plain vector of strings. FindIgmEntries
 * pairs each non-comment line with the line after it, AddIgmEntry and RemoveIgmEntry change the
 * vector in place, and SaveIgmFile copies the old file aside and then writes the whole vector. A
 * removal moves every later entry's lines up by two, so entries are found again after one.
 */
#include "setup/cfgkit/thirdparty.h"

#include "common/text.h"
#include "platform/fs.h"
#include "setup/cfgkit/cfgfiles.h"

const char* const kIgmHeader1 = ";-=-=-=-= KELV'S INTERNAL 3RD PARTY SOFTWARE OPTION =-=-=-";
const char* const kIgmHeader2 = ";(Two lines for each IGM: the command, then its name)";

std::vector<TIgmEntry> FindIgmEntries(const std::vector<std::string>& lines) {
  std::vector<TIgmEntry> entries;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].empty() && lines[i][0] == ';') continue;
    if (Trim(lines[i]).empty()) continue;
    if (i + 1 >= lines.size()) break;  // a command without its name line
    entries.push_back({i, lines[i], lines[i + 1]});
    // Skipping the name line this way means a name that is blank or begins with ";" still counts
    // as the name, not as a comment.
    ++i;  // the name line, whatever it holds
  }
  return entries;
}

std::string ThirdPartyPath(TGameFolder& game) {
  std::string found = FindGameFile(game, "3RDPARTY.DAT");
  return found.empty() ? GameFolder(game) + "3RDPARTY.DAT" : found;
}

void AddIgmEntry(std::vector<std::string>& lines, const std::string& command,
                 const std::string& name) {
  if (lines.empty()) {
    lines.push_back(kIgmHeader1);
    lines.push_back(kIgmHeader2);
  }
  lines.push_back(command);
  lines.push_back(name);
}

bool RemoveIgmEntry(std::vector<std::string>& lines, const TIgmEntry& entry) {
  if (entry.line + 1 >= lines.size() || lines[entry.line] != entry.command) return false;
  lines.erase(lines.begin() + static_cast<long>(entry.line),
              lines.begin() + static_cast<long>(entry.line) + 2);
  return true;
}

TCfgResult SaveIgmFile(const std::vector<std::string>& lines, const std::string& path) {
  if (plat::FileExists(path)) {
    const std::string backup = ChangeExt(path, ".BAK");
    // Byte for byte, so the backup is the file exactly as it was.
    TCfgResult copied = CopyFileBytes(path, backup);
    if (!copied.ok()) return copied;
  }
  return SaveLines(lines, path);
}
