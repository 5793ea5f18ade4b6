// The account table and users.dat. The file holds one account per line, CR LF
// ended, eight TAB-separated fields:
//   Id  Name  Flags(R,S,D)  Salt  Hash  Created  LastCall  Calls
// and is rewritten whole, through a flushed temporary file and one atomic
// rename, after every change (log-on counters: at most once a second, see
// RecordCall).
#include "server/srvutil/users.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <thread>

#include "common/dates.h"
#include "common/text.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "server/srvutil/linestore.h"
#include "server/srvutil/log.h"
#include "server/srvutil/settings.h"

namespace {

// Guards the table, the next number and the file. Logging happens only after
// it is released, so this store never holds the log's lock at the same time.
struct TStore {
  std::recursive_mutex mu;
  std::vector<TUser> table;
  int64_t nextId = 1;
  // users.dat, with the lines of it that could not be read: copied to
  // users.dat.rejected before the first save, which leaves them out.
  TLineFile file{"users.dat"};
  // Log-on counters changed in the table and not yet written (see RecordCall).
  bool callsPending = false;
  uint64_t lastSave = 0;  // tick of the last rewrite tried
  std::condition_variable_any callsDue;
  // While the writer writes a copy without `mu`; FlushUsers waits for it to
  // end, so nothing is left writing when the program exits.
  bool writing = false;
  std::condition_variable_any writerIdle;
  // Set as the program exits: the writer begins no more writes.
  bool writerStopped = false;
  // The file itself. A rewrite of log-on counters is written without `mu`
  // (a large store takes a while to write and flush, and log-ons must not
  // wait for it), so writes are ordered by number: each copy of the table
  // gets the next number under `mu`, and one older than the file is dropped.
  std::mutex fileMu;
  uint64_t copies = 0;   // under mu
  uint64_t written = 0;  // under fileMu: the number of the copy on disk
  // Where each name (upper-cased) and id stands in the table, so a log-on
  // does not walk a store of tens of thousands. Built on first use after a
  // load or a deletion; kept up to date as accounts are added. Under mu.
  mutable bool indexed = false;
  mutable std::unordered_map<std::string, size_t> byName;
  mutable std::unordered_map<int, size_t> byId;
};

TStore& Store() {
  static TStore* store = new TStore;  // never destroyed: threads may use it at exit
  return *store;
}

void IndexOne(const TStore& st, size_t i) {
  // The first of two equal names or ids keeps the place, as a walk would find.
  st.byName.emplace(UpperAscii(st.table[i].Name), i);
  st.byId.emplace(st.table[i].Id, i);
}

void BuildIndex(const TStore& st) {
  if (st.indexed) return;
  st.byName.clear();
  st.byId.clear();
  st.byName.reserve(st.table.size());
  st.byId.reserve(st.table.size());
  for (size_t i = 0; i < st.table.size(); i++) IndexOne(st, i);
  st.indexed = true;
}

// Every change of the table goes through these two, so the index stays true.
void AppendUser(TStore& st, const TUser& u) {
  st.table.push_back(u);
  if (st.indexed) IndexOne(st, st.table.size() - 1);
}

void TableChanged(TStore& st) { st.indexed = false; }

long IndexOfName(const TStore& st, const std::string& name) {
  BuildIndex(st);
  auto it = st.byName.find(UpperAscii(name));
  return it == st.byName.end() ? -1 : static_cast<long>(it->second);
}

long IndexOfId(const TStore& st, int id) {
  BuildIndex(st);
  auto it = st.byId.find(id);
  return it == st.byId.end() ? -1 : static_cast<long>(it->second);
}

std::string FlagLetters(const TUser& u) {
  std::string flags;
  if (u.RLogin) flags += 'R';
  if (u.Sysop) flags += 'S';
  if (u.Disabled) flags += 'D';
  return flags;
}

// The lowest id no account has, or 0 when every one is taken.
int64_t LowestFreeId(const std::vector<TUser>& table) {
  std::vector<int> ids;
  ids.reserve(table.size());
  for (const TUser& u : table) ids.push_back(u.Id);
  std::sort(ids.begin(), ids.end());
  int64_t want = 1;
  for (int id : ids) {
    if (id > want) break;
    if (id == want) want++;
  }
  return want > INT_MAX ? 0 : want;
}

// One line of users.dat; false and the reason when it cannot be read.
bool ParseUserLine(const std::string& line, TUser* out, std::string* why) {
  if (line.find('\0') != std::string::npos) {
    *why = "it is not text";
    return false;
  }
  std::vector<std::string> f = SplitAt(line, '\t');
  f.resize(8 > f.size() ? 8 : f.size());
  int32_t id = 0;
  if (!TryParseInt(Trim(f[0]), &id) || id <= 0) {
    *why = "the id \"" + f[0] + "\" is not a number from 1 to 2147483647";
    return false;
  }
  if (Trim(f[1]).empty()) {
    *why = "it has no name";
    return false;
  }
  TUser u;
  u.Id = id;
  u.Name = f[1];
  u.RLogin = f[2].find('R') != std::string::npos;
  u.Sysop = f[2].find('S') != std::string::npos;
  u.Disabled = f[2].find('D') != std::string::npos;
  u.Salt = f[3];
  u.Hash = f[4];
  u.Created = f[5];
  u.LastCall = f[6];
  u.Calls = StrToIntDef(Trim(f[7]), 0);
  if (out) *out = u;
  return true;
}

}  // namespace

