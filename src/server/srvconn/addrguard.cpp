#include "server/srvconn/addrguard.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <set>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/netaddr.h"
#include "server/srvutil/log.h"
#include "server/srvutil/settings.h"

namespace {

constexpr int kDefaultBanMinutes = 10;
// Dropped bans are told in the log at most this often, with their number.
constexpr uint64_t kDropLogMs = 60 * 1000;

struct TAddrEntry {
  int sessions = 0;
  std::deque<uint64_t> failures;        // wrong passwords within the failure window
  int badRequests = 0;                  // slow or malformed web requests, in a row
  std::deque<uint64_t> recentConnects;  // tick counts within the last minute
  uint64_t lastSeen = 0;
};

struct TBan {
  uint64_t until = 0;  // tick count
  uint64_t seq = 0;    // order of making: the oldest goes first when full
  std::string why;
  bool refusalLogged = false;  // one "refused (banned)" line per ban
};

// Wrong passwords count toward a ban for this many minutes, whatever else
// the address does meanwhile: a good log-in of the guesser's own account
// does not wipe them.
constexpr int kFailureWindowMinutes = 10;

std::mutex gMu;
// Keyed by the caller's network text (GuardKey).
std::map<std::string, TAddrEntry> gTable;
// Bans by network; gBanOrder finds the oldest without a scan, and
// gBanLengths says which prefix lengths to try for an address (one map
// look-up per length in use, never a walk over the bans).
std::map<plat::TNetPrefix, TBan> gBans;
std::map<uint64_t, plat::TNetPrefix> gBanOrder;
std::map<std::pair<bool, int>, int> gBanLengths;  // (IPv4?, bits) -> bans of it
uint64_t gBanSeq = 0;
uint64_t gNextSweep = 0;
uint64_t gDroppedSince = 0;  // bans dropped for room and not yet logged
uint64_t gDropLogged = 0;
int gV6Bits = 64;  // the IPv6PrefixLength the guard counts by

uint64_t (*gClock)() = nullptr;

uint64_t Now() { return gClock ? gClock() : plat::TickCount64(); }
uint64_t Minutes(int n) { return static_cast<uint64_t>(std::max(n, 0)) * MinuteMs(); }

bool IsLoopback(const std::string& address) {
  plat::TNetAddr a;
  return plat::ParseAddress(address, &a) && a.IsLoopback();
}

std::string KeyFor(const std::string& address, int v6Bits) {
  plat::TNetAddr a;
  if (!plat::ParseAddress(address, &a)) return address;
  return plat::PrefixText(plat::CallerNetwork(a, v6Bits));
}

// Drops addresses that hold nothing worth keeping, oldest first, so the table
// stays within kMaxGuardedAddresses whatever the callers do. It drops down to
// half, so the walk is paid once per many new addresses. Under gMu.
void Prune() {
  if (gTable.size() < kMaxGuardedAddresses) return;
  std::vector<std::pair<uint64_t, std::string>> idle;
  for (const auto& kv : gTable)
    if (kv.second.sessions == 0) idle.emplace_back(kv.second.lastSeen, kv.first);
  std::sort(idle.begin(), idle.end());
  size_t drop = gTable.size() - kMaxGuardedAddresses / 2;
  for (size_t i = 0; i < idle.size() && i < drop; ++i) gTable.erase(idle[i].second);
}

TAddrEntry& EntryFor(const std::string& key, uint64_t now) {
  Prune();
  TAddrEntry& e = gTable[key];
  e.lastSeen = now;
  return e;
}

void EraseBan(std::map<plat::TNetPrefix, TBan>::iterator it) {
  gBanOrder.erase(it->second.seq);
  auto len = gBanLengths.find({it->first.addr.IsV4(), it->first.bits});
  if (len != gBanLengths.end() && --len->second <= 0) gBanLengths.erase(len);
  gBans.erase(it);
}

// Expired bans go: all of them at most once a minute (a walk then, never on
// a look-up), and any one a look-up meets. Under gMu.
void SweepBans(uint64_t now) {
  if (now < gNextSweep) return;
  gNextSweep = now + std::max<uint64_t>(MinuteMs(), 1);
  for (auto it = gBans.begin(); it != gBans.end();) {
    auto next = std::next(it);
    if (now >= it->second.until) EraseBan(it);
    it = next;
  }
}

// The ban that holds `a`, or gBans.end(). Under gMu.
std::map<plat::TNetPrefix, TBan>::iterator FindBan(const plat::TNetAddr& a, uint64_t now) {
  for (const auto& len : gBanLengths) {
    if (len.first.first != a.IsV4()) continue;
    auto it = gBans.find(plat::PrefixOf(a, len.first.second));
    if (it == gBans.end()) continue;
    if (now < it->second.until) return it;
    EraseBan(it);
    return gBans.end();
  }
  return gBans.end();
}

// Makes or renews the ban of `net`; dropping the oldest when the table is
// full. Under gMu; what to log is returned.
std::string StartBan(const plat::TNetPrefix& net, uint64_t now, int minutes,
                     const std::string& why) {
  SweepBans(now);
  auto it = gBans.find(net);
  if (it != gBans.end()) EraseBan(it);
  uint64_t dropped = 0;
  while (gBans.size() >= kMaxBans && !gBanOrder.empty()) {
    EraseBan(gBans.find(gBanOrder.begin()->second));
    ++dropped;
  }
  TBan b;
  b.until = now + Minutes(minutes);
  b.seq = ++gBanSeq;
  b.why = why;
  gBans[net] = b;
  gBanOrder[b.seq] = net;
  ++gBanLengths[{net.addr.IsV4(), net.bits}];
  gDroppedSince += dropped;
  if (gDroppedSince == 0 || (gDropLogged != 0 && now - gDropLogged < kDropLogMs)) return "";
  gDropLogged = now;
  const std::string line =
      Format("ban table full (%zu bans): %llu oldest ban(s) dropped", kMaxBans,
             static_cast<unsigned long long>(gDroppedSince));
  gDroppedSince = 0;
  return line;
}

void ResetCounts(TAddrEntry& e) {
  e.failures.clear();
  e.badRequests = 0;
  e.recentConnects.clear();
}

bool Guarded(const std::string& address, const TServerCfg& cfg) {
  return cfg.GuardLoopback || !IsLoopback(address);
}

std::string TooManyLine(const std::string& address, const TServerCfg& cfg) {
  return Format("%s refused (more than %d connections from the address)", address.c_str(),
                cfg.MaxPerAddress);
}

// Bans the caller's network for cfg.BanMinutes. Under gMu.
std::string BanCaller(const std::string& address, TAddrEntry& e, uint64_t now,
                      const TServerCfg& cfg, const std::string& why) {
  ResetCounts(e);
  plat::TNetAddr a;
  if (!plat::ParseAddress(address, &a)) return "";
  const plat::TNetPrefix net = plat::CallerNetwork(a, gV6Bits);
  std::string dropLine = StartBan(net, now, cfg.BanMinutes, why);
  gBans[net].refusalLogged = true;
  return dropLine;
}

}  // namespace

