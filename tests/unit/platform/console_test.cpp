#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "run_helper.h"

namespace {

// Installs the handler once for the whole program: it changes the process's
// signal state for good, as it does in the server.
std::atomic<int>& CloseCalls() {
  static std::atomic<int> calls{0};
  return calls;
}

void InstallOnce() {
  static bool done = [] {
    plat::IgnoreBrokenPipe();
    plat::InstallServerControlHandler([] { ++CloseCalls(); });
    return true;
  }();
  (void)done;
}

bool WaitForCalls(int n, int ms) {
  const uint64_t end = plat::TickCount64() + static_cast<uint64_t>(ms);
  while (CloseCalls() < n && plat::TickCount64() < end) plat::SleepMs(5);
  return CloseCalls() >= n;
}

TEST(ServerControlHandler, TermAndHupCallOnCloseIntIsIgnored) {
  // Windows sends its close events only to a process with a console.
  if (!OnPosix()) GTEST_SKIP() << "sends POSIX signals";
  InstallOnce();
  int before = CloseCalls();
  // $PPID of the shell is this test program.
  ASSERT_EQ(RunShell("kill -TERM $PPID").exitCode, 0);
  EXPECT_TRUE(WaitForCalls(before + 1, 3000));
  ASSERT_EQ(RunShell("kill -HUP $PPID").exitCode, 0);
  EXPECT_TRUE(WaitForCalls(before + 2, 3000));
  ASSERT_EQ(RunShell("kill -INT $PPID").exitCode, 0);
  plat::SleepMs(100);
  // Still alive, and Ctrl+C is not a close request.
  EXPECT_EQ(CloseCalls(), before + 2);
  ASSERT_EQ(RunShell("kill -PIPE $PPID").exitCode, 0);
  plat::SleepMs(50);
  EXPECT_EQ(CloseCalls(), before + 2);
}

TEST(ServerControlHandler, StartedProgramsDoNotInheritTheSignalState) {
  if (!OnPosix()) GTEST_SKIP() << "reads POSIX signal masks";
  InstallOnce();
  TRunResult r = RunToEnd("grep", {"-E", "^Sig(Ign|Blk):", "/proc/self/status"});
  ASSERT_TRUE(r.started) << r.error;
  unsigned long long blocked = ~0ULL, ignored = ~0ULL;
  ASSERT_EQ(std::sscanf(r.output.c_str(), "SigBlk:\t%llx\nSigIgn:\t%llx", &blocked, &ignored), 2)
      << r.output;
  EXPECT_EQ(blocked, 0u) << r.output;
  // Signals 32 and 33 are the C library's own (thread cancel and set-id);
  // its spawn leaves them ignored and the new program's C library takes them
  // over when it needs them. Every signal the server itself handles or
  // ignores (SIGPIPE above all) is back at its default.
  const unsigned long long libcOwn = (1ULL << 31) | (1ULL << 32);
  EXPECT_EQ(ignored & ~libcOwn, 0u) << r.output;
}

TEST(Clock, TickIsMonotonicAndSleepWaits) {
  uint64_t a = plat::TickCount64();
  plat::SleepMs(30);
  uint64_t b = plat::TickCount64();
  EXPECT_GE(b - a, 30u);
  EXPECT_LT(b - a, 1000u);
  plat::TLocalTime t = plat::LocalNow();
  EXPECT_GE(t.year, 2020);
  EXPECT_TRUE(t.month >= 1 && t.month <= 12);
  EXPECT_TRUE(t.day >= 1 && t.day <= 31);
  EXPECT_TRUE(t.hour >= 0 && t.hour <= 23);
  EXPECT_TRUE(t.minute >= 0 && t.minute <= 59);
  EXPECT_TRUE(t.second >= 0 && t.second <= 60);
}

}  // namespace
