// The account store: users.dat and its in-memory table. One recursive lock
// guards the table and the file; operations hand out copies.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/result.h"
#include "server/srvutil/datafile.h"

struct TUser {
  int Id = 0;
  std::string Name;
  bool RLogin = false;
  bool Sysop = false;
  bool Disabled = false;
  std::string Salt;
  std::string Hash;
  std::string Created;
  std::string LastCall;
  int Calls = 0;
};

std::string UsersPath();
// Replaces the table with the file. A kRead failure naming the file and the
// cause when users.dat exists but cannot be read.
TResult LoadUsers();
bool FindUser(const std::string& name, TUser* out);
bool GetUser(int id, TUser* out);
bool ValidUserName(const std::string& name);
// Adds an account and writes users.dat. Fails with kInvalid when the name is
// not allowed, kExists when it is taken, kSystem when no id or salt can be
// had, and kWrite (with the cause; the log says it too) when the file could
// not be written: the account is then not made at all, so nobody is told of
// an account that is not on disk.
TResult AddUser(const std::string& name, const std::string& password, bool rlogin, TUser* out);
// The account playerName@TAG of a BBS's door player; fails as AddUser does.
TResult AddBBSUser(const std::string& playerName, const std::string& tag, TUser* out);
bool CheckPassword(const TUser& user, const std::string& password);
// The changes of one account. Each fails with kNotFound when no account has
// the id, and with kWrite when users.dat could not be written: the change
// then stays in memory (the next successful save writes it) and the log
// says why. SetPassword fails with kSystem when no salt can be had.
TResult SetPassword(int id, const std::string& password);
// letter: 'D' disabled, 'R' rlogin, 'S' sysop; any other changes nothing.
TResult SetUserFlag(int id, char letter, bool on);
// Counts a log-on. The file gets it within a second, together with every
// other log-on of that second (FlushUsers writes it at once).
void RecordCall(int id);
// Writes log-on counters still pending, once a write in progress has ended
// (nothing is left writing as the program exits); the stop calls it. A
// failed write is logged and answered (kWrite).
TResult FlushUsers();
TResult DeleteUser(int id);
std::vector<std::string> UserListing();
bool IsSysop(const TUser& user);

// users.dat in memory: what a load makes of the file's lines, and the text a
// save writes. Each line that cannot be read goes to `reject` with the
// reason (empty when the reader wrote the note itself); *notes gets what the
// log should say. A repeated id gets a free one.
struct TUsersRead {
  std::vector<TUser> Users;  // in file order
  int64_t NextId = 1;        // the number the next account gets
};
using TRejectLine = std::function<void(const TDataLine& line, const std::string& why)>;
TUsersRead ReadUserLines(const std::vector<TDataLine>& lines, const TRejectLine& reject,
                         std::vector<std::string>* notes);
std::string UsersFileText(const std::vector<TUser>& users);

// The salted hash text (40 lower-case hex digits) of a password.
std::string HashPassword(const std::string& salt, const std::string& password);
std::string MakeSalt();
