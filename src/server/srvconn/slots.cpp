// The connection slot table. Every operation but Kicked takes the lock
// itself, and none sends to a caller while holding it.
#include "server/srvconn/slots.h"

#include <algorithm>
#include <condition_variable>
#include <thread>
#include <utility>

#include "common/dates.h"
#include "common/text.h"
#include "platform/clock.h"
#include "server/srvnet/terminal.h"
#include "server/srvutil/settings.h"

struct TSlotTable::TKickFlags {
  explicit TKickFlags(size_t n) : count(n), flags(new std::atomic<bool>[n]) {
    for (size_t i = 0; i < n; ++i) flags[i] = false;
  }
  size_t count;
  std::unique_ptr<std::atomic<bool>[]> flags;
};

namespace {

int LetterIndex(char letter) {
  const char up = UpperChar(letter);
  return up >= 'A' && up <= 'Z' ? up - 'A' : -1;
}

// The stop notice as a caller's terminal shows it.
std::string NoticeFor(const TTerm& t, const std::string& notice) {
  return "\r\n" + std::string(t.Ansi() ? "\x1b[1;31m" : "") + notice + (t.Ansi() ? "\x1b[0m" : "") +
         "\r\n";
}

// Sends the notice to every terminal at once, one thread each, and waits
// until all are through or `ms` has passed. A send still waiting then is
// ended by the kick that follows (it closes the connection), and only after
// that are the threads joined, so a caller who never reads costs the stop
// `ms` and no more.
class TNoticeRound {
 public:
  TNoticeRound(const std::vector<std::shared_ptr<TTerm>>& terms, const std::string& notice) {
    for (const std::shared_ptr<TTerm>& term : terms) {
      try {
        threads_.emplace_back([this, term, notice] {
          term->SendFromElsewhere(NoticeFor(*term, notice));
          std::lock_guard<std::mutex> hold(mu_);
          ++done_;
          cv_.notify_all();
        });
      } catch (const std::system_error&) {
        // No thread left for this one: the caller is closed without a word.
      }
    }
  }
  ~TNoticeRound() {
    for (std::thread& t : threads_) t.join();
  }
  TNoticeRound(const TNoticeRound&) = delete;
  TNoticeRound& operator=(const TNoticeRound&) = delete;

  void WaitAll(int ms) {
    std::unique_lock<std::mutex> hold(mu_);
    cv_.wait_for(hold, std::chrono::milliseconds(ms > 0 ? ms : 0),
                 [this] { return done_ >= threads_.size(); });
  }

 private:
  std::vector<std::thread> threads_;
  std::mutex mu_;
  std::condition_variable cv_;
  size_t done_ = 0;
};

}  // namespace

TSlotTable::TSlotTable(std::function<plat::TLocalTime()> now) : now_(std::move(now)) {}

TSlotTable::~TSlotTable() = default;

bool TSlotTable::ValidLocked(int index) const {
  return index >= 0 && index < static_cast<int>(rows_.size());
}

bool TSlotTable::ClosedLocked(char letter) const {
  const int i = LetterIndex(letter);
  return i >= 0 && closed_[i] > 0;
}

std::atomic<bool>* TSlotTable::KickFlag(int index) const {
  TKickFlags* set = kicks_.load(std::memory_order_acquire);
  if (!set || index < 0 || static_cast<size_t>(index) >= set->count) return nullptr;
  return &set->flags[index];
}

void TSlotTable::SetCount(int n) {
  TMutexHold hold(mu_);
  stopNotice_.clear();  // a start: no stop under way
  for (const TRow& r : rows_)
    if (r.info.used) return;  // callers still connected keep the old size
  rows_.assign(n > 0 ? static_cast<size_t>(n) : 0, TRow{});
  oldKicks_.emplace_back(new TKickFlags(rows_.size()));
  kicks_.store(oldKicks_.back().get(), std::memory_order_release);
}

