// The connection slot table. Every operation but SlotKicked takes the slot
// lock itself; the lock is recursive so that KickGame can kick through
// KickSlot while it holds the table still.
#include "server/srvconn/slots.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "common/dates.h"
#include "common/text.h"
#include "server/srvconn/session.h"
#include "server/srvutil/settings.h"

std::recursive_mutex& SlotLock() {
  static std::recursive_mutex lock;
  return lock;
}

std::vector<TSlotInfo>& SlotTable() {
  static std::vector<TSlotInfo> table;
  return table;
}

namespace {

using TGuard = std::lock_guard<std::recursive_mutex>;

bool ValidIndex(int index) { return index >= 0 && index < static_cast<int>(SlotTable().size()); }

// How many closes each game letter A..Z has outstanding; under the slot lock.
int gClosed[26] = {};

std::string gStopNotice;  // under the slot lock

int* ClosedCount(char letter) {
  char up = UpperChar(letter);
  return up >= 'A' && up <= 'Z' ? &gClosed[up - 'A'] : nullptr;
}

bool ClosedLocked(char letter) {
  const int* count = ClosedCount(letter);
  return count && *count > 0;
}

// The kick flags, one per slot, read without the lock. A new set replaces
// the old only while no slot is used (SetSlotCount), and old sets are kept
// so that a late reader never touches freed memory; a server makes a new set
// once per start.
struct TKickFlags {
  explicit TKickFlags(size_t n) : count(n), flags(new std::atomic<bool>[n]) {
    for (size_t i = 0; i < n; ++i) flags[i] = false;
  }
  size_t count;
  std::unique_ptr<std::atomic<bool>[]> flags;
};

std::atomic<TKickFlags*> gKicks{nullptr};
std::vector<std::unique_ptr<TKickFlags>> gOldKicks;  // under the slot lock

std::atomic<bool>* KickFlag(int index) {
  TKickFlags* set = gKicks.load(std::memory_order_acquire);
  if (!set || index < 0 || static_cast<size_t>(index) >= set->count) return nullptr;
  return &set->flags[index];
}

}  // namespace

void SetSlotCount(int n) {
  TGuard hold(SlotLock());
  gStopNotice.clear();  // a start: no stop under way
  auto& table = SlotTable();
  for (const TSlotInfo& s : table)
    if (s.used) return;  // callers still connected keep the old size
  table.assign(n > 0 ? static_cast<size_t>(n) : 0, TSlotInfo{});
  gOldKicks.emplace_back(new TKickFlags(table.size()));
  gKicks.store(gOldKicks.back().get(), std::memory_order_release);
}

int ClaimSlot(TConnThread* thread, const std::string& address, bool telnet,
              const std::string& via) {
  TGuard hold(SlotLock());
  auto& table = SlotTable();
  for (size_t i = 0; i < table.size(); ++i) {
    TSlotInfo& s = table[i];
    if (s.used) continue;
    s.used = true;
    s.thread = thread;
    s.address = address;
    s.via = !via.empty() ? via : telnet ? "telnet" : "rlogin";
    s.user.clear();
    s.bbsTag.clear();
    s.state = "log-in";
    s.game = ' ';
    s.node = 0;
    s.since = plat::LocalNow();
    s.wake = nullptr;
    if (std::atomic<bool>* kick = KickFlag(static_cast<int>(i))) kick->store(false);
    return static_cast<int>(i);
  }
  return -1;
}

void ReleaseSlot(int index) {
  TGuard hold(SlotLock());
  if (!ValidIndex(index)) return;
  SlotTable()[index].used = false;
  SlotTable()[index].thread = nullptr;
  SlotTable()[index].wake = nullptr;
}

void SetSlotUser(int index, const std::string& user) {
  TGuard hold(SlotLock());
  if (ValidIndex(index)) SlotTable()[index].user = user;
}

void SetSlotState(int index, const std::string& state, char game, int node) {
  TGuard hold(SlotLock());
  if (!ValidIndex(index)) return;
  TSlotInfo& s = SlotTable()[index];
  s.state = state;
  s.game = game;
  s.node = node;
}

bool SlotKicked(int index) {
  const std::atomic<bool>* kick = KickFlag(index);
  return kick && kick->load(std::memory_order_acquire);
}

void SetSlotWake(int index, plat::TWakeEvent* wake) {
  TGuard hold(SlotLock());
  if (ValidIndex(index)) SlotTable()[index].wake = wake;
}

void KickSlot(int index) {
  TGuard hold(SlotLock());
  if (!ValidIndex(index)) return;
  TSlotInfo& s = SlotTable()[index];
  if (!s.used) return;
  if (std::atomic<bool>* kick = KickFlag(index)) kick->store(true, std::memory_order_release);
  // A caller inside a game is stopped by its relay, which the wake event
  // rouses and which lets the game save; anyone else is waiting on the
  // socket and is woken by closing it. Closing never waits for the session.
  if (s.wake) s.wake->Set();
  if (s.game == ' ' && s.thread) s.thread->Term().Close();
}

