// A door program's own input and output over pipes, as the server's relay
// gives them: waits that time out, bytes as they arrive, the end of input.
#include "platform/doorio.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "platform/process.h"
#include "run_helper.h"

namespace {

// Reads the program's output until `want` shows up (true) or the limit passes.
bool ReadUntil(plat::TChildProcess* child, const std::string& want, std::string* seen,
               int limitMs = 10000) {
  const uint64_t end = plat::TickCount64() + static_cast<uint64_t>(limitMs);
  char buf[256];
  while (seen->find(want) == std::string::npos) {
    if (plat::TickCount64() >= end) return false;
    const int n = child->ReadOutput(buf, sizeof(buf), 100);
    if (n == 0) return seen->find(want) != std::string::npos;
    if (n > 0) seen->append(buf, static_cast<size_t>(n));
  }
  return true;
}

std::string Hex(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// The hex of every "[...]" piece, joined: what the program read, in order.
std::string ReadBytes(const std::string& seen) {
  std::string hex;
  for (size_t at = 0; (at = seen.find('[', at)) != std::string::npos;) {
    const size_t close = seen.find(']', at);
    if (close == std::string::npos) break;
    hex += seen.substr(at + 1, close - at - 1);
    at = close + 1;
  }
  return hex;
}

TEST(DoorIo, WaitsTimeOutThenTakeBytesAsTheyComeAndSeeTheEnd) {
  plat::TChildProcess child;
  std::string error;
  ASSERT_TRUE(StartHelper(&child, {"door-echo", "50"}, &error)) << error;
  std::string seen;
  // Nothing typed: the waits time out, and keep doing so.
  ASSERT_TRUE(ReadUntil(&child, "...", &seen)) << seen;

  const uint64_t start = plat::TickCount64();
  ASSERT_TRUE(child.WriteInput("k", 1));
  ASSERT_TRUE(ReadUntil(&child, "[6b]", &seen)) << seen;
  EXPECT_LT(plat::TickCount64() - start, 2000u);

  // Every byte value passes as it is, CR LF and byte 26 included.
  std::string all;
  for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
  ASSERT_TRUE(child.WriteInput(all.data(), all.size()));
  seen.clear();
  ASSERT_TRUE(ReadUntil(&child, "ff]", &seen)) << seen;
  EXPECT_EQ(ReadBytes(seen), Hex(all));

  child.CloseInput();
  seen.clear();
  ASSERT_TRUE(ReadUntil(&child, "E", &seen)) << seen;
  int code = -1;
  ASSERT_TRUE(child.Wait(5000, &code));
  EXPECT_EQ(code, 0);
}

}  // namespace
