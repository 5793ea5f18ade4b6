// The BBS key registry: the BBSes whose doors may bring players here, kept in
// bbses.dat and an in-memory table, and the daily allowance of self-service
// sign-ups. One recursive lock guards the table, the file and the allowance;
// operations hand out copies. Keys exist in clear only in the answers of
// AddBBS and NewBBSKey: the table holds their hashes.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "common/result.h"
#include "server/srvutil/datafile.h"

struct TBBS {
  std::string Tag;      // 2 to 8 letters or digits, upper case when made here
  std::string Name;     // 3 to 40 printable characters
  std::string KeyHash;  // 40 lower-case hex digits
  bool Disabled = false;
  std::string Created;   // yyyy-mm-dd
  std::string From;      // address it signed up from; empty when added at the console
  std::string LastCall;  // yyyy-mm-dd hh:nn, empty until a player logged in
  int Calls = 0;
};

std::string BBSesPath();  // ServerDir + "bbses.dat"

// Replaces the table with the file (an absent file is an empty registry) and
// forgets the day's sign-ups, which live in memory only. A kRead failure
// naming the file and the cause when bbses.dat exists but cannot be read.
TResult LoadBBSes();

// bbses.dat in memory: the BBSes a load makes of the file's lines (each
// line that cannot be read, or whose tag an earlier line has, goes to
// `reject` with the reason), and the text a save writes.
std::vector<TBBS> ReadBBSLines(
    const std::vector<TDataLine>& lines,
    const std::function<void(const TDataLine& line, const std::string& why)>& reject);
std::string BBSesFileText(const std::vector<TBBS>& table);

// The BBS whose key is `key` as a door sent it (any case, dashes and spaces
// allowed). A disabled BBS is found too; the caller checks Disabled.
bool FindBBSByKey(const std::string& key, TBBS* out);
bool GetBBS(const std::string& tag, TBBS* out);
bool ValidTag(const std::string& tag);
bool ValidBBSName(const std::string& name);

// Adds a BBS and puts its new key in *key. Fails, adding nothing, with
// kInvalid for a bad tag or name (the message says what is allowed), kExists
// when the tag is taken and kSystem when the OS gives no random bytes.
//
// Every change below that reaches the table but not bbses.dat fails with
// kWrite and the cause ("unable to save bbses.dat: ..."; the log says it
// too): the change stays in memory (a key handed out stays valid until the
// process ends) and the next successful save writes it.
TResult AddBBS(const std::string& tag, const std::string& name, const std::string& from,
               std::string* key);
// Replaces the BBS's key (the old one stops working at once). Fails with
// kNotFound when no BBS has the tag, kSystem as AddBBS does.
TResult NewBBSKey(const std::string& tag, std::string* key);
// Fail with kNotFound when no BBS has the tag.
TResult SetBBSDisabled(const std::string& tag, bool on);
TResult RemoveBBS(const std::string& tag);
// One log-in by a player of the BBS: last call now, one more call. A failed
// save is logged only.
void TouchBBS(const std::string& tag);
// The columns of a BBSListing line: tag, name (cut to kBBSListingName),
// signed up, from, last call, calls, and "  off" for a disabled BBS.
constexpr const char* kBBSListingFormat = "  %-8s %-12s %-10s %-15s %-16s %5d%s";
constexpr size_t kBBSListingName = 12;
// One listing line per BBS, in table order.
std::vector<std::string> BBSListing();

// A new key: 16 characters of the key alphabet in four dash-joined groups.
// Raises when the OS random source fails.
std::string NewKey();
// The key as typed: spaces and dashes dropped, ASCII letters upper-cased.
std::string NormaliseKey(const std::string& key);
// The stored hash of a normalised key: 40 lower-case hex digits.
std::string KeyHash(const std::string& normalisedKey);