int TSlotTable::Count() {
  TMutexHold hold(mu_);
  return static_cast<int>(rows_.size());
}

int TSlotTable::Claim(std::shared_ptr<TTerm> term, const std::string& address,
                      const std::string& via, const TClaimRule& rule) {
  TMutexHold hold(mu_);
  int free = 0;
  int first = -1;
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].info.used) continue;
    if (first < 0) first = static_cast<int>(i);
    ++free;
  }
  if (first < 0 || free <= rule.leaveFree) return -1;
  TRow& r = rows_[static_cast<size_t>(first)];
  r.info = TSlotInfo{};
  r.info.used = true;
  r.info.address = address;
  r.info.via = via;
  r.info.state = "log-in";
  r.info.since = now_();
  r.term = std::move(term);
  r.wake = nullptr;
  if (std::atomic<bool>* kick = KickFlag(first)) kick->store(false, std::memory_order_release);
  return first;
}

void TSlotTable::Release(int index) {
  std::shared_ptr<TTerm> last;  // let go of after the lock
  TMutexHold hold(mu_);
  if (!ValidLocked(index)) return;
  TRow& r = rows_[static_cast<size_t>(index)];
  r.info.used = false;
  last.swap(r.term);
  r.wake = nullptr;
}

void TSlotTable::SetUser(int index, const std::string& user) {
  TMutexHold hold(mu_);
  if (ValidLocked(index)) rows_[static_cast<size_t>(index)].info.user = user;
}

void TSlotTable::SetCharset(int index, const std::string& charset) {
  TMutexHold hold(mu_);
  if (ValidLocked(index)) rows_[static_cast<size_t>(index)].info.charset = charset;
}

void TSlotTable::SetState(int index, const std::string& state, char game, int node) {
  TMutexHold hold(mu_);
  if (!ValidLocked(index)) return;
  TSlotInfo& s = rows_[static_cast<size_t>(index)].info;
  s.state = state;
  s.game = game;
  s.node = node;
}

void TSlotTable::SetWake(int index, plat::TWakeEvent* wake) {
  TMutexHold hold(mu_);
  if (ValidLocked(index)) rows_[static_cast<size_t>(index)].wake = wake;
}

bool TSlotTable::Kicked(int index) const {
  const std::atomic<bool>* kick = KickFlag(index);
  return kick && kick->load(std::memory_order_acquire);
}

void TSlotTable::KickLocked(int index) {
  if (!ValidLocked(index)) return;
  TRow& r = rows_[static_cast<size_t>(index)];
  if (!r.info.used) return;
  if (std::atomic<bool>* kick = KickFlag(index)) kick->store(true, std::memory_order_release);
  // A caller inside a game is stopped by its relay, which the wake event
  // rouses and which lets the game save; anyone else is waiting on the
  // socket and is woken by closing it. The close comes first, so a session
  // that the event wakes finds its terminal closed and says no more; a
  // close only shuts the connection down and never waits for the caller.
  if (r.info.game == ' ' && r.term) r.term->Close();
  if (r.wake) r.wake->Set();
}

void TSlotTable::Kick(int index) {
  TMutexHold hold(mu_);
  KickLocked(index);
}

void TSlotTable::KickAll() {
  TMutexHold hold(mu_);
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i) KickLocked(i);
}

int TSlotTable::KickGame(char letter) {
  TMutexHold hold(mu_);
  int count = 0;
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
    const TSlotInfo& s = rows_[static_cast<size_t>(i)].info;
    if (!s.used || s.game != letter) continue;
    KickLocked(i);
    ++count;
  }
  return count;
}

void TSlotTable::StopAll(const std::string& notice, int noticeMs) {
  std::vector<std::shared_ptr<TTerm>> told;
  {
    TMutexHold hold(mu_);
    stopNotice_ = notice;
    for (const TRow& r : rows_)
      if (r.info.used && r.info.game == ' ' && r.term) told.push_back(r.term);
  }
  {
    // The kick comes after the notices, so a session does not end (and
    // close) before its caller has been told; it also ends the sends that
    // are still waiting when the round's time is up.
    TNoticeRound round(told, notice);
    round.WaitAll(noticeMs);
    KickAll();
  }
}

