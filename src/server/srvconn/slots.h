// The connection slot table: who is connected and doing what. TSlotTable
// owns its rows and the one lock that guards them; nobody else takes that
// lock or walks the rows: others ask for a copy (SlotCopy, WhoList,
// UsedSlots) or an action (claim, release, kick, wake, stop). Nothing is
// sent to a caller while the lock is held, so a caller who does not read can
// hold up only the thread that writes to it. The visible connection number
// is index + 1.
//
// The kick flags are apart from the rows and read without the lock, so that
// a session's own look at its flag never waits for anyone.
//
// The process has one table (Slots()); the free functions below are its
// operations, for the session code, the commands and the stop sequence.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/guarded.h"
#include "platform/clock.h"
#include "platform/wakeevent.h"

class TTerm;
struct TGameCfg;

// A copy of one row, as others may see it.
struct TSlotInfo {
  bool used = false;
  std::string address;
  std::string via;
  std::string user;
  std::string bbsTag;  // the BBS (upper case) of a player who came with its key
  std::string charset;  // "UTF-8" or "CP437" once the log-in has chosen; blank before
  std::string state;
  char game = ' ';
  int node = 0;
  plat::TLocalTime since{};
};

// What a claim must leave for others (callers of another kind).
struct TClaimRule {
  // The claim fails unless more than this many slots are free: the last
  // `leaveFree` slots stay for callers that claim with a smaller number.
  int leaveFree = 0;
};

// Players of BBSes (callers whose rlogin brought a valid key). Every player
// of a BBS comes from the BBS's one address and anyone can make a key at the
// sign-up screen, so each key has its own cap and all of them together leave
// a share of the slots to callers without a key.
enum class TBBSClaim { Ok, BBSFull, KeyedFull };

// Returned by ChooseNode when the game is not open.
constexpr int kGameClosed = -1;

class TSlotTable {
 public:
  // `now` gives the time a claim records (tests pass a fixed clock).
  explicit TSlotTable(std::function<plat::TLocalTime()> now = plat::LocalNow);
  ~TSlotTable();
  TSlotTable(const TSlotTable&) = delete;
  TSlotTable& operator=(const TSlotTable&) = delete;

  // Sizes the table for a start and clears the stop notice. A table with
  // callers still in it keeps its size.
  void SetCount(int n) EXCLUDES(mu_);
  int Count() EXCLUDES(mu_);

  // Claims the lowest free slot for a caller whose terminal is `term` (may be
  // null: a caller with nothing to close, in tests); -1 when the table is
  // full or the rule says no. `via` names the way in ("telnet", "web").
  int Claim(std::shared_ptr<TTerm> term, const std::string& address, const std::string& via,
            const TClaimRule& rule = TClaimRule()) EXCLUDES(mu_);
  // Gives the slot back and lets go of its terminal. The session closes its
  // terminal itself; a kick that took the terminal a moment before may still
  // close it, which is harmless, and keeps it alive until then.
  void Release(int index) EXCLUDES(mu_);
  void SetUser(int index, const std::string& user) EXCLUDES(mu_);
  void SetCharset(int index, const std::string& charset) EXCLUDES(mu_);
  void SetState(int index, const std::string& state, char game, int node) EXCLUDES(mu_);
  // Registers (or, with null, removes) the event a kick or a broadcast sets
  // for a session waiting in a game or at the menu. The event must outlive
  // its registration.
  void SetWake(int index, plat::TWakeEvent* wake) EXCLUDES(mu_);

  // Without the lock: one atomic read. The flag of a freed slot stays set
  // until the slot is claimed again.
  bool Kicked(int index) const;
  // Marks the slot kicked and wakes its session: a game's relay through its
  // wake event, anyone else by closing the terminal (a shutdown of the
  // connection, which never waits for the caller or the session).
  void Kick(int index) EXCLUDES(mu_);
  void KickAll() EXCLUDES(mu_);
  // Kicks everyone in game `letter`; answers how many.
  int KickGame(char letter) EXCLUDES(mu_);
  // The stop of everyone. Callers at the log-in or the menu get `notice` as
  // their last line, all at once, each send given at most `noticeMs`; then
  // every slot is kicked, which closes those connections whatever their
  // callers do. The relay gives the notice to a caller in a game once the
  // game has been told to save (StopNotice). Returns after the notices,
  // about noticeMs at the most.
  void StopAll(const std::string& notice, int noticeMs) EXCLUDES(mu_);
  // The notice of the stop under way; empty otherwise (SetCount clears it).
  std::string StopNotice() EXCLUDES(mu_);
  // Sets the wake event of every caller at the menu or the log-in, so that a
  // broadcast is shown at once; answers how many callers that is.
  int WakeMenuCallers() EXCLUDES(mu_);
  // Sets the wake event of one used slot, wherever its session waits (a
  // game's relay, the menu, a chat).
  void WakeSlot(int index) EXCLUDES(mu_);

