// The address guard: how many sessions each caller address holds, how fast
// it connects, how many passwords it got wrong lately, and which addresses
// are banned for a while. One lock of its own; nothing here calls out while
// holding it. Bans live in memory only and end with the process.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TServerCfg;

enum class TAdmit { Ok, TooMany, Banned };

// A new connection from `address`: Ok counts it as a live session (give it
// back with LeaveAddress); TooMany when the address already holds
// MaxPerAddress sessions; Banned while a ban runs. Every call counts toward
// the connection rate, and more than BanConnects in a minute bans the
// address. Loopback addresses pass unless cfg.GuardLoopback. With
// limitNow false the session is counted but not refused for their number:
// an rlogin caller is judged after its handshake (OverAddressLimit), since
// every player of a BBS comes from the BBS's one address.
TAdmit AdmitAddress(const std::string& address, const TServerCfg& cfg, bool limitNow = true);
// True when the address holds more sessions than MaxPerAddress allows
// (this one included); logs the refusal then.
bool OverAddressLimit(const std::string& address, const TServerCfg& cfg);
void LeaveAddress(const std::string& address);

// A wrong password from `address`; true when this one banned it
// (BanFailures within 10 minutes). A good log-in does not lower the count:
// a guesser can log in to an account of its own between guesses.
bool NoteBadPassword(const std::string& address, const TServerCfg& cfg);
void NoteGoodLogin(const std::string& address);

// The connection from `address` that was admitted last brought a valid BBS
// key: it no longer counts toward BanConnects. Every player of a BBS comes
// from the BBS's address, and the key's own cap (MaxPerBBS) holds them.
void NoteKeyedConnection(const std::string& address);

// Tests only: the clock the guard's windows and bans read (null: the tick count).
void SetAddressGuardClockForTests(uint64_t (*clock)());

// The console's ban commands. minutes <= 0 with Ban: BanMinutes, or 10 when
// that is 0. Unban answers whether a ban was lifted ("all" lifts every one
// and answers whether there was any).
void BanAddress(const std::string& address, int minutes, const std::string& why);
bool UnbanAddress(const std::string& address);
struct TBanInfo {
  std::string address;
  int minutesLeft;  // rounded up
  std::string why;
};
std::vector<TBanInfo> BanList();

// Is the text a usable address to ban (dotted IPv4)?
bool ValidBanAddress(const std::string& address);

// Live sessions counted for an address (tests, the who list's reader).
int SessionsFrom(const std::string& address);
// Forgets everything (tests).
void ResetAddressGuard();

// The number of addresses the guard remembers at most: an address that holds
// no session and no ban is forgotten first, so many addresses cannot grow it.
constexpr size_t kMaxGuardedAddresses = 4096;
