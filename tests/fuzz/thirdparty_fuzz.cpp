// 3RDPARTY.DAT, the list of DOS in-game modules: finding its entries and
// writing it back.
//
// Any file's lines, written and read again, give the same entries (command,
// name, place) and the same comment lines; a second write gives the very
// bytes of the first, and the first file is kept whole as 3RDPARTY.BAK.
// Removing an entry removes exactly its two lines.
#include <cstdint>
#include <string>
#include <vector>

#include "common/text.h"
#include "fuzzcheck.h"
#include "setup/cfgkit/cfgfiles.h"
#include "setup/cfgkit/thirdparty.h"

namespace {

std::vector<std::string> Describe(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const TIgmEntry& e : FindIgmEntries(lines))
    out.push_back(std::to_string(e.line) + "|" + e.command + "|" + e.name);
  for (const std::string& line : lines)
    if (!line.empty() && line[0] == ';') out.push_back(line);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);
  const std::string path = FuzzScratchDir() + "3RDPARTY.DAT";
  const std::string bak = FuzzScratchDir() + "3RDPARTY.BAK";
  FuzzWriteFile(path, file);
  const std::vector<std::string> lines = LoadLines(path);
  const std::vector<std::string> first = Describe(lines);
  const std::vector<TIgmEntry> entries = FindIgmEntries(lines);
  for (const TIgmEntry& e : entries) {
    FUZZ_CHECK(e.line + 1 < lines.size() && lines[e.line] == e.command &&
                   lines[e.line + 1] == e.name && !Trim(e.command).empty() &&
                   e.command[0] != ';',
               FuzzShow(file));
  }

  const TCfgResult written = SaveIgmFile(lines, path);
  FUZZ_CHECK(written.ok(), written.message);
  FUZZ_CHECK(FuzzReadFile(bak) == file, "3RDPARTY.BAK is not the old file: " + FuzzShow(file));
  const std::string saved = FuzzReadFile(path);
  const std::vector<std::string> reread = LoadLines(path);
  FUZZ_CHECK(Describe(reread) == first, "entries or comments changed on write and read of\n  " +
                                            FuzzShow(file) + "\n  written as\n  " +
                                            FuzzShow(saved));
  FUZZ_CHECK(SaveIgmFile(reread, path).ok(), "second save failed");
  FUZZ_CHECK(FuzzReadFile(path) == saved, "a second write gave other bytes for\n  " +
                                              FuzzShow(file));

  if (!entries.empty()) {
    std::vector<std::string> less = lines;
    const TIgmEntry& gone = entries[entries.size() / 2];
    FUZZ_CHECK(RemoveIgmEntry(less, gone), FuzzShow(file));
    FUZZ_CHECK(less.size() + 2 == lines.size(), FuzzShow(file));
    std::vector<std::string> expect = lines;
    expect.erase(expect.begin() + static_cast<long>(gone.line),
                 expect.begin() + static_cast<long>(gone.line) + 2);
    FUZZ_CHECK(less == expect, FuzzShow(file));
  }
  return 0;
}
