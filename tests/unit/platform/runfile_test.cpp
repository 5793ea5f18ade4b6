/*
 * Tests TRunFile, a lock on a run file that one holder at a time may take. Holders may be two
 * objects in this process or a helper child started with RunHelper or StartHelper. Each test gets
 * its own temp folder and path_. OtherProcessCanLock runs the helper's "lock PATH 0", which ends
 * with 0 only if it got the lock and with 3 if refused. The tests cover release, deleting the
 * file, release in the destructor and paths that cannot be a run file.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/runfile.h"
#include "run_helper.h"

namespace {

class RunFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = plat::MakeTempDir("kelvrun");
    ASSERT_FALSE(dir_.empty());
    path_ = dir_ + plat::kPathSep + "kelvsrv.run";
  }
  void TearDown() override { plat::RemoveTree(dir_); }
  // Another process's view: can it take the same lock right now?
  bool OtherProcessCanLock() { return RunHelper({"lock", path_, "0"}).exitCode == 0; }
  std::string dir_, path_;
};

TEST_F(RunFileTest, ExcludesSecondHolderUntilReleased) {
  plat::TRunFile first, second;
  ASSERT_TRUE(first.Acquire(path_));
  EXPECT_TRUE(first.Held());
  EXPECT_TRUE(plat::FileExists(path_));
  // Another object in the same process is refused too.
  EXPECT_FALSE(second.Acquire(path_));
  EXPECT_FALSE(second.Held());
  EXPECT_FALSE(OtherProcessCanLock());

  first.Release();
  EXPECT_FALSE(first.Held());
  EXPECT_TRUE(plat::FileExists(path_));  // Release keeps the file
  ASSERT_TRUE(second.Acquire(path_));
  // The lock belongs to the object, not the process: once second holds it, first is refused.
  EXPECT_FALSE(first.Acquire(path_));
  second.Release();
  EXPECT_TRUE(OtherProcessCanLock());
}

TEST_F(RunFileTest, HeldByAnotherProcessIsRefused) {
  plat::TChildProcess holder;
  std::string error;
  ASSERT_TRUE(StartHelper(&holder, {"lock", path_, "30000"}, &error)) << error;
  char buf[8];
  // Reading the child's "held" waits until it really holds the lock, so the refusal that follows
  // is not a race with its start.
  ASSERT_EQ(holder.ReadOutput(buf, 4, 5000), 4);
  ASSERT_EQ(std::string(buf, 4), "held");
  plat::TRunFile rf;
  EXPECT_FALSE(rf.Acquire(path_));
  holder.Terminate(1);
  // The killed holder's own child may take a moment longer to let go.
  bool acquired = false;
  // Up to 300 tries, 10 ms apart, about three seconds in all.
  for (int i = 0; i < 300 && !acquired; ++i) {
    acquired = rf.Acquire(path_);
    if (!acquired) plat::SleepMs(10);
  }
  EXPECT_TRUE(acquired);
}

TEST_F(RunFileTest, ReleaseAndDeleteRemovesFileAndFreesName) {
  plat::TRunFile a, b;
  ASSERT_TRUE(a.Acquire(path_));
  a.ReleaseAndDelete();
  EXPECT_FALSE(a.Held());
  EXPECT_FALSE(plat::FileExists(path_));
  ASSERT_TRUE(b.Acquire(path_));
  a.ReleaseAndDelete();  // not held: must not delete b's file
  EXPECT_TRUE(plat::FileExists(path_));
  EXPECT_FALSE(a.Acquire(path_));
}

TEST_F(RunFileTest, DestructorReleases) {
  {
    plat::TRunFile a;
    ASSERT_TRUE(a.Acquire(path_));
  }
  plat::TRunFile b;
  EXPECT_TRUE(b.Acquire(path_));
}

TEST_F(RunFileTest, FolderMissingFails) {
  plat::TRunFile a;
  // Acquire does not create the missing folder; it fails and nothing is held.
  EXPECT_FALSE(a.Acquire(dir_ + "/missing/kelvsrv.run"));
  EXPECT_FALSE(a.Held());
  EXPECT_FALSE(a.Acquire(dir_));  // a folder cannot be the run file
}

}  // namespace
