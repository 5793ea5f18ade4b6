// The admin port's line reader (both ends of the port read with it).
//
// Received bytes cut into arbitrary receives must give the same lines as the
// whole stream: each line without LF, without a CR at its end only when one
// stood before the LF, no longer than the bound; and a stream that breaks
// the bound is refused rather than held.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <vector>

#include "fuzzcheck.h"
#include "server/srvnet/linesock.h"

namespace {

struct TRead {
  std::vector<std::string> lines;
  bool dead = false;
};

// Appends each receive to the buffer and takes every complete line, the way
// TLineSock::ReadLine does between waits.
TRead ReadAll(const std::vector<std::string>& receives) {
  TRead r;
  std::string buffer, line;
  for (const std::string& chunk : receives) {
    buffer += chunk;
    for (;;) {
      bool tooLong = false;
      if (TLineSock::TakeLine(&buffer, &line, &tooLong)) {
        r.lines.push_back(line);
        continue;
      }
      if (tooLong) r.dead = true;
      break;
    }
    if (r.dead) break;
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // Long lines are made by repeating a byte, so the bound is reached too.
  const size_t stretch = in.ConsumeBool() ? in.ConsumeIntegralInRange<size_t>(0, 70000) : 0;
  const char fill = in.ConsumeIntegral<char>();
  std::string stream(stretch, fill == '\n' ? 'x' : fill);
  std::vector<std::string> cuts;
  while (in.remaining_bytes() > 1) cuts.push_back(in.ConsumeRandomLengthString(200));
  for (const std::string& c : cuts) stream += c;

  std::vector<std::string> receives;
  size_t pos = 0;
  for (const std::string& c : cuts) {
    receives.push_back(stream.substr(pos, c.size() + (pos == 0 ? stretch : 0)));
    pos += receives.back().size();
  }
  if (pos < stream.size()) receives.push_back(stream.substr(pos));
  const TRead cut = ReadAll(receives);
  const TRead whole = ReadAll({stream});

  // The reference: split at each LF, a CR before the LF dropped.
  std::vector<std::string> want;
  bool dead = false;
  size_t start = 0;
  for (size_t lf; (lf = stream.find('\n', start)) != std::string::npos; start = lf + 1) {
    if (lf - start > TLineSock::kMaxLine) {
      dead = true;
      break;
    }
    std::string l = stream.substr(start, lf - start);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    want.push_back(l);
  }
  if (!dead && stream.size() - start > TLineSock::kMaxLine) dead = true;

  FUZZ_CHECK(whole.dead == dead, "whole stream refused: " + std::to_string(whole.dead));
  if (!dead) {
    FUZZ_CHECK(whole.lines == want, "lines differ from the stream's");
    FUZZ_CHECK(!cut.dead && cut.lines == want, "lines depend on how the bytes arrived");
  }
  for (const std::string& l : cut.lines) {
    FUZZ_CHECK(l.find('\n') == std::string::npos, "LF inside a line");
    FUZZ_CHECK(l.size() <= TLineSock::kMaxLine, "line beyond the bound");
  }
  return 0;
}
