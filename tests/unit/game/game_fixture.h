// Shared pieces of the game's unit tests: a scripted player link with its
// own clock, and a fresh game folder per test (`game`).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "game/bytelink.h"
#include "game/gameio.h"
#include "platform/fs.h"
#include "setup/kelvrec/gamefiles.h"
#include "setup/kelvrec/settings.h"

// The player's side: input delivered in the chunks given (one chunk per
// read), everything written kept. When the chunks run out the input ends,
// or, with stallAtEnd, nothing more comes and every wait lets its whole
// time-out pass on the link's clock.
class TScriptLink : public TByteLink {
 public:
  uint64_t now = 1000;
  std::deque<std::string> chunks;
  bool stallAtEnd = false;
  bool writesFail = false;
  std::string out;
  // out's length at each read: where the game waited for the player.
  std::vector<size_t> readMarks;
  // Runs before the read that takes the chunk with this index (from 0).
  std::function<void(size_t)> beforeChunk;

  void Type(const std::string& keys) { chunks.push_back(keys); }
  TGameIo::TClock Clock() {
    return [this] { return now; };
  }

  TLinkWait WaitInput(int timeoutMs) override {
    if (!chunks.empty() || !stallAtEnd) return TLinkWait::kInput;
    // Without a limit nothing would ever end the wait: the player is gone.
    if (timeoutMs < 0) return TLinkWait::kGone;
    now += static_cast<uint64_t>(timeoutMs);
    return TLinkWait::kTimeout;
  }
  size_t Read(char* buf, size_t len) override {
    readMarks.push_back(out.size());
    if (chunks.empty()) return 0;
    if (!startedFront_) {
      startedFront_ = true;
      if (beforeChunk) beforeChunk(chunksTaken_);
    }
    std::string& front = chunks.front();
    const size_t n = front.size() < len ? front.size() : len;
    front.copy(buf, n);
    front.erase(0, n);
    if (front.empty()) {
      chunks.pop_front();
      startedFront_ = false;
      ++chunksTaken_;
    }
    return n;
  }
  bool Write(const std::string& bytes) override {
    if (writesFail) return false;
    out += bytes;
    return true;
  }

 private:
  bool startedFront_ = false;
  size_t chunksTaken_ = 0;
};

class TGameDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = plat::MakeTempDir("kelvgame");
    ASSERT_FALSE(dir_.empty());
    game.dir = dir_ + plat::kPathSep;
  }
  void TearDown() override {
    CloseGameFiles(game);
    plat::RemoveTree(dir_);
  }
  std::string In(const std::string& name) const { return game.dir + name; }
  std::string Read(const std::string& name) const {
    std::string s;
    return plat::ReadWholeFile(In(name), &s) ? s : "";
  }
  void Write(const std::string& name, const std::string& data) const {
    ASSERT_TRUE(plat::WriteWholeFile(In(name), data)) << name;
  }
  std::string dir_;
  TGameFolder game;
};
