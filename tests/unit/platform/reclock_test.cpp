/*
 * Tests TSharedFile on a file in a fresh temp folder per test. The tests cover positioned reads
 * and writes with gaps, large buffers and negative offsets, failing opens, and sharing with
 * outside writers and deleters. They also cover byte-range locks between two objects on the same
 * file, including ranges far past the end and a waiting lock freed from another thread. Contents
 * reads the file by path, apart from any open object.
 */
#include "platform/reclock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/fs.h"

namespace {

class SharedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = plat::MakeTempDir("reclock");
    ASSERT_FALSE(dir_.empty());
    path_ = dir_ + plat::kPathSep + "data.bin";
  }
  void TearDown() override { plat::RemoveTree(dir_); }
  std::string Contents() const {
    std::string s;
    // "<unreadable>" never equals the expected text, so a failed read shows up as a mismatch and
    // not as empty contents.
    return plat::ReadWholeFile(path_, &s) ? s : "<unreadable>";
  }
  std::string dir_;
  std::string path_;
};

TEST_F(SharedFileTest, ReadsAndWritesAtOffsets) {
  plat::TSharedFile f;
  int code = -1;
  ASSERT_TRUE(f.Open(path_, &code));
  int64_t size = -1;
  ASSERT_TRUE(f.Size(&size));
  EXPECT_EQ(size, 0);

  size_t n = 0;
  // Writing at 6 into an empty file first leaves bytes 0 to 5 unwritten. "hello" at 0 then fills 0
  // to 4, so byte 5 stays the gap: 5 + 1 + 5 = 11 bytes.
  ASSERT_TRUE(f.WriteAt(6, "world", 5, &n, &code));
  EXPECT_EQ(n, 5u);
  ASSERT_TRUE(f.WriteAt(0, "hello", 5, &n, &code));
  EXPECT_EQ(Contents(), std::string("hello\0world", 11));  // the gap reads as zero
  ASSERT_TRUE(f.Size(&size));
  EXPECT_EQ(size, 11);

  char buf[16] = {};
  // 16 bytes are asked for at 6 of an 11-byte file, so the call still succeeds with n = 5.
  ASSERT_TRUE(f.ReadAt(6, buf, sizeof(buf), &n, &code));
  EXPECT_EQ(std::string(buf, n), "world");  // short only at the end
  // Reading wholly past the end is a success with n = 0, not a failure.
  ASSERT_TRUE(f.ReadAt(100, buf, sizeof(buf), &n, &code));
  EXPECT_EQ(n, 0u);

  // A buffer larger than one system call moves still arrives whole.
  const std::string big(3 * 1024 * 1024 + 7, 'b');
  // The big block starts at 11, right after "hello\0world", and its length is not a round size.
  ASSERT_TRUE(f.WriteAt(11, big.data(), big.size(), &n, &code));
  EXPECT_EQ(n, big.size());
  std::string back(big.size(), '\0');
  ASSERT_TRUE(f.ReadAt(11, &back[0], back.size(), &n, &code));
  EXPECT_EQ(n, big.size());
  EXPECT_TRUE(back == big);
}

// A negative offset must fail, not land somewhere (on Windows the all-ones
// offset means "append").
TEST_F(SharedFileTest, NegativeOffsetsFailAndLeaveTheFileAlone) {
  plat::TSharedFile f;
  ASSERT_TRUE(f.Open(path_, nullptr));
  size_t n = 99;
  int code = 0;
  ASSERT_TRUE(f.WriteAt(0, "abcd", 4, &n, &code));
  // -1 is the all-ones offset. For each value the write must fail with a nonzero code and set n to
  // 0, which replaces the 4 left by the first write.
  for (int64_t offset : {int64_t(-1), int64_t(-4), INT64_MIN}) {
    code = 0;
    EXPECT_FALSE(f.WriteAt(offset, "XY", 2, &n, &code)) << offset;
    EXPECT_NE(code, 0) << offset;
    EXPECT_EQ(n, 0u) << offset;
    char buf[4];
    code = 0;
    EXPECT_FALSE(f.ReadAt(offset, buf, sizeof(buf), &n, &code)) << offset;
    EXPECT_NE(code, 0) << offset;
  }
  // None of the failed writes changed the file, so it still holds exactly "abcd".
  EXPECT_EQ(Contents(), "abcd");
}

