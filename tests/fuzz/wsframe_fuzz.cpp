// The web port's WebSocket decoder, with small bounds so the fuzzer reaches
// them.
//
// Fed whole, one byte at a time or in chunks, the decoder gives the same
// events and the same error. No message is longer than the message bound and
// no control payload longer than 125 bytes. The events, encoded again as a
// client would (messages cut into frames within the frame bound), decode to
// the very same events without an error.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzzcheck.h"
#include "server/srvweb/wsframe.h"

namespace {

constexpr size_t kMaxFrame = 40;
constexpr size_t kMaxMessage = 100;
const uint8_t kMask[4] = {0x37, 0xfa, 0x21, 0x3d};

struct TRun {
  std::vector<TWsEvent> events;
  int error = 0;
};

std::string Show(const TRun& run) {
  std::string out;
  for (const TWsEvent& e : run.events)
    out += "[" + std::to_string(static_cast<int>(e.Kind)) + " op " + std::to_string(e.Opcode) + " code " +
           std::to_string(e.Code) + " " + FuzzShow(e.Data) + "]";
  return out + " error " + std::to_string(run.error);
}

bool Same(const TRun& a, const TRun& b) { return Show(a) == Show(b); }

TRun Decode(const std::string& bytes, size_t chunk) {
  TRun run;
  TWsDecoder d(kMaxFrame, kMaxMessage);
  for (size_t at = 0; at < bytes.size(); at += chunk)
    if (!d.Feed(bytes.data() + at, std::min(chunk, bytes.size() - at), &run.events)) break;
  run.error = d.ErrorCode();
  return run;
}

std::string Encode(const std::vector<TWsEvent>& events) {
  std::string out;
  for (const TWsEvent& e : events) {
    switch (e.Kind) {
      case TWsEvent::TKind::Message: {
        size_t at = 0;
        do {
          const size_t n = std::min(kMaxFrame, e.Data.size() - at);
          out += WsFrame(at == 0 ? e.Opcode : uint8_t{kWsContinuation}, e.Data.substr(at, n),
                         at + n == e.Data.size(), kMask);
          at += n;
        } while (at < e.Data.size());
        break;
      }
      case TWsEvent::TKind::Ping: out += WsFrame(kWsPing, e.Data, true, kMask); break;
      case TWsEvent::TKind::Pong: out += WsFrame(kWsPong, e.Data, true, kMask); break;
      case TWsEvent::TKind::Close: {
        std::string payload;
        if (e.Code != kWsNoStatus) {
          payload += static_cast<char>((e.Code >> 8) & 0xFF);
          payload += static_cast<char>(e.Code & 0xFF);
          payload += e.Data;
        }
        out += WsFrame(kWsClose, payload, true, kMask);
        break;
      }
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t chunk = 1 + data[0] % 23;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  const TRun whole = Decode(bytes, bytes.size() + 1);
  const TRun single = Decode(bytes, 1);
  const TRun chunked = Decode(bytes, chunk);
  FUZZ_CHECK(Same(whole, single), FuzzShow(bytes) + "\n  whole: " + Show(whole) +
                                      "\n  byte by byte: " + Show(single));
  FUZZ_CHECK(Same(whole, chunked), FuzzShow(bytes) + "\n  whole: " + Show(whole) +
                                       "\n  in chunks: " + Show(chunked));

  for (const TWsEvent& e : whole.events) {
    if (e.Kind == TWsEvent::TKind::Message) {
      FUZZ_CHECK(e.Data.size() <= kMaxMessage, "a message of " + std::to_string(e.Data.size()));
      FUZZ_CHECK(e.Opcode == kWsText || e.Opcode == kWsBinary, Show(whole));
    } else {
      FUZZ_CHECK(e.Data.size() <= 125, "a control payload of " + std::to_string(e.Data.size()));
    }
  }

  const std::string again = Encode(whole.events);
  const TRun second = Decode(again, again.size() + 1);
  FUZZ_CHECK(second.error == 0, "re-encoded events refused: " + Show(whole) + "\n  as " +
                                    FuzzShow(again) + "\n  error " +
                                    std::to_string(second.error));
  TRun expect = whole;
  expect.error = 0;
  FUZZ_CHECK(Same(expect, second), "re-encoded events differ: " + Show(whole) + "\n  became " +
                                       Show(second));
  return 0;
}