std::string GuardKey(const std::string& address) {
  std::lock_guard<std::mutex> lock(gMu);
  return KeyFor(address, gV6Bits);
}

TAdmit AdmitAddress(const std::string& address, const TServerCfg& cfg, bool limitNow) {
  const uint64_t now = Now();
  std::vector<std::string> logLines;
  TAdmit verdict = TAdmit::Ok;
  {
    std::lock_guard<std::mutex> lock(gMu);
    gV6Bits = cfg.IPv6PrefixLength;
    const std::string key = KeyFor(address, gV6Bits);
    TAddrEntry& e = EntryFor(key, now);
    plat::TNetAddr a;
    const bool parsed = plat::ParseAddress(address, &a);
    if (Guarded(address, cfg)) {
      auto ban = parsed ? FindBan(a, now) : gBans.end();
      if (ban != gBans.end()) {
        if (!ban->second.refusalLogged) logLines.push_back(Format("%s refused (banned)", address.c_str()));
        ban->second.refusalLogged = true;
        verdict = TAdmit::Banned;
      } else {
        const uint64_t window = Minutes(1);
        while (!e.recentConnects.empty() && now - e.recentConnects.front() >= window)
          e.recentConnects.pop_front();
        e.recentConnects.push_back(now);
        if (cfg.BanMinutes > 0 && cfg.BanConnects > 0 &&
            static_cast<int>(e.recentConnects.size()) > cfg.BanConnects) {
          logLines.push_back(BanCaller(address, e, now, cfg, "too many connections"));
          logLines.push_back(Format("%s banned for %d minutes (more than %d connections in a minute)",
                                    key.c_str(), cfg.BanMinutes, cfg.BanConnects));
          verdict = TAdmit::Banned;
        } else if (limitNow && cfg.MaxPerAddress > 0 && e.sessions >= cfg.MaxPerAddress) {
          logLines.push_back(TooManyLine(address, cfg));
          verdict = TAdmit::TooMany;
        }
      }
    }
    if (verdict == TAdmit::Ok) ++e.sessions;
  }
  for (const std::string& line : logLines)
    if (!line.empty()) Log(line);
  return verdict;
}

