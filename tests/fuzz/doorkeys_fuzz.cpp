// The door kit's key decoder.
//
// Whatever bytes arrive, in whatever receives, each key is a single
// character other than NUL and LF, or Enter as "\r", or a lone Escape, or a
// known key name; the decoder ends when the input does, never waits without
// end or runs past it, and reads the same keys whatever the receives when
// no escape sequence or CR LF can be cut by them.
#include <fuzzer/FuzzedDataProvider.h>

#include <deque>
#include <set>
#include <vector>

#include "fuzzcheck.h"
#include "setup/doorkit/door.h"
#include "setup/doorkit/keys.h"
#include "setup/doorkit/kitio.h"

namespace {

// Input in chunks, each ready at once; no chunk left: the wait times out.
class TChunkIo : public TDoorIo {
 public:
  explicit TChunkIo(std::deque<std::string> chunks) : chunks_(std::move(chunks)) {}
  TKitWait Wait(int) override { return chunks_.empty() ? TKitWait::kTimeout : TKitWait::kInput; }
  size_t Read(char* buf, size_t len) override {
    if (chunks_.empty()) return 0;
    std::string& c = chunks_.front();
    size_t n = c.size() < len ? c.size() : len;
    c.copy(buf, n);
    c.erase(0, n);
    if (c.empty()) chunks_.pop_front();
    return n;
  }
  bool Write(const char*, size_t) override { return true; }
  bool WantsUtf8() override { return false; }

 private:
  std::deque<std::string> chunks_;
};

std::vector<std::string> Keys(const std::vector<std::string>& receives, size_t bound) {
  std::deque<std::string> chunks;
  for (const std::string& r : receives)
    if (!r.empty()) chunks.push_back(r);
  TChunkIo io(std::move(chunks));
  DoorInit(io);
  std::vector<std::string> keys;
  try {
    for (;;) {
      std::string k = GetKey(0);
      if (k.empty()) break;
      keys.push_back(k);
      FUZZ_CHECK(keys.size() <= bound, "more keys than bytes");
    }
  } catch (const EHangup&) {
    FUZZ_CHECK(false, "hang-up reported while the user's side is there");
  }
  DoorDone();
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::set<std::string> kNames = {
      "KEY_UP",  "KEY_DOWN", "KEY_RIGHT", "KEY_LEFT", "KEY_HOME",   "KEY_END",
      "KEY_DEL", "KEY_INS",  "KEY_PGUP",  "KEY_PGDN", "KEY_UNKNOWN"};
  FuzzedDataProvider in(data, size);
  std::vector<std::string> chunks;
  std::string all;
  while (in.remaining_bytes()) {
    chunks.push_back(in.ConsumeRandomLengthString(32));
    all += chunks.back();
  }
  const std::vector<std::string> keys = Keys(chunks, all.size());
  for (const std::string& k : keys) {
    const bool plain = k.size() == 1 && k[0] != '\0' && k[0] != '\n';
    FUZZ_CHECK(plain || kNames.count(k), "key " + FuzzShow(k) + " from " + FuzzShow(all));
  }
  // A pause ends an escape sequence, and a LF that comes after its CR's read
  // is a key of its own (Enter is not held back to wait for it): only
  // input without those reads the same whatever the receives.
  if (all.find('\033') == std::string::npos && all.find("\r\n") == std::string::npos)
    FUZZ_CHECK(Keys({all}, all.size()) == keys, "keys depend on the receives: " + FuzzShow(all));
  return 0;
}
