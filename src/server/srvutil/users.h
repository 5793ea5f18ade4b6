// The account store: users.dat and its in-memory table. One recursive lock
// guards the table and the file; operations hand out copies.
#pragma once
#include <string>
#include <vector>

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
// Replaces the table with the file. False and an error text when users.dat
// exists but cannot be read.
bool LoadUsers(std::string* error = nullptr);
bool FindUser(const std::string& name, TUser* out);
bool GetUser(int id, TUser* out);
bool ValidUserName(const std::string& name);
// Adds an account and writes users.dat. False when the name is not allowed
// or taken, and also when the file could not be written: the account is then
// not made at all (*unsaved is set, and the log says why), so nobody is told
// of an account that is not on disk.
bool AddUser(const std::string& name, const std::string& password, bool rlogin, TUser* out,
             bool* unsaved = nullptr);
bool AddBBSUser(const std::string& playerName, const std::string& tag, TUser* out);
bool CheckPassword(const TUser& user, const std::string& password);
void SetPassword(int id, const std::string& password);
void SetUserFlag(int id, char letter, bool on);
// Counts a log-on. The file gets it within a second, together with every
// other log-on of that second (FlushUsers writes it at once).
void RecordCall(int id);
// Writes log-on counters still pending, once a write in progress has ended
// (nothing is left writing as the program exits); the stop calls it.
void FlushUsers();
bool DeleteUser(int id);
std::vector<std::string> UserListing();
bool IsSysop(const TUser& user);

// The salted hash text (40 lower-case hex digits) of a password.
std::string HashPassword(const std::string& salt, const std::string& password);
std::string MakeSalt();
// The error of the last failed save, or empty (a failed save keeps the
// change in memory; the next successful save writes it).
std::string LastUsersSaveError();
