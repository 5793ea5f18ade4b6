#include "server/srvconn/addrguard.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "server/srvutil/log.h"
#include "server/srvutil/settings.h"

namespace {

constexpr int kDefaultBanMinutes = 10;

struct TAddrEntry {
  int sessions = 0;
  std::deque<uint64_t> failures;        // wrong passwords within the failure window
  std::deque<uint64_t> recentConnects;  // tick counts within the last minute
  uint64_t bannedUntil = 0;             // tick count; 0 = no ban
  std::string why;
  bool refusalLogged = false;  // one "refused (banned)" line per ban
  uint64_t lastSeen = 0;
};

// Wrong passwords count toward a ban for this many minutes, whatever else
// the address does meanwhile: a good log-in of the guesser's own account
// does not wipe them.
constexpr int kFailureWindowMinutes = 10;

std::mutex gMu;
std::map<std::string, TAddrEntry> gTable;
uint64_t (*gClock)() = nullptr;

uint64_t Now() { return gClock ? gClock() : plat::TickCount64(); }
uint64_t Minutes(int n) { return static_cast<uint64_t>(std::max(n, 0)) * MinuteMs(); }

bool IsLoopback(const std::string& address) { return address.compare(0, 4, "127.") == 0; }

bool Banned(const TAddrEntry& e, uint64_t now) { return e.bannedUntil != 0 && now < e.bannedUntil; }

// Drops addresses that hold nothing worth keeping, oldest first, so the table
// stays within kMaxGuardedAddresses whatever the callers do. Under gMu.
void Prune(uint64_t now) {
  if (gTable.size() < kMaxGuardedAddresses) return;
  std::vector<std::pair<uint64_t, std::string>> idle;
  for (const auto& kv : gTable) {
    const TAddrEntry& e = kv.second;
    if (e.sessions == 0 && !Banned(e, now)) idle.emplace_back(e.lastSeen, kv.first);
  }
  std::sort(idle.begin(), idle.end());
  size_t drop = gTable.size() - kMaxGuardedAddresses / 2;
  for (size_t i = 0; i < idle.size() && i < drop; ++i) gTable.erase(idle[i].second);
}

TAddrEntry& EntryFor(const std::string& address, uint64_t now) {
  Prune(now);
  TAddrEntry& e = gTable[address];
  e.lastSeen = now;
  return e;
}

void StartBan(TAddrEntry& e, uint64_t now, int minutes, const std::string& why) {
  e.bannedUntil = now + Minutes(minutes);
  e.why = why;
  e.refusalLogged = false;
  e.failures.clear();
  e.recentConnects.clear();
}

bool Guarded(const std::string& address, const TServerCfg& cfg) {
  return cfg.GuardLoopback || !IsLoopback(address);
}

std::string TooManyLine(const std::string& address, const TServerCfg& cfg) {
  return Format("%s refused (more than %d connections from the address)", address.c_str(),
                cfg.MaxPerAddress);
}

}  // namespace

TAdmit AdmitAddress(const std::string& address, const TServerCfg& cfg, bool limitNow) {
  const uint64_t now = Now();
  std::string logLine;
  TAdmit verdict = TAdmit::Ok;
  {
    std::lock_guard<std::mutex> lock(gMu);
    TAddrEntry& e = EntryFor(address, now);
    if (Guarded(address, cfg)) {
      if (Banned(e, now)) {
        if (!e.refusalLogged) logLine = Format("%s refused (banned)", address.c_str());
        e.refusalLogged = true;
        verdict = TAdmit::Banned;
      } else {
        e.bannedUntil = 0;
        const uint64_t window = Minutes(1);
        while (!e.recentConnects.empty() && now - e.recentConnects.front() >= window)
          e.recentConnects.pop_front();
        e.recentConnects.push_back(now);
        if (cfg.BanMinutes > 0 && cfg.BanConnects > 0 &&
            static_cast<int>(e.recentConnects.size()) > cfg.BanConnects) {
          StartBan(e, now, cfg.BanMinutes, "too many connections");
          e.refusalLogged = true;
          logLine = Format("%s banned for %d minutes (more than %d connections in a minute)",
                           address.c_str(), cfg.BanMinutes, cfg.BanConnects);
          verdict = TAdmit::Banned;
        } else if (limitNow && cfg.MaxPerAddress > 0 && e.sessions >= cfg.MaxPerAddress) {
          logLine = TooManyLine(address, cfg);
          verdict = TAdmit::TooMany;
        }
      }
    }
    if (verdict == TAdmit::Ok) ++e.sessions;
  }
  if (!logLine.empty()) Log(logLine);
  return verdict;
}