std::string UsersFileText(const std::vector<TUser>& table) {
  std::string text;
  for (const TUser& u : table) {
    // Joined as strings, not through "%s": a NUL read from a damaged file
    // must not cut the rest of its field off.
    text += TabLine({std::to_string(u.Id), u.Name, FlagLetters(u), u.Salt, u.Hash, u.Created,
                     u.LastCall, std::to_string(u.Calls)});
  }
  return text;
}

TUsersRead ReadUserLines(const std::vector<TDataLine>& lines, const TRejectLine& reject,
                         std::vector<std::string>* notes) {
  TUsersRead read;
  std::vector<TDataLine> duplicates;
  std::unordered_set<int> ids;  // a store may hold tens of thousands
  std::string why;
  for (const TDataLine& line : lines) {
    TUser u;
    if (!ParseUserLine(line.Text, &u, &why)) {
      reject(line, why);
      continue;
    }
    if (!ids.insert(u.Id).second) {
      duplicates.push_back(line);
      continue;
    }
    read.Users.push_back(u);
    if (u.Id >= read.NextId) read.NextId = static_cast<int64_t>(u.Id) + 1;
  }
  // A second account with the id of another would log in as the first: it
  // gets an id of its own, after every id the file holds.
  for (const TDataLine& line : duplicates) {
    TUser u;
    ParseUserLine(line.Text, &u, &why);
    const int old = u.Id;
    int64_t id = read.NextId <= INT_MAX ? read.NextId : LowestFreeId(read.Users);
    if (id <= 0) {
      reject(line, "");
      notes->push_back(
          Format("users.dat line %zu: no free id for %s", line.Number, u.Name.c_str()));
      continue;
    }
    u.Id = static_cast<int>(id);
    if (id == read.NextId) read.NextId++;
    read.Users.push_back(u);
    notes->push_back(Format("users.dat line %zu: id %d is taken by an earlier line: %s gets id %d",
                            line.Number, old, u.Name.c_str(), u.Id));
  }
  return read;
}

