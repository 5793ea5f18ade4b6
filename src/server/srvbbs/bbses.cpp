// The BBS table and bbses.dat. The file holds one BBS per line, CR LF ended,
// eight TAB-separated fields:
//   Tag  Name  KeyHash  Disabled(D)  Created  From  LastCall  Calls
// and is rewritten whole, through a flushed temporary file and one atomic
// rename, after every change (every player log-in included).
#include "server/srvbbs/bbses.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <stdexcept>
#include <unordered_set>

#include "common/dates.h"
#include "common/text.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "server/srvutil/linestore.h"
#include "server/srvutil/log.h"
#include "server/srvutil/settings.h"

namespace {

constexpr size_t kKeyChars = 16;
// Guards the table and the file. Logging happens only
// after it is released, so this store never holds the log's lock too.
struct TRegistry {
  std::recursive_mutex mu;
  std::vector<TBBS> table;
  // bbses.dat, with the lines of it that could not be read: copied to
  // bbses.dat.rejected before the first save, which leaves them out.
  TLineFile file{"bbses.dat"};
};

TRegistry& Registry() {
  static TRegistry* registry = new TRegistry;  // never destroyed: threads may use it at exit
  return *registry;
}

long IndexOfTag(const TRegistry& r, const std::string& tag) {
  const std::string wanted = Trim(tag);
  for (size_t i = 0; i < r.table.size(); i++) {
    if (SameText(r.table[i].Tag, wanted)) return static_cast<long>(i);
  }
  return -1;
}

TResult SaveLocked(TRegistry& r) {
  // Key hashes: the file is readable by the server's own user only.
  TResult saved = r.file.Save(BBSesFileText(r.table));
  if (saved.ok()) return saved;
  return TResult::Fail(saved.code, "unable to save bbses.dat: " + saved.message);
}

// A failed save keeps the change in memory (the key just shown stays valid
// until the process ends) and the next successful save writes it. Called
// without the registry's lock. Hands the result on.
TResult ReportSave(TResult saved) {
  if (!saved.ok()) Log(saved.message);
  return saved;
}

// The random part of a change, made before anything changes: kSystem when
// the OS gives none.
TResult MakeKey(std::string* key) {
  try {
    *key = NewKey();
  } catch (const std::exception& e) {
    return TResult::Fail(EFailure::kSystem, e.what());
  }
  return TResult::Ok();
}

TResult NoSuchTag(const std::string& tag) {
  return TResult::Fail(EFailure::kNotFound, "no BBS has the tag " + Trim(tag));
}

// Runs `change` on the registry and the place of the BBS with that tag, if
// any, and saves.
template <typename F>
TResult ChangeRegistryAt(const std::string& tag, F change) {
  TResult saved;
  {
    TRegistry& r = Registry();
    std::lock_guard<std::recursive_mutex> lock(r.mu);
    long i = IndexOfTag(r, tag);
    if (i < 0) return NoSuchTag(tag);
    change(r, static_cast<size_t>(i));
    saved = SaveLocked(r);
  }
  return ReportSave(std::move(saved));
}

// Runs `change` on the BBS with that tag, if any, and saves.
template <typename F>
TResult ChangeBBS(const std::string& tag, F change) {
  return ChangeRegistryAt(tag, [&](TRegistry& r, size_t i) { change(r.table[i]); });
}

}  // namespace

std::string BBSesPath() { return ServerDir + "bbses.dat"; }

// One line of bbses.dat; false and the reason when it cannot be read.
static bool ParseBBSLine(const std::string& line, TBBS* out, std::string* why) {
  std::vector<std::string> f = SplitAt(line, '\t');
  if (f.size() < 8) f.resize(8);
  if (!ValidTag(f[0])) {
    *why = "the tag \"" + f[0] + "\" is not 2 to 8 letters or digits";
    return false;
  }
  TBBS b;
  b.Tag = f[0];
  b.Name = f[1];
  b.KeyHash = f[2];
  b.Disabled = f[3].find('D') != std::string::npos;
  b.Created = f[4];
  b.From = f[5];
  b.LastCall = f[6];
  b.Calls = StrToIntDef(Trim(f[7]), 0);
  if (out) *out = b;
  return true;
}

std::string BBSesFileText(const std::vector<TBBS>& table) {
  std::string text;
  for (const TBBS& b : table) {
    text += TabLine({b.Tag, b.Name, b.KeyHash, b.Disabled ? "D" : "", b.Created, b.From, b.LastCall,
                     std::to_string(b.Calls)});
  }
  return text;
}

std::vector<TBBS> ReadBBSLines(
    const std::vector<TDataLine>& lines,
    const std::function<void(const TDataLine& line, const std::string& why)>& reject) {
  std::vector<TBBS> table;
  std::unordered_set<std::string> tags;  // upper-cased: tags match in any case
  std::string why;
  for (const TDataLine& line : lines) {
    TBBS b;
    if (!ParseBBSLine(line.Text, &b, &why)) {
    } else if (!tags.insert(UpperAscii(Trim(b.Tag))).second) {
      why = "the tag " + b.Tag + " is taken by an earlier line";
    } else {
      table.push_back(b);
      continue;
    }
    reject(line, why);
  }
  return table;
}

