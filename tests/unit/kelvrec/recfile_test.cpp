#include "setup/kelvrec/recfile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "kelvrec_fixture.h"
#include "lock_helper.h"
#include "platform/clock.h"
#include "platform/reclock.h"
#include "setup/kelvrec/fileerror.h"

namespace {

class RecFileTest : public GameDirTest {
 protected:
  std::string Path() const { return In("data.bin"); }
};

TEST_F(RecFileTest, CreateMakesAnEmptyFileAndCountIgnoresAPartialRecord) {
  {
    TRecFile f(Path(), 807);
    EXPECT_TRUE(plat::FileExists(Path()));
    EXPECT_EQ(f.Count(), 0);
  }
  struct {
    size_t size;
    int count;
  } cases[] = {{806, 0}, {807, 1}, {1614, 2}, {1700, 2}, {2420, 2}, {2421, 3}};
  for (const auto& c : cases) {
    Write(Path(), std::string(c.size, 'x'));
    TRecFile f(Path(), 807);
    EXPECT_EQ(f.Count(), c.count) << c.size;
  }
}

TEST_F(RecFileTest, ReadAndWriteAtRecordPositions) {
  Write(Path(), "AAAABBBBCC");  // two records of 4 and a partial third
  TRecFile f(Path(), 4);
  EXPECT_EQ(f.ReadRec(1), "BBBB");
  EXPECT_EQ(f.ReadRec(2), std::string("CC\0\0", 4));  // the rest zero-filled
  EXPECT_EQ(f.ReadRec(7), std::string(4, '\0'));      // past the end: zeros, no error

  f.WriteRec(0, "xy");         // padded to the record size
  f.WriteRec(1, "123456789");  // cut to the record size
  f.WriteRec(4, "DDDD");       // grows the file
  EXPECT_EQ(Read(Path()), std::string("xy\0\0"
                                      "1234"
                                      "CC\0\0"
                                      "\0\0\0\0"
                                      "DDDD",
                                      20));
  EXPECT_EQ(f.Count(), 5);
}

TEST_F(RecFileTest, IoFailuresRaiseErrorsWithTheirTexts) {
  const std::string missing = In("no-such-folder") + plat::kPathSep + "x.bin";
  try {
    TRecFile f(missing, 4);
    ADD_FAILURE() << "opened a file in a missing folder";
  } catch (const EFileError& e) {
    const std::string msg = e.what();
    EXPECT_NE(msg.find(" opening '" + missing + "'"), std::string::npos) << msg;
    EXPECT_NE(msg.substr(0, msg.find(' ')), "0") << msg;  // the system's error code
  }
  TRecFile f(Path(), 4);
  try {
    f.ReadRec(-1);
    ADD_FAILURE() << "read at a negative position";
  } catch (const EFileError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("read error ", 0), 0u) << e.what();
    EXPECT_NE(std::string(e.what()).find(" on " + Path()), std::string::npos) << e.what();
  }
  try {
    f.WriteRec(-1, "abcd");
    ADD_FAILURE() << "wrote at a negative position";
  } catch (const EFileError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("write error ", 0), 0u) << e.what();
  }
}

TEST_F(RecFileTest, LockingTwiceFromOneObjectFailsAndHoldsOnce) {
  TRecFile a(Path(), 807);
  TRecFile b(Path(), 807);
  EXPECT_TRUE(a.LockRec(3, 0));
  EXPECT_TRUE(a.IsLocked(3));
  EXPECT_FALSE(a.LockRec(3, 5));  // at once, not after the time-out
  EXPECT_TRUE(a.IsLocked(3));
  EXPECT_FALSE(b.LockRec(3, 0));
  EXPECT_FALSE(b.IsLocked(3));
  a.UnlockRec(3);  // one unlock frees it: it was held once
  EXPECT_FALSE(a.IsLocked(3));
  EXPECT_TRUE(b.LockRec(3, 0));
  b.UnlockRec(99);  // not held: nothing happens
  EXPECT_TRUE(b.IsLocked(3));
}