namespace {

// A failed save as the sysop reads it: "unable to save users.dat: <cause>".
TResult Unsaved(const TResult& failed) {
  return TResult::Fail(failed.code, "unable to save users.dat: " + failed.message);
}

// Writes copy number `copy` of the table to `path`, unless a newer one is on
// disk.
TResult WriteUsersFile(TStore& st, uint64_t copy, const std::string& text) {
  std::lock_guard<std::mutex> file(st.fileMu);
  if (copy < st.written) return TResult::Ok();  // a newer copy is there already
  // Password hashes: readable by the server's own user only.
  TResult written = st.file.Write(text);
  if (!written.ok()) return Unsaved(written);
  st.written = copy;
  return written;
}

TResult SaveLocked(TStore& st) {
  TResult kept = st.file.KeepRejected();
  if (!kept.ok()) return Unsaved(kept);
  st.lastSave = plat::TickCount64();
  TResult written = WriteUsersFile(st, ++st.copies, UsersFileText(st.table));
  if (written.ok()) st.callsPending = false;  // the rewrite carried them
  return written;
}

// The change stays in memory; the next successful save writes it. Called
// without the store's lock. Hands the result on.
TResult ReportSave(TResult saved) {
  if (!saved.ok()) Log(saved.message);
  return saved;
}

// Appends a new account and saves. Fails when the name is taken or no number
// or salt can be had; the name has been checked by the caller.
TResult AddLocked(TStore& st, const std::string& name, const std::string& password, bool rlogin,
                  TUser* out) {
  if (IndexOfName(st, name) >= 0)
    return TResult::Fail(EFailure::kExists, "the name " + name + " is taken");
  int64_t id = st.nextId;
  // Past the largest id (a hand-edited 2147483647, say): the lowest free one.
  if (id > INT_MAX) id = LowestFreeId(st.table);
  if (id <= 0) return TResult::Fail(EFailure::kSystem, "every account number is taken");
  TUser u;
  u.Id = static_cast<int>(id);
  u.Name = name;
  u.RLogin = rlogin;
  if (!rlogin) {
    u.Salt = MakeSalt();
    if (u.Salt.empty()) return TResult::Fail(EFailure::kSystem, "no random bytes for a salt");
    u.Hash = HashPassword(u.Salt, password);
  }
  u.Created = FormatDate(plat::LocalNow());
  const int64_t nextBefore = st.nextId;
  if (id == st.nextId) st.nextId++;
  AppendUser(st, u);
  TResult saved = SaveLocked(st);
  if (!saved.ok()) {
    // Confirmed only once it is on disk: an account the caller is told of
    // and that a restart then forgets (or that appears later, when the disk
    // has room again) is worse than being asked to try again later.
    st.table.pop_back();
    TableChanged(st);
    st.nextId = nextBefore;
    return saved;
  }
  if (out) *out = u;
  return TResult::Ok();
}

}  // namespace

std::string UsersPath() { return ServerDir + "users.dat"; }

// Fills the table from the file; what the log should say goes to *notes.
static TResult LoadUsersLocked(std::vector<std::string>* notes) {
  TStore& st = Store();
  std::lock_guard<std::recursive_mutex> lock(st.mu);
  st.table.clear();
  TableChanged(st);
  st.nextId = 1;
  std::vector<TDataLine> lines;
  auto lineOk = [](const std::string& line) {
    std::string unused;
    return ParseUserLine(line, nullptr, &unused);
  };
  TResult read = st.file.Load(lineOk, &lines, notes);
  if (!read.ok()) return read;
  // A line with a reason is noted and kept aside; one without was noted by
  // the reader.
  auto reject = [&](const TDataLine& line, const std::string& why) {
    if (why.empty())
      st.file.KeepAside(line);
    else
      st.file.Reject(line, why, notes);
  };
  TUsersRead users = ReadUserLines(lines, reject, notes);
  st.table = std::move(users.Users);
  TableChanged(st);
  st.nextId = users.NextId;
  return TResult::Ok();
}

TResult LoadUsers() {
  std::vector<std::string> notes;
  TResult loaded = LoadUsersLocked(&notes);
  for (const std::string& note : notes) Log(note);
  return loaded;
}

