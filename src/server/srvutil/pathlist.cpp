// The small helpers that interpret settings values: paths against the server
// folder, comma-separated lists, address lists, and the length of a minute.
#include <cstdlib>

#include "common/text.h"
#include "platform/fs.h"
#include "platform/netaddr.h"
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
  plat::TNetAddr caller;
  const bool isAddress = plat::ParseAddress(address, &caller);
  for (const std::string& entry : list) {
    if (entry == address) return true;
    if (entry.empty()) continue;
    // The older rule, kept for the lists written before networks: an entry
    // ending in "." or ":" is the start of the address's text ("192.168.1."
    // holds 192.168.1.50). Callers' addresses are canonical text, so an IPv6
    // text prefix is compared against the RFC 5952 form.
    char last = entry.back();
    if ((last == '.' || last == ':') && address.compare(0, entry.size(), entry) == 0) return true;
    // An address or a network in any of its written forms.
    plat::TNetPrefix net;
    if (isAddress && plat::ParsePrefix(entry, &net) && net.Contains(caller)) return true;
  }
  return false;
}

bool ParseBindList(const std::string& bind, std::vector<std::string>* addrs, std::string* bad) {
  std::vector<std::string> out;
  for (const std::string& piece : SplitAt(bind, ',')) {
    const std::string t = Trim(piece);
    if (t.empty()) continue;
    plat::TNetAddr a;
    std::string why;
    if (!plat::ParseAddress(t, &a, &why, true)) {
      if (bad) *bad = t + " (" + why + ")";
      return false;
    }
    const std::string text = plat::AddressText(a);
    bool again = false;
    for (const std::string& o : out) again = again || o == text;
    if (!again) out.push_back(text);
  }
  if (out.empty() && !Trim(bind).empty()) {
    if (bad) *bad = bind + " (no address)";
    return false;
  }
  if (addrs) *addrs = out;
  return true;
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
