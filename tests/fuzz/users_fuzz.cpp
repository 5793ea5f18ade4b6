// users.dat: the account store's loader and its save.
//
// Any file loads. Saved and loaded again, a store is the same store: the
// same listing, the same accounts field for field, and a second save gives
// the very bytes of the first.
#include <cstdint>
#include <vector>

#include "common/text.h"
#include "fuzzcheck.h"
#include "server/srvutil/settings.h"
#include "server/srvutil/users.h"

namespace {

std::string Describe(const TUser& u) {
  return Format("%d|", u.Id) + u.Name + "|" + (u.RLogin ? "R" : "") + (u.Sysop ? "S" : "") +
         (u.Disabled ? "D" : "") + "|" + u.Salt + "|" + u.Hash + "|" + u.Created + "|" +
         u.LastCall + Format("|%d", u.Calls);
}

// The listing and every account by its number.
std::vector<std::string> Snapshot() {
  std::vector<std::string> out = UserListing();
  for (const std::string& line : UserListing()) {
    int32_t id = 0;
    TUser u;
    if (TryParseInt(Trim(line.substr(0, 4)), &id) && GetUser(id, &u)) out.push_back(Describe(u));
  }
  return out;
}

// Saves the table as it is: a flag change that changes nothing.
bool SaveAsIs() {
  std::vector<std::string> listing = UserListing();
  if (listing.empty()) return false;
  int32_t id = 0;
  FUZZ_CHECK(TryParseInt(Trim(listing[0].substr(0, 4)), &id), listing[0]);
  const TResult saved = SetUserFlag(id, '-', true);
  FUZZ_CHECK(saved.ok(), saved.message);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ServerDir = FuzzScratchDir();
  const std::string file(reinterpret_cast<const char*>(data), size);
  FuzzWriteFile(UsersPath(), file);
  const TResult loaded = LoadUsers();
  FUZZ_CHECK(loaded.ok(), "loading failed: " + loaded.message);
  const std::vector<std::string> first = Snapshot();
  if (!SaveAsIs()) return 0;
  const std::string saved = FuzzReadFile(UsersPath());
  const TResult reloaded = LoadUsers();
  FUZZ_CHECK(reloaded.ok(), "loading the saved file failed: " + reloaded.message);
  const std::vector<std::string> second = Snapshot();
  FUZZ_CHECK(first == second, "the store changed on save and load of\n  " + FuzzShow(file) +
                                  "\n  saved as\n  " + FuzzShow(saved));
  SaveAsIs();
  FUZZ_CHECK(FuzzReadFile(UsersPath()) == saved, "a second save wrote other bytes");
  return 0;
}