std::string TSlotTable::StopNotice() {
  TMutexHold hold(mu_);
  return stopNotice_;
}

int TSlotTable::WakeMenuCallers() {
  TMutexHold hold(mu_);
  int reached = 0;
  for (const TRow& r : rows_) {
    if (!r.info.used || r.info.game != ' ') continue;
    ++reached;
    if (r.wake) r.wake->Set();
  }
  return reached;
}

int TSlotTable::ConnectionCount() {
  TMutexHold hold(mu_);
  int count = 0;
  for (const TRow& r : rows_)
    if (r.info.used) ++count;
  return count;
}

int TSlotTable::PlayersInGame(char letter) {
  TMutexHold hold(mu_);
  int count = 0;
  for (const TRow& r : rows_)
    if (r.info.used && r.info.game == letter) ++count;
  return count;
}

std::vector<std::pair<int, TSlotInfo>> TSlotTable::UsedSlots() {
  TMutexHold hold(mu_);
  std::vector<std::pair<int, TSlotInfo>> used;
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].info.used) used.emplace_back(static_cast<int>(i), rows_[i].info);
  return used;
}

TSlotInfo TSlotTable::SlotCopy(int index) {
  TMutexHold hold(mu_);
  return ValidLocked(index) ? rows_[static_cast<size_t>(index)].info : TSlotInfo{};
}

std::vector<std::string> TSlotTable::WhoList() {
  std::vector<std::string> lines;
  // Formatted from a copy, after the lock is let go.
  for (const auto& entry : UsedSlots()) {
    const TSlotInfo& s = entry.second;
    std::string node =
        s.game == ' ' ? std::string("-") : std::string(1, s.game) + std::to_string(s.node);
    std::string line = Format("%3d  %-20s %-6s %-15s %-5s %-10s %s", entry.first + 1,
                              s.user.substr(0, 20).c_str(), s.via.c_str(), s.address.c_str(),
                              node.c_str(), s.state.c_str(), FormatHourMin(s.since).c_str());
    if (!s.charset.empty()) line += "  " + s.charset;
    lines.push_back(line);
  }
  return lines;
}

void TSlotTable::CloseGame(char letter) {
  TMutexHold hold(mu_);
  const int i = LetterIndex(letter);
  if (i >= 0) ++closed_[i];
}

void TSlotTable::ReopenGame(char letter) {
  TMutexHold hold(mu_);
  const int i = LetterIndex(letter);
  if (i >= 0 && closed_[i] > 0) --closed_[i];
}

bool TSlotTable::GameOpen(const TGameCfg& game) {
  TMutexHold hold(mu_);
  return game.Enabled && !ClosedLocked(game.Letter);
}

int TSlotTable::ChooseNode(int slot, const TGameCfg& game) {
  TMutexHold hold(mu_);
  if (!game.Enabled || ClosedLocked(game.Letter)) return kGameClosed;
  if (!ValidLocked(slot) || !rows_[static_cast<size_t>(slot)].info.used || game.MaxNodes < 1)
    return 0;
  std::vector<bool> taken(static_cast<size_t>(game.MaxNodes) + 1, false);
  for (const TRow& r : rows_) {
    const TSlotInfo& s = r.info;
    if (s.used && s.game == game.Letter && s.node >= 1 && s.node <= game.MaxNodes)
      taken[static_cast<size_t>(s.node)] = true;
  }
  for (int n = 1; n <= game.MaxNodes; ++n) {
    if (taken[static_cast<size_t>(n)]) continue;
    TSlotInfo& mine = rows_[static_cast<size_t>(slot)].info;
    mine.game = game.Letter;
    mine.node = n;
    mine.state = "playing";
    return n;
  }
  return 0;
}