TEST_F(RecFileTest, TwoObjectsExcludeEachOtherPerRecord) {
  auto a = std::make_unique<TRecFile>(Path(), 28);
  TRecFile b(Path(), 28);
  ASSERT_TRUE(a->LockRec(0, 0));
  ASSERT_TRUE(a->LockRec(2, 0));
  EXPECT_FALSE(b.LockRec(0, 0));
  EXPECT_TRUE(b.LockRec(1, 0));  // neighbours are independent
  EXPECT_FALSE(b.LockRec(2, 0));
  a->UnlockRec(0);
  EXPECT_TRUE(b.LockRec(0, 0));
  EXPECT_TRUE(a->IsLocked(2));
  a.reset();  // destroying releases every lock still held
  EXPECT_TRUE(b.LockRec(2, 0));
}

// The lock covers recSize bytes at 2^62 + n x recSize and nothing else: the
// records' own bytes stay free for plain reads and writes.
TEST_F(RecFileTest, LockRangesLieBeyondTheData) {
  TRecFile f(Path(), 807);
  ASSERT_TRUE(f.LockRec(5, 0));
  plat::TSharedFile probe;
  ASSERT_TRUE(probe.Open(Path(), nullptr));
  const int64_t base = int64_t(1) << 62;
  EXPECT_FALSE(probe.LockRange(base + 5 * 807, 1, false));
  EXPECT_FALSE(probe.LockRange(base + 6 * 807 - 1, 1, false));
  EXPECT_TRUE(probe.LockRange(base + 6 * 807, 807, false));
  EXPECT_TRUE(probe.LockRange(base + 4 * 807, 807, false));
  EXPECT_TRUE(probe.LockRange(0, 10 * 807, false));
  // Windows locks bar other handles' reads and writes: the probe lets go of
  // the data before another object writes it under f's record lock.
  EXPECT_TRUE(probe.UnlockRange(0, 10 * 807));

  TRecFile other(Path(), 807);
  other.WriteRec(5, "data");
  EXPECT_EQ(other.ReadRec(5).substr(0, 4), "data");
}

TEST_F(RecFileTest, LockRecWaitsForARelease) {
  TRecFile a(Path(), 40);
  TRecFile b(Path(), 40);
  ASSERT_TRUE(a.LockRec(0, 0));
  const uint64_t start = plat::TickCount64();
  std::thread releaser([&] {
    plat::SleepMs(200);
    a.UnlockRec(0);
  });
  const bool got = b.LockRec(0, 5);
  const uint64_t waited = plat::TickCount64() - start;
  releaser.join();
  EXPECT_TRUE(got);
  EXPECT_GE(waited, 150u);
  EXPECT_LT(waited, 4000u);
}

TEST_F(RecFileTest, LockRecGivesUpAfterItsTimeOut) {
  TRecFile a(Path(), 40);
  TRecFile b(Path(), 40);
  ASSERT_TRUE(a.LockRec(0, 0));
  uint64_t start = plat::TickCount64();
  EXPECT_FALSE(b.LockRec(0, 0));  // one attempt
  EXPECT_LT(plat::TickCount64() - start, 500u);
  start = plat::TickCount64();
  EXPECT_FALSE(b.LockRec(0, 1));
  const uint64_t waited = plat::TickCount64() - start;
  EXPECT_GE(waited, 900u);
  EXPECT_LT(waited, 3000u);
  EXPECT_FALSE(b.IsLocked(0));
}

TEST_F(RecFileTest, LocksExcludeAnotherProcess) {
  TRecFile f(Path(), 807);
  ASSERT_TRUE(f.LockRec(1, 0));
  EXPECT_EQ(RunHelper({"try", Path(), "807", "1"}), "busy");
  EXPECT_EQ(RunHelper({"try", Path(), "807", "2"}), "got");
  f.UnlockRec(1);
  EXPECT_EQ(RunHelper({"try", Path(), "807", "1"}), "got");

  plat::TChildProcess holder;
  ASSERT_TRUE(StartHelper(&holder, {"hold", Path(), "807", "4", "60000"}));
  ASSERT_EQ(ReadAnswer(&holder, 4), "held");
  EXPECT_FALSE(f.LockRec(4, 0));
  EXPECT_TRUE(f.LockRec(3, 0));
  holder.Terminate(1);  // a program that dies loses its locks
  int code = 0;
  ASSERT_TRUE(holder.Wait(10000, &code));
  EXPECT_TRUE(f.LockRec(4, 2));
}

}  // namespace