bool OverAddressLimit(const std::string& address, const TServerCfg& cfg) {
  if (!Guarded(address, cfg) || cfg.MaxPerAddress <= 0) return false;
  {
    std::lock_guard<std::mutex> lock(gMu);
    auto it = gTable.find(KeyFor(address, gV6Bits));
    if (it == gTable.end() || it->second.sessions <= cfg.MaxPerAddress) return false;
  }
  Log(TooManyLine(address, cfg));
  return true;
}

void LeaveAddress(const std::string& address) {
  std::lock_guard<std::mutex> lock(gMu);
  auto it = gTable.find(KeyFor(address, gV6Bits));
  if (it != gTable.end() && it->second.sessions > 0) --it->second.sessions;
}

bool NoteBadPassword(const std::string& address, const TServerCfg& cfg) {
  if (!Guarded(address, cfg) || cfg.BanMinutes <= 0 || cfg.BanFailures <= 0) return false;
  const uint64_t now = Now();
  std::string key, dropLine;
  {
    std::lock_guard<std::mutex> lock(gMu);
    key = KeyFor(address, gV6Bits);
    TAddrEntry& e = EntryFor(key, now);
    const uint64_t window = Minutes(kFailureWindowMinutes);
    while (!e.failures.empty() && now - e.failures.front() >= window) e.failures.pop_front();
    e.failures.push_back(now);
    if (static_cast<int>(e.failures.size()) < cfg.BanFailures) return false;
    dropLine = BanCaller(address, e, now, cfg, "wrong passwords");
  }
  if (!dropLine.empty()) Log(dropLine);
  Logf("%s banned for %d minutes (%d wrong passwords in %d minutes)", key.c_str(),
       cfg.BanMinutes, cfg.BanFailures, kFailureWindowMinutes);
  return true;
}

bool NoteBadRequest(const std::string& address, const TServerCfg& cfg) {
  if (!Guarded(address, cfg) || cfg.BanMinutes <= 0 || cfg.BanFailures <= 0) return false;
  const uint64_t now = Now();
  std::string key, dropLine;
  {
    std::lock_guard<std::mutex> lock(gMu);
    key = KeyFor(address, gV6Bits);
    TAddrEntry& e = EntryFor(key, now);
    if (++e.badRequests < cfg.BanFailures) return false;
    dropLine = BanCaller(address, e, now, cfg, "bad web requests");
  }
  if (!dropLine.empty()) Log(dropLine);
  Logf("%s banned for %d minutes (%d slow or malformed web requests)", key.c_str(),
       cfg.BanMinutes, cfg.BanFailures);
  return true;
}

void NoteGoodLogin(const std::string&) {
  // Deliberately nothing: the guesser's own account logs in as well as
  // anyone's, so a success must not forgive the failures before it.
}

void NoteKeyedConnection(const std::string& address) {
  std::lock_guard<std::mutex> lock(gMu);
  auto it = gTable.find(KeyFor(address, gV6Bits));
  if (it != gTable.end() && !it->second.recentConnects.empty())
    it->second.recentConnects.pop_back();
}

