// The caller-input decoder (telnet and plain rlogin streams).
//
// The input is read as a script: data bytes and telnet commands (option
// offers, plain commands, subnegotiations) that are put on the wire the way
// a client sends them, cut into receives at arbitrary points. Whatever the
// script and the cuts, the decoded input must be exactly the data bytes with
// line endings folded: no byte of a command ever reaches it. The window size
// follows the last NAWS subnegotiation within its bounds. Raw bytes (any
// stream at all) must decode the same whole and one byte at a time.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

#include "fuzzcheck.h"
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

std::unique_ptr<TTerm> NewTerm(bool telnet) {
  auto t = std::make_unique<TTerm>(kInvalidSocket, telnet, "fuzz");
  t->Close();  // answers to option offers have nowhere to go
  return t;
}

void FeedInCuts(TTerm* t, const std::string& wire, FuzzedDataProvider& in) {
  size_t pos = 0;
  while (pos < wire.size()) {
    size_t n = in.remaining_bytes() ? in.ConsumeIntegralInRange<size_t>(1, 64) : wire.size();
    n = std::min(n, wire.size() - pos);
    t->Parse(reinterpret_cast<const uint8_t*>(wire.data()) + pos, n);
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
  auto t = NewTerm(telnet);
  FeedInCuts(t.get(), wire, in);
  const std::string want = Folded(data);
  FUZZ_CHECK(t->Input == want, "wire " + FuzzShow(wire) + "\n  decoded " + FuzzShow(t->Input) +
                                   "\n  wanted " + FuzzShow(want));
  FUZZ_CHECK(t->Cols == cols && t->Rows == rows,
             "window " + std::to_string(t->Cols) + "x" + std::to_string(t->Rows) + ", wanted " +
                 std::to_string(cols) + "x" + std::to_string(rows));
}

void Raw(const std::string& bytes, bool telnet) {
  auto whole = NewTerm(telnet);
  whole->Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  auto single = NewTerm(telnet);
  for (char c : bytes) single->Parse(reinterpret_cast<const uint8_t*>(&c), 1);
  FUZZ_CHECK(whole->Input == single->Input, "cut-dependent decoding of " + FuzzShow(bytes));
  FUZZ_CHECK(whole->Input.size() <= TTerm::kMaxInput, "input beyond its bound");
  FUZZ_CHECK(whole->SubNeg.size() <= TTerm::kMaxSubNeg, "subnegotiation beyond its bound");
  FUZZ_CHECK(whole->Rows >= 10 && whole->Rows <= 200 && whole->Cols >= 40 && whole->Cols <= 400,
             "window size out of bounds");
  if (!telnet) FUZZ_CHECK(whole->Input == Folded(bytes), "rlogin stream changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int mode = in.ConsumeIntegralInRange(0, 3);
  const bool telnet = mode % 2 == 0;
  if (mode < 2)
    Raw(in.ConsumeRemainingBytesAsString(), telnet);
  else
    Scripted(in, telnet);
  return 0;
}