TEST_F(SharedFileTest, OpenFailsOnAFolderOrAMissingFolder) {
  plat::TSharedFile f;
  int code = 0;
  // Open refuses the folder itself and also a path whose parent "none" does not exist. Each time
  // it sets a nonzero code and leaves the object closed.
  EXPECT_FALSE(f.Open(dir_, &code));
  EXPECT_NE(code, 0);
  EXPECT_FALSE(f.IsOpen());
  code = 0;
  EXPECT_FALSE(f.Open(dir_ + plat::kPathSep + "none" + plat::kPathSep + "x.bin", &code));
  EXPECT_NE(code, 0);
  EXPECT_FALSE(f.IsOpen());
}

// Other programs keep working on the file while it is open here: they read,
// write and even delete it.
TEST_F(SharedFileTest, OthersMayWriteAndDeleteWhileItIsOpen) {
  plat::TSharedFile f;
  ASSERT_TRUE(f.Open(path_, nullptr));
  // The file is replaced by path while f is open, and reading through f returns the new text.
  ASSERT_TRUE(plat::WriteWholeFile(path_, "from outside"));
  char buf[32];
  size_t n = 0;
  ASSERT_TRUE(f.ReadAt(0, buf, sizeof(buf), &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "from outside");
  EXPECT_TRUE(plat::RemoveFile(path_));
}

TEST_F(SharedFileTest, LocksHighRangesAndExcludesOtherObjects) {
  plat::TSharedFile a, b;
  ASSERT_TRUE(a.Open(path_, nullptr));
  ASSERT_TRUE(b.Open(path_, nullptr));
  const int64_t base = int64_t(1) << 62;
  const int64_t far = base + int64_t(3000000) * 807;  // beyond 32 bits of length too
  // a holds [far, far + 807). b is refused far + 806, the last byte inside, but gets the 807 bytes
  // right after and right before, so the edges are exact.
  ASSERT_TRUE(a.LockRange(far, 807, false));
  EXPECT_FALSE(b.LockRange(far + 806, 1, false));
  EXPECT_TRUE(b.LockRange(far + 807, 807, false));
  EXPECT_TRUE(b.LockRange(far - 807, 807, false));
  // A range wider than 4 GiB, clear of the ones above.
  const int64_t wide = base + (int64_t(1) << 40), wideLen = int64_t(5) << 30;
  EXPECT_TRUE(b.LockRange(wide, wideLen, false));
  EXPECT_FALSE(a.LockRange(wide + wideLen - 1, 1, false));
  EXPECT_TRUE(a.LockRange(wide + wideLen, 1, false));
  EXPECT_TRUE(b.UnlockRange(wide, wideLen));
  EXPECT_TRUE(a.LockRange(wide + wideLen - 1, 1, false));

  ASSERT_TRUE(a.UnlockRange(far, 807));
  EXPECT_TRUE(b.LockRange(far, 807, false));
  // After the close, a can take [far, far + 807), which b held.
  b.Close();  // closing drops what it held
  EXPECT_TRUE(a.LockRange(far, 807, false));
  // A negative start is refused.
  EXPECT_FALSE(a.LockRange(-5, 1, false));
}

TEST_F(SharedFileTest, WaitingLockReturnsOnceTheHolderLetsGo) {
  plat::TSharedFile a, b;
  ASSERT_TRUE(a.Open(path_, nullptr));
  ASSERT_TRUE(b.Open(path_, nullptr));
  const int64_t at = (int64_t(1) << 62) + 40;
  ASSERT_TRUE(a.LockRange(at, 40, false));
  std::atomic<bool> released{false};
  // The thread sleeps 200 ms and sets released before it unlocks. So if b's waiting lock returns,
  // released must already be true.
  std::thread releaser([&] {
    plat::SleepMs(200);
    released = true;
    a.UnlockRange(at, 40);
  });
  const uint64_t start = plat::TickCount64();
  const bool got = b.LockRange(at, 40, true);
  const uint64_t waited = plat::TickCount64() - start;
  const bool wasReleased = released;
  releaser.join();
  EXPECT_TRUE(got);
  EXPECT_TRUE(wasReleased);
  // The time waited is checked against the 200 ms sleep, with a lower bound of 150 ms.
  EXPECT_GE(waited, 150u);
  // b now holds the range, so a's try that does not wait fails.
  EXPECT_FALSE(a.LockRange(at, 40, false));
}

}  // namespace
