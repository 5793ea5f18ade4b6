// The player editor next to a game that holds player records locked: the
// holder is a second TRecFile on player.bin, whose locks exclude the
// editor's as another program's do.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <thread>

#include "platform/clock.h"
#include "setup/cfgui/playeredit.h"
#include "setup/cfgui/players.h"
#include "setup/kelvrec/recfile.h"
#include "unit/cfgui/playerfixture.h"

namespace {

// Keys in chunks, each of which may run an action just before the editor
// reads it (while the editor waits for that key).
class THookIo : public TDoorIo {
 public:
  void Arrive(const std::string& chunk, std::function<void()> before = nullptr) {
    chunks_.push_back({chunk, std::move(before)});
  }
  TKitWait Wait(int timeoutMs) override {
    if (!chunks_.empty() || timeoutMs < 0) return TKitWait::kInput;
    return TKitWait::kTimeout;
  }
  size_t Read(char* buf, size_t len) override {
    if (chunks_.empty()) return 0;
    TChunk c = std::move(chunks_.front());
    chunks_.pop_front();
    if (c.before) c.before();
    const size_t n = std::min(len, c.bytes.size());
    c.bytes.copy(buf, n);
    return n;
  }
  bool Write(const char* data, size_t len) override {
    out.append(data, len);
    return true;
  }
  bool WantsUtf8() override { return false; }
  bool Drained() const { return chunks_.empty(); }
  std::string out;

 private:
  struct TChunk {
    std::string bytes;
    std::function<void()> before;
  };
  std::deque<TChunk> chunks_;
};

class PlayerLockTest : public TPlayerFixture {
 protected:
  void SetUp() override {
    TPlayerFixture::SetUp();
    DoorDone();
    DoorInit(hook_);
    WritePlayers({SamplePlayer("Ann"), SamplePlayer("Ben"), SamplePlayer("Cid")});
    holder_.reset(new TRecFile(Path("player.bin"), kPlayerRecSize));
  }
  void TearDown() override {
    holder_.reset();
    DoorDone();
    DoorInit(io);
    TPlayerFixture::TearDown();
  }
  THookIo hook_;
  std::unique_ptr<TRecFile> holder_;
};

TEST_F(PlayerLockTest, SaveWaitsUntilTheGameReleasesTheRecord) {
  const std::string before = PlayerBytes();
  std::string whileHeld;
  std::thread releaser;
  constexpr int kHoldMs = 400;
  uint64_t heldAt = 0;
  // The game takes record 1 after the editor has read it, while the sysop
  // edits, and keeps it for a while.
  auto takeRecord = [&] {
    ASSERT_TRUE(holder_->LockRec(1, 0)) << "the editor holds no lock while the sysop types";
    heldAt = plat::TickCount64();
    releaser = std::thread([&] {
      plat::SleepMs(kHoldMs);
      whileHeld = PlayerBytes();
      holder_->UnlockRec(1);
    });
  };
  hook_.Arrive("a");
  hook_.Arrive("42\r");
  hook_.Arrive("q");
  hook_.Arrive("s", takeRecord);
  hook_.Arrive(" ");
  EditPlayerScreen(game, 1);
  const uint64_t doneAt = plat::TickCount64();
  ASSERT_TRUE(releaser.joinable());
  releaser.join();
  EXPECT_EQ(whileHeld, before) << "nothing was written while the record was held";
  EXPECT_GE(doneAt - heldAt, static_cast<uint64_t>(kHoldMs));
  EXPECT_EQ(RecAt(1).charm, 42) << "written once the record was free";
  EXPECT_TRUE(hook_.Drained());
}

TEST_F(PlayerLockTest, OtherRecordsStayUsableWhileOneIsHeld) {
  ASSERT_TRUE(holder_->LockRec(1, 0));
  const std::string ben = RecBytes(1);
  // List, edit record 2 (charm 7, saved), delete record 0, back.
  for (const char* k : {"e", "2\r", "a", "7\r", "q", "s", " ", "d", "0\r", "y", "q"}) {
    hook_.Arrive(k);
  }
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  std::thread editor([&] {
    try {
      PlayerEditor(game);
    } catch (...) {
    }
    done.set_value();
  });
  const bool inTime = finished.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  holder_->UnlockRec(1);  // lets a blocked editor finish, so the test can end
  editor.join();
  ASSERT_TRUE(inTime) << "the editor waited for the held record";
  EXPECT_EQ(RecAt(2).charm, 7);
  EXPECT_EQ(RecAt(0).name, "X");
  EXPECT_EQ(RecBytes(1), ben);
  const std::string s = hook_.out;
  EXPECT_NE(s.find("    1  Ben "), std::string::npos) << "the held record is listed as it stands";
  EXPECT_TRUE(hook_.Drained());
}

}  // namespace