bool OverAddressLimit(const std::string& address, const TServerCfg& cfg) {
  if (!Guarded(address, cfg) || cfg.MaxPerAddress <= 0) return false;
  {
    std::lock_guard<std::mutex> lock(gMu);
    auto it = gTable.find(address);
    if (it == gTable.end() || it->second.sessions <= cfg.MaxPerAddress) return false;
  }
  Log(TooManyLine(address, cfg));
  return true;
}

void LeaveAddress(const std::string& address) {
  std::lock_guard<std::mutex> lock(gMu);
  auto it = gTable.find(address);
  if (it != gTable.end() && it->second.sessions > 0) --it->second.sessions;
}

bool NoteBadPassword(const std::string& address, const TServerCfg& cfg) {
  if (!Guarded(address, cfg) || cfg.BanMinutes <= 0 || cfg.BanFailures <= 0) return false;
  const uint64_t now = Now();
  {
    std::lock_guard<std::mutex> lock(gMu);
    TAddrEntry& e = EntryFor(address, now);
    const uint64_t window = Minutes(kFailureWindowMinutes);
    while (!e.failures.empty() && now - e.failures.front() >= window) e.failures.pop_front();
    e.failures.push_back(now);
    if (static_cast<int>(e.failures.size()) < cfg.BanFailures) return false;
    StartBan(e, now, cfg.BanMinutes, "wrong passwords");
  }
  Logf("%s banned for %d minutes (%d wrong passwords in %d minutes)", address.c_str(),
       cfg.BanMinutes, cfg.BanFailures, kFailureWindowMinutes);
  return true;
}

void NoteGoodLogin(const std::string&) {
  // Deliberately nothing: the guesser's own account logs in as well as
  // anyone's, so a success must not forgive the failures before it.
}

void NoteKeyedConnection(const std::string& address) {
  std::lock_guard<std::mutex> lock(gMu);
  auto it = gTable.find(address);
  if (it != gTable.end() && !it->second.recentConnects.empty())
    it->second.recentConnects.pop_back();
}

void SetAddressGuardClockForTests(uint64_t (*clock)()) {
  std::lock_guard<std::mutex> lock(gMu);
  gClock = clock;
}

bool ValidBanAddress(const std::string& address) {
  uint32_t ignored = 0;
  return plat::ParseIPv4(address, &ignored);
}

void BanAddress(const std::string& address, int minutes, const std::string& why) {
  if (minutes <= 0) {
    minutes = CurrentCfg()->BanMinutes;
    if (minutes <= 0) minutes = kDefaultBanMinutes;
  }
  const uint64_t now = Now();
  std::lock_guard<std::mutex> lock(gMu);
  StartBan(EntryFor(address, now), now, minutes, why);
}

bool UnbanAddress(const std::string& address) {
  const uint64_t now = Now();
  std::lock_guard<std::mutex> lock(gMu);
  bool lifted = false;
  for (auto& kv : gTable) {
    if (!SameText(address, "all") && kv.first != address) continue;
    TAddrEntry& e = kv.second;
    if (Banned(e, now)) lifted = true;
    e.bannedUntil = 0;
    e.failures.clear();
    e.recentConnects.clear();
  }
  return lifted;
}

std::vector<TBanInfo> BanList() {
  const uint64_t now = Now();
  const uint64_t minute = std::max<uint64_t>(MinuteMs(), 1);
  std::vector<TBanInfo> out;
  std::lock_guard<std::mutex> lock(gMu);
  for (const auto& kv : gTable) {
    const TAddrEntry& e = kv.second;
    if (!Banned(e, now)) continue;
    int left = static_cast<int>((e.bannedUntil - now + minute - 1) / minute);
    out.push_back(TBanInfo{kv.first, left, e.why});
  }
  return out;
}

int SessionsFrom(const std::string& address) {
  std::lock_guard<std::mutex> lock(gMu);
  auto it = gTable.find(address);
  return it == gTable.end() ? 0 : it->second.sessions;
}

void ResetAddressGuard() {
  std::lock_guard<std::mutex> lock(gMu);
  gTable.clear();
}
