// A door io for tests: input arrives in scripted chunks, output is collected.
// Each wait that finds no chunk left pending: a wait with a time-out times out
// at once (no real time passes), a wait without one finds the input ended, as
// when the user's side goes away.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "setup/doorkit/door.h"
#include "setup/doorkit/kitio.h"

class TScriptIo : public TDoorIo {
 public:
  // Each string arrives as one chunk, at the next wait that asks for input.
  void Arrive(const std::string& chunk) { chunks_.push_back(chunk); }
  // A wait without a chunk: time-out (the default) even without a limit.
  void Gap() { chunks_.push_back(std::string()); }

  TKitWait Wait(int timeoutMs) override {
    waits.push_back(timeoutMs);
    if (!chunks_.empty() && chunks_.front().empty()) {
      chunks_.pop_front();
      return TKitWait::kTimeout;
    }
    if (!chunks_.empty() || timeoutMs < 0) return TKitWait::kInput;
    return TKitWait::kTimeout;
  }
  size_t Read(char* buf, size_t len) override {
    if (chunks_.empty()) return 0;
    std::string& c = chunks_.front();
    size_t n = c.size() < len ? c.size() : len;
    c.copy(buf, n);
    c.erase(0, n);
    if (c.empty()) chunks_.pop_front();
    return n;
  }
  bool Write(const char* data, size_t len) override {
    ++writes;
    if (failWrites) return false;
    out.append(data, len);
    return true;
  }
  bool WantsUtf8() override { return utf8; }

  // Output so far, taken away.
  std::string Take() {
    std::string s;
    s.swap(out);
    return s;
  }
  bool Drained() const { return chunks_.empty(); }

  std::string out;
  std::vector<int> waits;
  int writes = 0;
  bool failWrites = false;
  bool utf8 = false;

 private:
  std::deque<std::string> chunks_;
};

// Starts the kit on a fresh TScriptIo for each test and ends it afterwards.
class TDoorFixture : public ::testing::Test {
 protected:
  void SetUp() override { DoorInit(io); }
  void TearDown() override { DoorDone(); }
  TScriptIo io;
};