TSlotTable& Slots() {
  // Never freed: a session thread still ending while the process exits may
  // look at its flag.
  static TSlotTable* table = new TSlotTable();
  return *table;
}

void SetSlotCount(int n) { Slots().SetCount(n); }
int SlotCount() { return Slots().Count(); }
int ClaimSlot(std::shared_ptr<TTerm> term, const std::string& address, bool telnet,
              const std::string& via, const TClaimRule& rule) {
  return Slots().Claim(std::move(term), address,
                       !via.empty() ? via
                       : telnet     ? "telnet"
                                    : "rlogin",
                       rule);
}
void ReleaseSlot(int index) { Slots().Release(index); }
void SetSlotUser(int index, const std::string& user) { Slots().SetUser(index, user); }
void SetSlotState(int index, const std::string& state, char game, int node) {
  Slots().SetState(index, state, game, node);
}
bool SlotKicked(int index) { return Slots().Kicked(index); }
void KickSlot(int index) { Slots().Kick(index); }
void SetSlotWake(int index, plat::TWakeEvent* wake) { Slots().SetWake(index, wake); }
void KickAll() { Slots().KickAll(); }
void KickAllForStop(const std::string& notice) { Slots().StopAll(notice, kStopNoticeMs); }
std::string StopNotice() { return Slots().StopNotice(); }
int KickGame(char letter) { return Slots().KickGame(letter); }
int ConnectionCount() { return Slots().ConnectionCount(); }
int PlayersInGame(char letter) { return Slots().PlayersInGame(letter); }
std::vector<std::string> WhoList() { return Slots().WhoList(); }
void SetSlotCharset(int index, const std::string& charset) { Slots().SetCharset(index, charset); }
void CloseGame(char letter) { Slots().CloseGame(letter); }
void ReopenGame(char letter) { Slots().ReopenGame(letter); }
bool GameOpen(const TGameCfg& game) { return Slots().GameOpen(game); }
int ChooseNode(int slot, const TGameCfg& game) { return Slots().ChooseNode(slot, game); }

int KeyedSlotLimit(int slotCount) {
  if (slotCount < 2) return slotCount;
  return slotCount - std::max(1, slotCount / 4);
}

TBBSClaim TSlotTable::ClaimBBSPlace(int slot, const std::string& account, const std::string& tag,
                                    int maxPerBBS) {
  TMutexHold hold(mu_);
  if (!ValidLocked(slot)) return TBBSClaim::KeyedFull;
  const std::string bbs = UpperAscii(Trim(tag));
  int keyed = 0, ofThisBBS = 0;
  for (size_t i = 0; i < rows_.size(); ++i) {
    const TSlotInfo& s = rows_[i].info;
    if (!s.used || static_cast<int>(i) == slot || s.bbsTag.empty()) continue;
    ++keyed;
    if (s.bbsTag == bbs) ++ofThisBBS;
  }
  if (maxPerBBS > 0 && ofThisBBS >= maxPerBBS) return TBBSClaim::BBSFull;
  if (keyed >= KeyedSlotLimit(static_cast<int>(rows_.size()))) return TBBSClaim::KeyedFull;
  rows_[static_cast<size_t>(slot)].info.user = account;
  rows_[static_cast<size_t>(slot)].info.bbsTag = bbs;
  return TBBSClaim::Ok;
}

TBBSClaim ClaimBBSPlace(int slot, const std::string& account, const std::string& tag,
                        int maxPerBBS) {
  return Slots().ClaimBBSPlace(slot, account, tag, maxPerBBS);
}

void TSlotTable::WakeSlot(int index) {
  TMutexHold hold(mu_);
  if (!ValidLocked(index)) return;
  const TRow& r = rows_[static_cast<size_t>(index)];
  if (r.info.used && r.wake) r.wake->Set();
}

void WakeSlot(int index) { Slots().WakeSlot(index); }
