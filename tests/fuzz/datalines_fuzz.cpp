// The line files' reading of bytes into numbered lines, in memory (no disk,
// no global): every line is numbered after the one before, holds no line
// end and is not blank; written back with CR LF and read again, the same
// lines come back (unless the first line itself begins with what reads as
// a byte order mark).
#include <cstdint>
#include <string>
#include <vector>

#include "common/text.h"
#include "fuzzcheck.h"
#include "server/srvutil/datafile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<TDataLine> lines = DataLinesOf(bytes);
  size_t last = 0;
  std::string again;
  for (const TDataLine& l : lines) {
    FUZZ_CHECK(l.Number > last, FuzzShow(bytes));
    last = l.Number;
    FUZZ_CHECK(l.Text.find_first_of("\r\n") == std::string::npos, FuzzShow(l.Text));
    FUZZ_CHECK(!Trim(l.Text).empty(), FuzzShow(bytes));
    again += l.Text + "\r\n";
  }
  if (lines.empty()) return 0;
  const std::string& first = lines.front().Text;
  const unsigned char b0 = static_cast<unsigned char>(first[0]);
  if (b0 == 0xEF || b0 == 0xFF || b0 == 0xFE) return 0;
  const std::vector<TDataLine> reread = DataLinesOf(again);
  FUZZ_CHECK(reread.size() == lines.size(), FuzzShow(bytes) + "\n  as\n  " + FuzzShow(again));
  for (size_t i = 0; i < lines.size(); ++i) {
    FUZZ_CHECK(reread[i].Text == lines[i].Text, FuzzShow(bytes));
    FUZZ_CHECK(reread[i].Number == i + 1, FuzzShow(again));
  }
  return 0;
}