  int ConnectionCount() EXCLUDES(mu_);
  int PlayersInGame(char letter) EXCLUDES(mu_);
  // The console's and the admin port's `who` lines, in slot order.
  std::vector<std::string> WhoList() EXCLUDES(mu_);
  // Copies of the used rows with their indexes, in slot order.
  std::vector<std::pair<int, TSlotInfo>> UsedSlots() EXCLUDES(mu_);
  // A copy of one row; a row of a bad index is an unused row.
  TSlotInfo SlotCopy(int index) EXCLUDES(mu_);

  // A game closed for a while whatever its settings say (a reset runs in
  // it). Closing and the node choice share the lock, so once CloseGame
  // returns no visit can begin in that game until ReopenGame. Closes nest.
  void CloseGame(char letter) EXCLUDES(mu_);
  void ReopenGame(char letter) EXCLUDES(mu_);
  bool GameOpen(const TGameCfg& game) EXCLUDES(mu_);
  // Takes the lowest node 1..MaxNodes of the game that no used slot of its
  // letter holds and, in the same hold, sets the slot to that game, node and
  // "playing", so two callers never share a node. 0 when every node is busy
  // (the slot is then left as it was) or the slot is not in use;
  // kGameClosed when the game is not open.
  int ChooseNode(int slot, const TGameCfg& game) EXCLUDES(mu_);
  // Marks `slot` as held by player `account` of the BBS `tag` (see
  // ClaimBBSPlace below); one hold of the lock, so two log-ins cannot both
  // take the last place.
  TBBSClaim ClaimBBSPlace(int slot, const std::string& account, const std::string& tag,
                          int maxPerBBS) EXCLUDES(mu_);

 private:
  struct TRow {
    TSlotInfo info;
    std::shared_ptr<TTerm> term;
    plat::TWakeEvent* wake = nullptr;
  };
  struct TKickFlags;

  bool ValidLocked(int index) const REQUIRES(mu_);
  bool ClosedLocked(char letter) const REQUIRES(mu_);
  void KickLocked(int index) REQUIRES(mu_);
  std::atomic<bool>* KickFlag(int index) const;

  std::function<plat::TLocalTime()> now_;
  TMutex mu_;
  std::vector<TRow> rows_ GUARDED_BY(mu_);
  // How many closes each game letter A..Z has outstanding.
  int closed_[26] GUARDED_BY(mu_) = {};
  std::string stopNotice_ GUARDED_BY(mu_);
  // The kick flags, one per slot, read without the lock. A new set replaces
  // the old only while no slot is used (SetCount), and old sets are kept so
  // that a late reader never touches freed memory; a server makes a new set
  // once per start.
  std::atomic<TKickFlags*> kicks_{nullptr};
  std::vector<std::unique_ptr<TKickFlags>> oldKicks_ GUARDED_BY(mu_);
};

// The process's slot table.
TSlotTable& Slots();

// The operations of Slots(), by their older names.
void SetSlotCount(int n);
int SlotCount();
// `via` names the way in ("web"); blank: "telnet" or "rlogin".
int ClaimSlot(std::shared_ptr<TTerm> term, const std::string& address, bool telnet,
              const std::string& via = "", const TClaimRule& rule = TClaimRule());
void ReleaseSlot(int index);
void SetSlotUser(int index, const std::string& user);
void SetSlotCharset(int index, const std::string& charset);
void SetSlotState(int index, const std::string& state, char game, int node);
bool SlotKicked(int index);
void KickSlot(int index);
void SetSlotWake(int index, plat::TWakeEvent* wake);
void WakeSlot(int index);
void KickAll();
// The stop sequence's kick (StopAll) with the notice's short send bound.
constexpr int kStopNoticeMs = 1500;
void KickAllForStop(const std::string& notice);
std::string StopNotice();
int KickGame(char letter);
int ConnectionCount();
int PlayersInGame(char letter);
std::vector<std::string> WhoList();
void CloseGame(char letter);
void ReopenGame(char letter);
bool GameOpen(const TGameCfg& game);
int ChooseNode(int slot, const TGameCfg& game);

// The slots BBS players may hold together: all but a quarter of the table
// (at least one slot) when it has two or more.
int KeyedSlotLimit(int slotCount);
// Marks `slot` as held by player `account` of the BBS `tag` when that BBS
// holds fewer than maxPerBBS other slots (0: no cap) and all BBS players
// fewer than KeyedSlotLimit; otherwise says which limit was reached and
// leaves the slot as it was. One hold of the slot lock, so two log-ins
// cannot both take the last place.
TBBSClaim ClaimBBSPlace(int slot, const std::string& account, const std::string& tag,
                        int maxPerBBS);