// Fills the table from the file; what the log should say goes to *notes.
static TResult LoadBBSesLocked(std::vector<std::string>* notes) {
  TRegistry& r = Registry();
  std::lock_guard<std::recursive_mutex> lock(r.mu);
  r.table.clear();
  std::vector<TDataLine> lines;
  auto lineOk = [](const std::string& line) {
    std::string unused;
    return ParseBBSLine(line, nullptr, &unused);
  };
  TResult read = r.file.Load(lineOk, &lines, notes);
  if (!read.ok()) return read;
  r.table = ReadBBSLines(lines, [&](const TDataLine& line, const std::string& why) {
    r.file.Reject(line, why, notes);
  });
  return TResult::Ok();
}

TResult LoadBBSes() {
  std::vector<std::string> notes;
  TResult loaded = LoadBBSesLocked(&notes);
  for (const std::string& note : notes) Log(note);
  return loaded;
}

bool FindBBSByKey(const std::string& key, TBBS* out) {
  const std::string normal = NormaliseKey(key);
  if (normal.size() != kKeyChars) return false;
  const std::string hash = KeyHash(normal);
  TRegistry& r = Registry();
  std::lock_guard<std::recursive_mutex> lock(r.mu);
  // Every stored hash is compared in full, so the time taken does not tell
  // how close a guess came.
  long found = -1;
  for (size_t i = 0; i < r.table.size(); i++) {
    if (ConstantTimeEquals(r.table[i].KeyHash, hash) && found < 0) found = static_cast<long>(i);
  }
  if (found < 0) return false;
  if (out) *out = r.table[static_cast<size_t>(found)];
  return true;
}

bool GetBBS(const std::string& tag, TBBS* out) {
  TRegistry& r = Registry();
  std::lock_guard<std::recursive_mutex> lock(r.mu);
  long i = IndexOfTag(r, tag);
  if (i < 0) return false;
  if (out) *out = r.table[static_cast<size_t>(i)];
  return true;
}

bool ValidTag(const std::string& tag) {
  if (tag.size() < 2 || tag.size() > 8) return false;
  for (char c : tag) {
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!letter && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

bool ValidBBSName(const std::string& name) {
  if (name.size() < 3 || name.size() > 40) return false;
  if (name.front() == ' ' || name.back() == ' ') return false;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u > 126) return false;
  }
  return true;
}

TResult AddBBS(const std::string& tag, const std::string& name, const std::string& from,
               std::string* key) {
  const std::string upperTag = UpperAscii(Trim(tag));
  if (!ValidTag(upperTag))
    return TResult::Fail(EFailure::kInvalid, "the tag is 2 to 8 letters or digits");
  if (!ValidBBSName(name))
    return TResult::Fail(EFailure::kInvalid, "the name is 3 to 40 characters");
  TResult saved;
  {
    TRegistry& r = Registry();
    std::lock_guard<std::recursive_mutex> lock(r.mu);
    if (IndexOfTag(r, upperTag) >= 0)
      return TResult::Fail(EFailure::kExists, "the tag " + upperTag + " is taken");
    std::string made;
    TResult random = MakeKey(&made);
    if (!random.ok()) return random;
    TBBS b;
    b.Tag = upperTag;
    b.Name = name;
    b.KeyHash = KeyHash(NormaliseKey(made));
    b.Created = FormatDate(plat::LocalNow());
    // The address becomes a field of the file: keep TABs and line ends out.
    for (char c : from) {
      if (!IsBlank(c)) b.From += c;
    }
    r.table.push_back(b);
    saved = SaveLocked(r);
    if (key) *key = made;
  }
  return ReportSave(std::move(saved));
}

TResult NewBBSKey(const std::string& tag, std::string* key) {
  TBBS there;
  if (!GetBBS(tag, &there)) return NoSuchTag(tag);
  std::string made;
  TResult random = MakeKey(&made);
  if (!random.ok()) return random;
  TResult changed = ChangeBBS(tag, [&](TBBS& b) { b.KeyHash = KeyHash(NormaliseKey(made)); });
  if (changed.code != EFailure::kNotFound && key) *key = made;
  return changed;
}

TResult SetBBSDisabled(const std::string& tag, bool on) {
  return ChangeBBS(tag, [&](TBBS& b) { b.Disabled = on; });
}

TResult RemoveBBS(const std::string& tag) {
  return ChangeRegistryAt(tag, [](TRegistry& r, size_t i) {
    r.table.erase(r.table.begin() + static_cast<long>(i));
  });
}

void TouchBBS(const std::string& tag) {
  (void)ChangeBBS(tag, [](TBBS& b) {
    b.LastCall = FormatDateHourMin(plat::LocalNow());
    if (b.Calls < INT_MAX) b.Calls++;
  });
}

std::vector<std::string> BBSListing() {
  TRegistry& r = Registry();
  std::lock_guard<std::recursive_mutex> lock(r.mu);
  std::vector<std::string> lines;
  for (const TBBS& b : r.table) {
    // Fits 80 columns: the name is cut to its column (bbses.dat keeps it whole).
    lines.push_back(Format(kBBSListingFormat, b.Tag.c_str(),
                           b.Name.substr(0, kBBSListingName).c_str(), b.Created.c_str(),
                           b.From.empty() ? "console" : b.From.c_str(), b.LastCall.c_str(), b.Calls,
                           b.Disabled ? "  off" : ""));
  }
  return lines;
}
