// bbses.dat: the BBS registry's loader and its save.
//
// Any file loads. Saved and loaded again, the registry is the same: the same
// listing, the same BBSes field for field, and a second save gives the very
// bytes of the first.
#include <vector>

#include "common/text.h"
#include "fuzzcheck.h"
#include "server/srvbbs/bbses.h"
#include "server/srvutil/settings.h"

namespace {

std::vector<std::string> Tags() {
  std::vector<std::string> tags;
  for (const std::string& line : BBSListing()) tags.push_back(Trim(line.substr(0, 11)));
  return tags;
}

std::string Describe(const TBBS& b) {
  return b.Tag + "|" + b.Name + "|" + b.KeyHash + "|" + (b.Disabled ? "D" : "") + "|" +
         b.Created + "|" + b.From + "|" + b.LastCall + Format("|%d", b.Calls);
}

std::vector<std::string> Snapshot() {
  std::vector<std::string> out = BBSListing();
  for (const std::string& tag : Tags()) {
    TBBS b;
    FUZZ_CHECK(GetBBS(tag, &b), "a listed BBS is not found: " + FuzzShow(tag));
    out.push_back(Describe(b));
  }
  return out;
}

// Saves the registry as it is: the first BBS's Disabled set to what it is.
bool SaveAsIs() {
  std::vector<std::string> tags = Tags();
  if (tags.empty()) return false;
  TBBS b;
  FUZZ_CHECK(GetBBS(tags[0], &b), tags[0]);
  const TResult saved = SetBBSDisabled(tags[0], b.Disabled);
  FUZZ_CHECK(saved.ok(), tags[0] + ": " + saved.message);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ServerDir = FuzzScratchDir();
  const std::string file(reinterpret_cast<const char*>(data), size);
  FuzzWriteFile(BBSesPath(), file);
  const TResult loaded = LoadBBSes();
  FUZZ_CHECK(loaded.ok(), "loading failed: " + loaded.message);
  const std::vector<std::string> first = Snapshot();
  if (!SaveAsIs()) return 0;
  const std::string saved = FuzzReadFile(BBSesPath());
  const TResult reloaded = LoadBBSes();
  FUZZ_CHECK(reloaded.ok(), "loading the saved file failed: " + reloaded.message);
  const std::vector<std::string> second = Snapshot();
  FUZZ_CHECK(first == second, "the registry changed on save and load of\n  " + FuzzShow(file) +
                                  "\n  saved as\n  " + FuzzShow(saved));
  SaveAsIs();
  FUZZ_CHECK(FuzzReadFile(BBSesPath()) == saved, "a second save wrote other bytes");
  return 0;
}
