// The spy's picture of a caller's screen, fed whatever a game may write.
//
// The cursor stays on the screen, every cell holds a console colour, and
// the bytes cut into arbitrary pieces draw exactly what they draw whole (a
// sequence split across two copies of the output is one sequence).
#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

#include "fuzzcheck.h"
#include "server/srvtui/ansiscreen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int rows = in.ConsumeIntegralInRange<int>(-2, 60);
  const int cols = in.ConsumeIntegralInRange<int>(-2, 140);
  std::vector<std::string> pieces;
  std::string all;
  while (in.remaining_bytes() > 0) {
    pieces.push_back(in.ConsumeRandomLengthString(64));
    all += pieces.back();
  }
  TAnsiScreen whole(rows, cols), cut(rows, cols);
  whole.Feed(all);
  for (const std::string& p : pieces) cut.Feed(p);
  FUZZ_CHECK(whole.CursorRow() >= 0 && whole.CursorRow() < whole.Rows(), FuzzShow(all));
  FUZZ_CHECK(whole.CursorCol() >= 0 && whole.CursorCol() <= whole.Cols(), FuzzShow(all));
  FUZZ_CHECK(whole.CursorRow() == cut.CursorRow() && whole.CursorCol() == cut.CursorCol(),
             FuzzShow(all));
  for (int r = 0; r < whole.Rows(); ++r) {
    for (int c = 0; c < whole.Cols(); ++c) {
      const TCell& a = whole.At(r, c);
      FUZZ_CHECK(a.Fg < 16 && a.Bg < 16, FuzzShow(all));
      FUZZ_CHECK(a == cut.At(r, c), FuzzShow(all));
    }
  }
  return 0;
}