bool FindUser(const std::string& name, TUser* out) {
  TStore& st = Store();
  std::lock_guard<std::recursive_mutex> lock(st.mu);
  long i = IndexOfName(st, Trim(name));
  if (i < 0) return false;
  if (out) *out = st.table[static_cast<size_t>(i)];
  return true;
}

bool GetUser(int id, TUser* out) {
  TStore& st = Store();
  std::lock_guard<std::recursive_mutex> lock(st.mu);
  long i = IndexOfId(st, id);
  if (i < 0) return false;
  if (out) *out = st.table[static_cast<size_t>(i)];
  return true;
}

static TResult AddAccount(const std::string& name, const std::string& password, bool rlogin,
                          TUser* out) {
  TResult added;
  {
    TStore& st = Store();
    std::lock_guard<std::recursive_mutex> lock(st.mu);
    added = AddLocked(st, name, password, rlogin, out);
  }
  if (added.code == EFailure::kWrite) return ReportSave(std::move(added));
  return added;
}

TResult AddUser(const std::string& name, const std::string& password, bool rlogin, TUser* out) {
  if (!ValidUserName(name))
    return TResult::Fail(EFailure::kInvalid, "the name " + name + " is not allowed");
  return AddAccount(name, password, rlogin, out);
}

TResult AddBBSUser(const std::string& playerName, const std::string& tag, TUser* out) {
  if (!ValidUserName(playerName))
    return TResult::Fail(EFailure::kInvalid, "the name " + playerName + " is not allowed");
  if (tag.empty()) return TResult::Fail(EFailure::kInvalid, "the BBS tag is empty");
  // The tag becomes part of a users.dat field: no blanks, TABs or line ends.
  for (char c : tag) {
    if (IsBlank(c) || c == '\x7f')
      return TResult::Fail(EFailure::kInvalid, "the BBS tag holds a blank or a control character");
  }
  return AddAccount(playerName + "@" + UpperAscii(tag), "", true, out);
}

// Runs `change` on the account with that id, if any, and saves. `change`
// returns a failure to leave the account as it was.
template <typename F>
static TResult ChangeUser(int id, F change) {
  TResult saved;
  {
    TStore& st = Store();
    std::lock_guard<std::recursive_mutex> lock(st.mu);
    long i = IndexOfId(st, id);
    if (i < 0) return TResult::Fail(EFailure::kNotFound, Format("no account has the id %d", id));
    TResult changed = change(st.table[static_cast<size_t>(i)]);
    if (!changed.ok()) return changed;
    saved = SaveLocked(st);
  }
  return ReportSave(std::move(saved));
}

TResult SetPassword(int id, const std::string& password) {
  return ChangeUser(id, [&](TUser& u) {
    std::string salt = MakeSalt();
    if (salt.empty()) return TResult::Fail(EFailure::kSystem, "no random bytes for a salt");
    u.Salt = salt;
    u.Hash = HashPassword(salt, password);
    u.RLogin = false;
    return TResult::Ok();
  });
}

TResult SetUserFlag(int id, char letter, bool on) {
  return ChangeUser(id, [&](TUser& u) {
    if (letter == 'D')
      u.Disabled = on;
    else if (letter == 'R')
      u.RLogin = on;
    else if (letter == 'S')
      u.Sysop = on;
    return TResult::Ok();
  });
}

