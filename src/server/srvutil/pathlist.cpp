// The small helpers that interpret settings values: paths against the server
// folder, comma-separated lists, address lists, and the length of a minute.
#include <cstdlib>

#include "common/text.h"
#include "platform/fs.h"
#include "server/srvutil/settings.h"

std::string ResolvePath(const std::string& path) {
  bool absolute = (!path.empty() && (path[0] == '/' || path[0] == '\\')) ||
                  (path.size() >= 2 && path[1] == ':');
  std::string full = absolute ? path : ServerDir + path;
  // Settings values may be written with either separator on either system.
  for (char& c : full) {
    if (c == '/' || c == '\\') c = plat::kPathSep;
  }
  return full;
}

std::string ResolveDir(const std::string& path) {
  std::string full = ResolvePath(path);
  if (full.empty() || full.back() != plat::kPathSep) full += plat::kPathSep;
  return full;
}

std::vector<std::string> SplitList(const std::string& value) {
  std::vector<std::string> out;
  for (const std::string& piece : SplitAt(value, ',')) {
    std::string t = Trim(piece);
    if (!t.empty()) out.push_back(t);
  }
  return out;
}

bool AddressMatches(const std::string& address, const std::vector<std::string>& list) {
  for (const std::string& entry : list) {
    if (entry == address) return true;
    if (entry.empty()) continue;
    char last = entry.back();
    if ((last == '.' || last == ':') && address.compare(0, entry.size(), entry) == 0) return true;
  }
  return false;
}

int MinuteMsFromText(const char* text) {
  int32_t ms = 0;
  if (text && TryParseInt(Trim(text), &ms) && ms > 0) return ms;
  return 60000;
}

int MinuteMs() {
  // Read once: the environment must not be read while another thread may be
  // changing it for a program it starts.
  static const int ms = MinuteMsFromText(std::getenv("KELVSRV_MINUTE_MS"));
  return ms;
}
