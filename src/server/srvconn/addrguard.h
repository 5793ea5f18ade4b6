// The address guard: how many sessions each caller address holds, how fast
// it connects, how many passwords it got wrong lately, and which addresses
// are banned for a while. One lock of its own; nothing here calls out while
// holding it. Bans live in memory only and end with the process.
//
// A caller is counted by its network (GuardKey): an IPv4 address alone, an
// IPv6 address by its first IPv6PrefixLength bits, since a home picks new
// IPv6 addresses from its /64 at will. Every address text is read in any
// written form and kept canonical, so 127.0.0.010 and 127.0.0.10 are one
// address. Bans are kept by network (a console ban may name a prefix such as
// 10.0.0.0/8); a look-up tries one map key per prefix length in use, never
// a walk over the table. Expired bans go, and the table holds at most
// kMaxBans: when full the oldest ban goes, and the log says how many did.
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
// A web request that was too slow or malformed; BanFailures of them in a row
// ban the address like wrong passwords do. True when this one banned it.
bool NoteBadRequest(const std::string& address, const TServerCfg& cfg);
// Is the address refused by a running ban? (Loopback: only with
// cfg.GuardLoopback.) Counts nothing; the web port asks it at accept.
bool IsBanned(const std::string& address, const TServerCfg& cfg);

// The canonical network text a caller address is counted by ("2001:db8::/64",
// "10.0.0.1"); an unreadable text stays as it is.
std::string GuardKey(const std::string& address);

// The connection from `address` that was admitted last brought a valid BBS
// key: it no longer counts toward BanConnects. Every player of a BBS comes
// from the BBS's address, and the key's own cap (MaxPerBBS) holds them.
void NoteKeyedConnection(const std::string& address);

// Tests only: the clock the guard's windows and bans read (null: the tick count).
void SetAddressGuardClockForTests(uint64_t (*clock)());

// The console's ban commands. minutes <= 0 with Ban: BanMinutes, or 10 when
// that is 0. Ban holds exactly the address or prefix given (the console
// passes CanonicalBanTarget's). Unban answers whether a ban was lifted ("all" lifts every one
// and answers whether there was any).
void BanAddress(const std::string& address, int minutes, const std::string& why);
bool UnbanAddress(const std::string& address);
struct TBanInfo {
  std::string address;
  int minutesLeft;  // rounded up
  std::string why;
};
std::vector<TBanInfo> BanList();

// Is the text a usable address to ban (IPv4 or IPv6, or a prefix of either)?
bool ValidBanAddress(const std::string& address);
// What a ban of `text` holds, canonical: "10.0.0.0/8", "192.0.2.1", and an
// IPv6 address widened to its network ("2001:db8::/64") unless a length is written. "" when no address.
std::string CanonicalBanTarget(const std::string& text);
// Bans held now (expired ones not yet swept included).
size_t BanCount();

// Live sessions counted for an address (tests, the who list's reader).
int SessionsFrom(const std::string& address);
// Forgets everything (tests).
void ResetAddressGuard();

// The number of addresses the guard remembers at most: an address that holds
// no session and no ban is forgotten first, so many addresses cannot grow it.
constexpr size_t kMaxGuardedAddresses = 4096;
// The bans kept at most; past it the oldest ban goes first.
constexpr size_t kMaxBans = 10000;
