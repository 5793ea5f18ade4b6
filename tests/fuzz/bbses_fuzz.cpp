// bbses.dat: the BBS registry's reading of its file's text and the text it
// writes, in memory (no disk, no global).
//
// Any bytes read. Written and read again, the registry is the same: the
// same BBSes field for field, each tag once, with no line set aside; and a
// second write gives the very bytes of the first.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "common/text.h"
#include "fuzzcheck.h"
#include "server/srvbbs/bbses.h"
#include "server/srvutil/datafile.h"

namespace {

std::string Describe(const std::vector<TBBS>& table) {
  std::string out;
  for (const TBBS& b : table) {
    out += b.Tag + "|" + b.Name + "|" + b.KeyHash + "|" + (b.Disabled ? "D" : "") + "|" +
           b.Created + "|" + b.From + "|" + b.LastCall + Format("|%d\n", b.Calls);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);
  const std::vector<TDataLine> lines = DataLinesOf(file);
  size_t rejected = 0;
  const std::vector<TBBS> first =
      ReadBBSLines(lines, [&](const TDataLine&, const std::string& why) {
        FUZZ_CHECK(!why.empty(), "a line set aside without a reason");
        ++rejected;
      });
  FUZZ_CHECK(first.size() + rejected == lines.size(),
             "a line was neither read nor set aside: " + FuzzShow(file));
  std::set<std::string> tags;
  for (const TBBS& b : first) {
    FUZZ_CHECK(ValidTag(b.Tag), FuzzShow(b.Tag));
    FUZZ_CHECK(tags.insert(UpperAscii(b.Tag)).second, "the tag " + b.Tag + " twice");
  }

  const std::string saved = BBSesFileText(first);
  const std::vector<TBBS> second =
      ReadBBSLines(DataLinesOf(saved), [&](const TDataLine& line, const std::string& why) {
        FUZZ_CHECK(false, "the saved line " + FuzzShow(line.Text) + " does not read: " + why);
      });
  FUZZ_CHECK(Describe(first) == Describe(second), "the registry changed on save and load of\n  " +
                                                      FuzzShow(file) + "\n  saved as\n  " +
                                                      FuzzShow(saved));
  FUZZ_CHECK(BBSesFileText(second) == saved, "a second save wrote other bytes");
  return 0;
}