void SetAddressGuardClockForTests(uint64_t (*clock)()) {
  std::lock_guard<std::mutex> lock(gMu);
  gClock = clock;
}

bool IsBanned(const std::string& address, const TServerCfg& cfg) {
  if (!Guarded(address, cfg)) return false;
  plat::TNetAddr a;
  if (!plat::ParseAddress(address, &a)) return false;
  std::lock_guard<std::mutex> lock(gMu);
  return FindBan(a, Now()) != gBans.end();
}

std::string CanonicalBanTarget(const std::string& text) {
  plat::TNetPrefix net;
  if (!plat::ParsePrefix(text, &net)) return "";
  // One IPv6 address means nothing to ban: its owner has the whole network.
  // A length written out ("/128") is taken as meant.
  if (!net.addr.IsV4() && text.find('/') == std::string::npos) {
    std::lock_guard<std::mutex> lock(gMu);
    net = plat::CallerNetwork(net.addr, gV6Bits);
  }
  return plat::PrefixText(net);
}

bool ValidBanAddress(const std::string& address) { return !CanonicalBanTarget(address).empty(); }

void BanAddress(const std::string& address, int minutes, const std::string& why) {
  if (minutes <= 0) {
    minutes = CurrentCfg()->BanMinutes;
    if (minutes <= 0) minutes = kDefaultBanMinutes;
  }
  plat::TNetPrefix net;
  if (!plat::ParsePrefix(address, &net)) return;
  const uint64_t now = Now();
  std::string dropLine;
  {
    std::lock_guard<std::mutex> lock(gMu);
    dropLine = StartBan(net, now, minutes, why);
  }
  if (!dropLine.empty()) Log(dropLine);
}

bool UnbanAddress(const std::string& address) {
  const uint64_t now = Now();
  std::lock_guard<std::mutex> lock(gMu);
  SweepBans(now);
  if (SameText(address, "all")) {
    const bool any = !gBans.empty();
    gBans.clear();
    gBanOrder.clear();
    gBanLengths.clear();
    for (auto& kv : gTable) ResetCounts(kv.second);
    return any;
  }
  plat::TNetPrefix net;
  if (!plat::ParsePrefix(address, &net)) return false;
  bool lifted = false;
  auto exact = gBans.find(net);
  if (exact != gBans.end()) {
    lifted = now < exact->second.until;
    EraseBan(exact);
  } else if (net.IsHost()) {
    // An address inside a banned network lifts that network's ban.
    auto holder = FindBan(net.addr, now);
    if (holder != gBans.end()) {
      EraseBan(holder);
      lifted = true;
    }
  }
  auto entry = gTable.find(KeyFor(plat::AddressText(net.addr), gV6Bits));
  if (entry != gTable.end()) ResetCounts(entry->second);
  return lifted;
}

std::vector<TBanInfo> BanList() {
  const uint64_t now = Now();
  const uint64_t minute = std::max<uint64_t>(MinuteMs(), 1);
  std::vector<TBanInfo> out;
  std::lock_guard<std::mutex> lock(gMu);
  for (const auto& kv : gBans) {
    const TBan& b = kv.second;
    if (now >= b.until) continue;
    int left = static_cast<int>((b.until - now + minute - 1) / minute);
    out.push_back(TBanInfo{plat::PrefixText(kv.first), left, b.why});
  }
  return out;
}

size_t BanCount() {
  std::lock_guard<std::mutex> lock(gMu);
  return gBans.size();
}

int SessionsFrom(const std::string& address) {
  std::lock_guard<std::mutex> lock(gMu);
  auto it = gTable.find(KeyFor(address, gV6Bits));
  return it == gTable.end() ? 0 : it->second.sessions;
}

void ResetAddressGuard() {
  std::lock_guard<std::mutex> lock(gMu);
  gTable.clear();
  gBans.clear();
  gBanOrder.clear();
  gBanLengths.clear();
  gNextSweep = 0;
  gDroppedSince = 0;
  gDropLogged = 0;
  gV6Bits = 64;
}
