// The rlogin handshake reader: NUL client-user NUL server-user NUL
// term/speed NUL, then whatever the caller typed.
//
// A handshake built from three fields gives those fields back (trimmed) and
// points at the bytes after it; any bytes at all give fields without a NUL
// and an offset inside the bytes, and a short or misplaced handshake is
// refused.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

#include "common/text.h"
#include "fuzzcheck.h"
#include "server/srvnet/terminal.h"

namespace {

std::string NoNul(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '\0'), s.end());
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::string client, server, term;
  size_t rest = 0;
  if (in.ConsumeBool()) {
    const std::string bytes = in.ConsumeRemainingBytesAsString();
    const bool whole = std::count(bytes.begin(), bytes.end(), '\0') >= 4 && bytes[0] == '\0';
    const bool ok = SplitRLoginHandshake(bytes, &client, &server, &term, &rest);
    FUZZ_CHECK(ok == whole, "accepted " + std::to_string(ok) + ": " + FuzzShow(bytes));
    if (!ok) return 0;
    FUZZ_CHECK(rest <= bytes.size() && bytes[rest - 1] == '\0', "rest offset " + FuzzShow(bytes));
    for (const std::string* f : {&client, &server, &term})
      FUZZ_CHECK(f->find('\0') == std::string::npos, "NUL in a field: " + FuzzShow(bytes));
    return 0;
  }
  const std::string c = NoNul(in.ConsumeRandomLengthString(64));
  const std::string s = NoNul(in.ConsumeRandomLengthString(64));
  const std::string t = NoNul(in.ConsumeRandomLengthString(64));
  const std::string after = in.ConsumeRemainingBytesAsString();
  std::string bytes = std::string(1, '\0') + c + '\0' + s + '\0' + t + '\0';
  const size_t end = bytes.size();
  bytes += after;
  FUZZ_CHECK(SplitRLoginHandshake(bytes, &client, &server, &term, &rest), FuzzShow(bytes));
  FUZZ_CHECK(client == Trim(c) && server == Trim(s) && term == Trim(t),
             "fields " + FuzzShow(client) + "|" + FuzzShow(server) + "|" + FuzzShow(term));
  FUZZ_CHECK(rest == end, "typed bytes start at " + std::to_string(rest) + ", not " +
                              std::to_string(end));
  return 0;
}