namespace {

// Log-on counters (last call, calls) are written by a group commit: a log-on
// changes the table and marks them pending, and one writer rewrites the file
// at most this often with every pending change together. A busy server then
// costs one rewrite a second, not one per log-on. Every other change is
// written before its call returns, and takes pending counters with it.
constexpr uint64_t kCallsCommitMs = 1000;

[[noreturn]] void CallsWriter() {
  TStore& st = Store();
  std::unique_lock<std::recursive_mutex> lock(st.mu);
  for (;;) {
    st.callsDue.wait(lock, [&st] { return st.callsPending && !st.writerStopped; });
    const uint64_t due = st.lastSave + kCallsCommitMs;
    const uint64_t now = plat::TickCount64();
    if (now < due) {
      st.callsDue.wait_for(lock, std::chrono::milliseconds(due - now));
      continue;
    }
    if (st.file.HasRejected()) {
      // Lines set aside at load are copied away first: SaveLocked does that.
      st.lastSave = now;
      TResult saved = SaveLocked(st);
      if (!saved.ok()) {
        // Logged without the lock; the writer takes it again after.
        lock.unlock();
        (void)ReportSave(std::move(saved));
        lock.lock();
      }
      continue;
    }
    // A copy of the table is taken under the lock; making the text and
    // writing it happen without it.
    const std::vector<TUser> table = st.table;
    const uint64_t copy = ++st.copies;
    st.lastSave = now;
    st.callsPending = false;
    st.writing = true;
    lock.unlock();
    const TResult saved = ReportSave(WriteUsersFile(st, copy, UsersFileText(table)));
    lock.lock();
    st.writing = false;
    st.writerIdle.notify_all();
    // Tried again a second later, with whatever came meanwhile.
    if (!saved.ok()) st.callsPending = true;
  }
}

// Runs as the program exits, before the globals a write reads (the server
// folder's name) are destroyed: a write in progress ends first, and none
// begins after. A stop flushes the counters before it comes here; any
// exit, however it comes, leaves no write running under the destructors.
void StopCallsWriter() {
  TStore& st = Store();
  std::unique_lock<std::recursive_mutex> lock(st.mu);
  st.writerStopped = true;
  st.writerIdle.wait(lock, [&st] { return !st.writing; });
}

}  // namespace

void RecordCall(int id) {
  static std::once_flag started;
  // The writer lives as long as the process; it holds nothing between commits.
  std::call_once(started, [] {
    std::atexit(StopCallsWriter);
    std::thread(CallsWriter).detach();
  });
  TStore& st = Store();
  std::lock_guard<std::recursive_mutex> lock(st.mu);
  long i = IndexOfId(st, id);
  if (i < 0) return;
  TUser& u = st.table[static_cast<size_t>(i)];
  u.LastCall = FormatDateHourMin(plat::LocalNow());
  if (u.Calls < INT_MAX) u.Calls++;
  st.callsPending = true;
  st.callsDue.notify_one();
}

TResult FlushUsers() {
  TResult saved;
  {
    TStore& st = Store();
    std::unique_lock<std::recursive_mutex> lock(st.mu);
    st.writerIdle.wait(lock, [&st] { return !st.writing; });
    if (st.callsPending) saved = SaveLocked(st);
  }
  return ReportSave(std::move(saved));
}

TResult DeleteUser(int id) {
  TResult saved;
  {
    TStore& st = Store();
    std::lock_guard<std::recursive_mutex> lock(st.mu);
    long i = IndexOfId(st, id);
    if (i < 0) return TResult::Fail(EFailure::kNotFound, Format("no account has the id %d", id));
    st.table.erase(st.table.begin() + i);
    TableChanged(st);
    saved = SaveLocked(st);
  }
  return ReportSave(std::move(saved));
}

std::vector<std::string> UserListing() {
  TStore& st = Store();
  std::lock_guard<std::recursive_mutex> lock(st.mu);
  std::vector<std::string> lines;
  for (const TUser& u : st.table) {
    std::string type = u.RLogin ? "R" : "T";
    if (u.Sysop) type += 'S';
    if (u.Disabled) type += 'D';
    lines.push_back(Format("%4d  %-30s %-4s %-10s %-16s %d", u.Id, u.Name.c_str(), type.c_str(),
                           u.Created.c_str(), u.LastCall.c_str(), u.Calls));
  }
  return lines;
}
