// The web port's request reader, fed the same bytes whole, one byte at a
// time and in chunks the input picks.
//
// However the bytes arrive, the outcome is the same: state, status, the
// request and the bytes after the head. A request it accepts fits its bounds:
// no more head bytes than kMaxHead, no more headers than kMaxHeaders, header
// names lower-case tokens and values trimmed.
#include <algorithm>
#include <cstdint>
#include <string>

#include "common/text.h"
#include "fuzzcheck.h"
#include "server/srvweb/httpreq.h"

namespace {

std::string Outcome(const THttpReader& r) {
  std::string out;
  switch (r.State()) {
    case THttpReader::TState::More: out = "more"; break;
    case THttpReader::TState::Done: out = "done"; break;
    case THttpReader::TState::Bad: out = "bad " + std::to_string(r.Status()); break;
  }
  if (r.State() != THttpReader::TState::Done) return out;
  const THttpRequest& q = r.Request();
  out += "|" + q.Method + "|" + q.Target + "|" + q.Version;
  for (const auto& h : q.Headers) out += "|" + h.first + ":" + h.second;
  return out + "|rest " + r.Rest();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks the chunk size of the third reader.
  const size_t chunk = 1 + data[0] % 97;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  THttpReader whole, single, chunked;
  whole.Feed(bytes.data(), bytes.size());
  for (char c : bytes) single.Feed(&c, 1);
  for (size_t at = 0; at < bytes.size(); at += chunk)
    chunked.Feed(bytes.data() + at, std::min(chunk, bytes.size() - at));

  const std::string w = Outcome(whole);
  FUZZ_CHECK(w == Outcome(single), FuzzShow(bytes) + "\n  whole: " + FuzzShow(w) +
                                       "\n  byte by byte: " + FuzzShow(Outcome(single)));
  FUZZ_CHECK(w == Outcome(chunked), FuzzShow(bytes) + "\n  whole: " + FuzzShow(w) +
                                        "\n  in chunks: " + FuzzShow(Outcome(chunked)));
  if (whole.State() == THttpReader::TState::Bad) {
    const int s = whole.Status();
    FUZZ_CHECK(s == 400 || s == 431 || s == 505, FuzzShow(bytes));
  }
  if (whole.State() != THttpReader::TState::Done) return 0;

  const THttpRequest& q = whole.Request();
  // Request line plus each header line, each with its line end.
  size_t head = q.Method.size() + 1 + q.Target.size() + 1 + q.Version.size() + 1;
  for (const auto& h : q.Headers) {
    head += h.first.size() + 1 + h.second.size() + 1;
    FUZZ_CHECK(!h.first.empty() && h.first == LowerAscii(h.first), FuzzShow(h.first));
    FUZZ_CHECK(h.second == Trim(h.second), FuzzShow(h.second));
  }
  FUZZ_CHECK(head <= THttpReader::kMaxHead, "an accepted head of " + std::to_string(head) +
                                                " bytes: " + FuzzShow(bytes));
  FUZZ_CHECK(q.Headers.size() <= THttpReader::kMaxHeaders, FuzzShow(bytes));
  FUZZ_CHECK(!q.Target.empty() && q.Target[0] == '/', FuzzShow(q.Target));
  FUZZ_CHECK(q.Version == "HTTP/1.1" || q.Version == "HTTP/1.0", FuzzShow(q.Version));
  FUZZ_CHECK(bytes.size() >= whole.Rest().size() &&
                 bytes.compare(bytes.size() - whole.Rest().size(), std::string::npos,
                               whole.Rest()) == 0,
             "the bytes after the head are not the input's tail: " + FuzzShow(bytes));
  return 0;
}