void KickAll() {
  TGuard hold(SlotLock());
  for (int i = 0; i < static_cast<int>(SlotTable().size()); ++i) KickSlot(i);
}

void KickAllForStop(const std::string& notice) {
  TGuard hold(SlotLock());
  gStopNotice = notice;
  for (int i = 0; i < static_cast<int>(SlotTable().size()); ++i) {
    const TSlotInfo& s = SlotTable()[i];
    if (s.used && s.game == ' ' && s.thread) {
      TTerm& t = s.thread->Term();
      t.SendFromElsewhere("\r\n" + std::string(t.Ansi() ? "\x1b[1;31m" : "") + notice +
                          (t.Ansi() ? "\x1b[0m" : "") + "\r\n");
    }
    KickSlot(i);
  }
}

std::string StopNotice() {
  TGuard hold(SlotLock());
  return gStopNotice;
}

int KickGame(char letter) {
  TGuard hold(SlotLock());
  int count = 0;
  for (int i = 0; i < static_cast<int>(SlotTable().size()); ++i) {
    const TSlotInfo& s = SlotTable()[i];
    if (s.used && s.game == letter) {
      KickSlot(i);
      ++count;
    }
  }
  return count;
}

int ConnectionCount() {
  TGuard hold(SlotLock());
  int count = 0;
  for (const TSlotInfo& s : SlotTable())
    if (s.used) ++count;
  return count;
}

int PlayersInGame(char letter) {
  TGuard hold(SlotLock());
  int count = 0;
  for (const TSlotInfo& s : SlotTable())
    if (s.used && s.game == letter) ++count;
  return count;
}

std::vector<std::string> WhoList() {
  TGuard hold(SlotLock());
  std::vector<std::string> lines;
  const auto& table = SlotTable();
  for (size_t i = 0; i < table.size(); ++i) {
    const TSlotInfo& s = table[i];
    if (!s.used) continue;
    std::string node =
        s.game == ' ' ? std::string("-") : std::string(1, s.game) + std::to_string(s.node);
    lines.push_back(Format("%3d  %-20s %-6s %-15s %-5s %-10s %s", static_cast<int>(i) + 1,
                           s.user.substr(0, 20).c_str(), s.via.c_str(), s.address.c_str(), node.c_str(),
                           s.state.c_str(), FormatHourMin(s.since).c_str()));
  }
  return lines;
}

int SlotCount() {
  TGuard hold(SlotLock());
  return static_cast<int>(SlotTable().size());
}

void CloseGame(char letter) {
  TGuard hold(SlotLock());
  if (int* count = ClosedCount(letter)) ++*count;
}

void ReopenGame(char letter) {
  TGuard hold(SlotLock());
  int* count = ClosedCount(letter);
  if (count && *count > 0) --*count;
}

bool GameOpen(const TGameCfg& game) {
  TGuard hold(SlotLock());
  return game.Enabled && !ClosedLocked(game.Letter);
}

int ChooseNode(int slot, const TGameCfg& game) {
  TGuard hold(SlotLock());
  if (!game.Enabled || ClosedLocked(game.Letter)) return kGameClosed;
  if (!ValidIndex(slot) || !SlotTable()[slot].used || game.MaxNodes < 1) return 0;
  std::vector<bool> taken(static_cast<size_t>(game.MaxNodes) + 1, false);
  for (const TSlotInfo& s : SlotTable())
    if (s.used && s.game == game.Letter && s.node >= 1 && s.node <= game.MaxNodes)
      taken[s.node] = true;
  for (int n = 1; n <= game.MaxNodes; ++n) {
    if (taken[n]) continue;
    TSlotInfo& mine = SlotTable()[slot];
    mine.game = game.Letter;
    mine.node = n;
    mine.state = "playing";
    return n;
  }
  return 0;
}

int KeyedSlotLimit(int slotCount) {
  if (slotCount < 2) return slotCount;
  return slotCount - std::max(1, slotCount / 4);
}

TBBSClaim ClaimBBSPlace(int slot, const std::string& account, const std::string& tag,
                        int maxPerBBS) {
  TGuard hold(SlotLock());
  auto& table = SlotTable();
  if (!ValidIndex(slot)) return TBBSClaim::KeyedFull;
  const std::string bbs = UpperAscii(Trim(tag));
  int keyed = 0, ofThisBBS = 0;
  for (size_t i = 0; i < table.size(); ++i) {
    const TSlotInfo& s = table[i];
    if (!s.used || static_cast<int>(i) == slot || s.bbsTag.empty()) continue;
    ++keyed;
    if (s.bbsTag == bbs) ++ofThisBBS;
  }
  if (maxPerBBS > 0 && ofThisBBS >= maxPerBBS) return TBBSClaim::BBSFull;
  if (keyed >= KeyedSlotLimit(static_cast<int>(table.size()))) return TBBSClaim::KeyedFull;
  table[slot].user = account;
  table[slot].bbsTag = bbs;
  return TBBSClaim::Ok;
}
