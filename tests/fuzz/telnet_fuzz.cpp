// The caller-input decoder (telnet and plain rlogin streams).
//
// The input is read as a script: data bytes and telnet commands (option
// offers, plain commands, subnegotiations) that are put on the wire the way
// a client sends them, cut into receives at arbitrary points. Whatever the
// script and the cuts, the decoded input must be exactly the data bytes with
// line endings folded: no byte of a command ever reaches it. The window size
// follows the last NAWS subnegotiation within its bounds. Raw bytes (any
// stream at all) must decode the same whole and one byte at a time, and a
// request repeated at once is never answered twice.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

#include "fuzzcheck.h"
#include "server/srvnet/telnetdecoder.h"
#include "server/srvnet/terminal.h"

namespace {

constexpr uint8_t kIAC = 255, kSE = 240, kSB = 250, kNAWS = 31;

// Line endings as callers send them (CR LF, CR NUL, lone CR, lone LF) become
// one CR.
std::string Folded(const std::string& data) {
  std::string out;
  bool lastCR = false;
  for (char c : data) {
    if (lastCR && (c == '\0' || c == '\n')) {
      lastCR = false;
      continue;
    }
    lastCR = c == '\r';
    if (out.size() < TTerm::kMaxInput) out.push_back(c == '\n' ? '\r' : c);
  }
  return out;
}

// A decoder and what it has decoded so far.
struct TFed {
  explicit TFed(bool telnet) : d(telnet) {}
  void Feed(const char* p, size_t n) {
    d.Feed(reinterpret_cast<const uint8_t*>(p), n, &typed, TTerm::kMaxInput);
  }
  TTelnetDecoder d;
  std::string typed;
};

void FeedInCuts(TFed* t, const std::string& wire, FuzzedDataProvider& in) {
  size_t pos = 0;
  while (pos < wire.size()) {
    size_t n = in.remaining_bytes() ? in.ConsumeIntegralInRange<size_t>(1, 64) : wire.size();
    n = std::min(n, wire.size() - pos);
    t->Feed(wire.data() + pos, n);
    pos += n;
  }
}

void Scripted(FuzzedDataProvider& in, bool telnet) {
  std::string wire, data;
  int cols = 80, rows = 24;
  size_t steps = in.ConsumeIntegralInRange<size_t>(0, 200);
  for (size_t i = 0; i < steps && in.remaining_bytes(); ++i) {
    int op = telnet ? in.ConsumeIntegralInRange(0, 3) : 0;
    if (op == 0) {
      uint8_t b = in.ConsumeIntegral<uint8_t>();
      data.push_back(static_cast<char>(b));
      wire.push_back(static_cast<char>(b));
      if (telnet && b == kIAC) wire.push_back(static_cast<char>(b));
    } else if (op == 1) {  // WILL, WONT, DO, DONT and an option
      wire.push_back(static_cast<char>(kIAC));
      wire.push_back(static_cast<char>(in.ConsumeIntegralInRange<uint8_t>(251, 254)));
      wire.push_back(static_cast<char>(in.ConsumeIntegral<uint8_t>()));
    } else if (op == 2) {  // SE, NOP, DM, BRK, IP, AO, AYT, EC, EL, GA
      wire.push_back(static_cast<char>(kIAC));
      wire.push_back(static_cast<char>(in.ConsumeIntegralInRange<uint8_t>(240, 249)));
    } else {
      std::string payload = in.ConsumeBool() ? std::string(1, static_cast<char>(kNAWS)) : "";
      // Within the sub-negotiation bound even with every byte doubled and the
      // closing IAC SE (one past it is dropped: the unit tests cover that).
      payload += in.ConsumeRandomLengthString((TTerm::kMaxSubNeg - 4) / 2);
      wire.push_back(static_cast<char>(kIAC));
      wire.push_back(static_cast<char>(kSB));
      for (char c : payload) {
        wire.push_back(c);
        if (static_cast<uint8_t>(c) == kIAC) wire.push_back(c);
      }
      wire.push_back(static_cast<char>(kIAC));
      wire.push_back(static_cast<char>(kSE));
      if (payload.size() >= 5 && static_cast<uint8_t>(payload[0]) == kNAWS) {
        auto at = [&](size_t k) { return static_cast<int>(static_cast<uint8_t>(payload[k])); };
        cols = at(1) * 256 + at(2);
        rows = at(3) * 256 + at(4);
        if (rows < 10 || rows > 200) rows = 24;
        if (cols < 40 || cols > 400) cols = 80;
      }
    }
  }
  TFed t(telnet);
  FeedInCuts(&t, wire, in);
  const std::string want = Folded(data);
  FUZZ_CHECK(t.typed == want, "wire " + FuzzShow(wire) + "\n  decoded " + FuzzShow(t.typed) +
                                  "\n  wanted " + FuzzShow(want));
  FUZZ_CHECK(t.d.Cols() == cols && t.d.Rows() == rows,
             "window " + std::to_string(t.d.Cols()) + "x" + std::to_string(t.d.Rows()) +
                 ", wanted " + std::to_string(cols) + "x" + std::to_string(rows));
}

void Raw(const std::string& bytes, bool telnet, bool offer) {
  TFed whole(telnet), single(telnet);
  if (offer) {
    whole.d.Offer();
    single.d.Offer();
  }
  whole.Feed(bytes.data(), bytes.size());
  for (char c : bytes) single.Feed(&c, 1);
  FUZZ_CHECK(whole.typed == single.typed, "cut-dependent decoding of " + FuzzShow(bytes));
  FUZZ_CHECK(whole.d.TakeReplies() == single.d.TakeReplies(),
             "cut-dependent answers to " + FuzzShow(bytes));
  FUZZ_CHECK(whole.typed.size() <= TTerm::kMaxInput, "input beyond its bound");
  FUZZ_CHECK(whole.d.Rows() >= 10 && whole.d.Rows() <= 200 && whole.d.Cols() >= 40 &&
                 whole.d.Cols() <= 400,
             "window size out of bounds");
  if (!telnet) FUZZ_CHECK(whole.typed == Folded(bytes), "rlogin stream changed");
  if (telnet && bytes.size() >= 2) {
    // The same request twice, after whatever came: the second gets no
    // answer. Plain bytes first end a command or sub-negotiation left open.
    const std::string settle(TTelnetDecoder::kMaxSubNeg + 1, 'x');
    whole.Feed(settle.data(), settle.size());
    const char cmd = static_cast<char>(251 + static_cast<uint8_t>(bytes[0]) % 4);
    const std::string request = {static_cast<char>(kIAC), cmd, bytes[1]};
    whole.Feed(request.data(), request.size());
    whole.d.TakeReplies();
    whole.Feed(request.data(), request.size());
    FUZZ_CHECK(whole.d.TakeReplies().empty(),
               "a repeated request answered again after " + FuzzShow(bytes) + FuzzShow(request));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int mode = in.ConsumeIntegralInRange(0, 3);
  const bool telnet = mode % 2 == 0;
  if (mode < 2)
    Raw(in.ConsumeRemainingBytesAsString(), telnet, mode == 0);
  else
    Scripted(in, telnet);
  return 0;
}
