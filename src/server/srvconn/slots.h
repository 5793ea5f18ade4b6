// The connection slot table: who is connected and doing what. One lock (the
// slot lock) guards it; the visible connection number is index + 1. The kick
// flags are apart from the table and read without the lock, so that a
// session's own look at its flag never waits for anyone.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/wakeevent.h"

class TConnThread;
struct TGameCfg;

struct TSlotInfo {
  bool used = false;
  TConnThread* thread = nullptr;
  std::string address;
  std::string via;
  std::string user;
  std::string bbsTag;  // the BBS (upper case) of a player who came with its key
  std::string state;
  char game = ' ';
  int node = 0;
  plat::TLocalTime since{};
  // Set while the session waits in a game or at the menu: a kick sets it to
  // end the wait, and so does a broadcast at the menu.
  plat::TWakeEvent* wake = nullptr;
};

// The slot lock and table, for the few places that must read or change
// several fields in one hold (claiming a slot, choosing a node, who's on).
std::recursive_mutex& SlotLock();
std::vector<TSlotInfo>& SlotTable();

void SetSlotCount(int n);
// Claims the first free slot for a new session; -1 when the table is full.
// `via` names the way in ("web"); blank: "telnet" or "rlogin".
int ClaimSlot(TConnThread* thread, const std::string& address, bool telnet,
              const std::string& via = "");
void ReleaseSlot(int index);
void SetSlotUser(int index, const std::string& user);
void SetSlotState(int index, const std::string& state, char game, int node);
// Without the slot lock: one atomic read. The flag of a freed slot stays set
// until the slot is claimed again.
bool SlotKicked(int index);
// Marks the slot kicked and wakes its session: a game's relay through its
// wake event, anyone else by closing the terminal.
void KickSlot(int index);
// Registers (or, with null, removes) the event a kick sets for a session
// waiting in a game or at the menu. The event must outlive its registration.
void SetSlotWake(int index, plat::TWakeEvent* wake);
void KickAll();
// The stop sequence's kick. Callers at the log-in or the menu get `notice`
// as their last line before their connection closes; the relay gives it to a
// caller in a game once the game has been told to save (StopNotice). The
// line is written from the stopping thread while the session waits for a key.
void KickAllForStop(const std::string& notice);
// The notice of the stop under way; empty otherwise (a start clears it).
std::string StopNotice();
int KickGame(char letter);
int ConnectionCount();
int PlayersInGame(char letter);
std::vector<std::string> WhoList();
int SlotCount();

// A game closed for a while whatever its settings say (a reset runs in it).
// Closing and the node choice share the slot lock, so once CloseGame returns
// no visit can begin in that game until ReopenGame. Closes nest: a game is
// open again when every CloseGame has had its ReopenGame.
void CloseGame(char letter);
void ReopenGame(char letter);
// Open: its settings say Enabled and nothing has closed it.
bool GameOpen(const TGameCfg& game);

// Takes the lowest node 1..MaxNodes of the game that no used slot of its
// letter holds and, in the same hold of the slot lock, sets the slot to that
// game, node and "playing", so two callers never share a node. 0 when every
// node is busy (the slot is then left as it was) or the slot is not in use;
// kGameClosed when the game is not open.
constexpr int kGameClosed = -1;
int ChooseNode(int slot, const TGameCfg& game);

// Players of BBSes (callers whose rlogin brought a valid key). Every player
// of a BBS comes from the BBS's one address and anyone can make a key at the
// sign-up screen, so each key has its own cap and all of them together leave
// a share of the slots to callers without a key.
enum class TBBSClaim { Ok, BBSFull, KeyedFull };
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
