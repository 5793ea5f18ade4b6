#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "common/thread.h"
#include "platform/clock.h"

namespace {

TEST(Event, ManualResetSemantics) {
  TEvent e;
  EXPECT_FALSE(e.IsSet());
  uint64_t t0 = plat::TickCount64();
  EXPECT_FALSE(e.Wait(50));
  EXPECT_GE(plat::TickCount64() - t0, 45u);
  EXPECT_FALSE(e.Wait(0));
  e.Set();
  // Stays set for every waiter until reset.
  EXPECT_TRUE(e.Wait(0));
  EXPECT_TRUE(e.Wait(-1));
  EXPECT_TRUE(e.IsSet());
  e.Reset();
  EXPECT_FALSE(e.IsSet());
  EXPECT_FALSE(e.Wait(0));
}

TEST(Event, SetWakesAllWaiters) {
  TEvent e;
  std::atomic<int> woken{0};
  std::thread a([&] { woken += e.Wait(5000); });
  std::thread b([&] { woken += e.Wait(-1); });
  plat::SleepMs(30);
  uint64_t t0 = plat::TickCount64();
  e.Set();
  a.join();
  b.join();
  EXPECT_EQ(woken.load(), 2);
  EXPECT_LT(plat::TickCount64() - t0, 2000u);
}

class TLoopThread : public TThread {
 public:
  std::atomic<int> rounds{0};
  std::atomic<bool> finished{false};

 protected:
  void Execute() override {
    while (!Terminated()) {
      ++rounds;
      plat::SleepMs(2);
    }
    finished = true;
  }
};

TEST(Thread, RunsUntilTerminatedAndWaitForJoins) {
  TLoopThread t;
  t.Start();
  while (t.rounds < 3) plat::SleepMs(1);
  EXPECT_FALSE(t.finished);
  t.Terminate();
  EXPECT_TRUE(t.Terminated());
  t.WaitFor();
  EXPECT_TRUE(t.finished);
  t.WaitFor();  // a second wait returns at once
}

TEST(Thread, DestructorJoinsAThreadThatWasNeverWaitedFor) {
  auto* t = new TLoopThread;
  t->Start();
  t->Terminate();
  while (!t->finished) plat::SleepMs(1);
  // A joinable std::thread destroyed unjoined would end the process here.
  delete t;
}

class TThrowingThread : public TThread {
 public:
  explicit TThrowingThread(TEvent* done) : done_(done) {}

 protected:
  void Execute() override {
    done_->Set();
    throw std::runtime_error("boom");
  }

 private:
  TEvent* done_;
};

std::vector<std::string>& Reported() {
  static std::vector<std::string> reports;
  return reports;
}

TEST(Thread, ExceptionStopsAtTheThreadsTopAndIsReported) {
  Reported().clear();
  SetThreadErrorReporter([](const std::string& text) { Reported().push_back(text); });
  TEvent done;
  TThrowingThread t(&done);
  t.Start();
  t.WaitFor();  // the process would have been ended by std::terminate
  SetThreadErrorReporter(nullptr);
  EXPECT_TRUE(done.IsSet());
  EXPECT_EQ(Reported(), std::vector<std::string>{"a thread ended on an unexpected error: boom"});
}

class TSelfFreeingThread : public TThread {
 public:
  TSelfFreeingThread(TEvent* ran, TEvent* freed, bool fail)
      : TThread(true), ran_(ran), freed_(freed), fail_(fail) {}
  ~TSelfFreeingThread() override { freed_->Set(); }

 protected:
  void Execute() override {
    ran_->Set();
    if (fail_) throw 42;
  }

 private:
  TEvent* ran_;
  TEvent* freed_;
  bool fail_;
};

TEST(Thread, FreeOnTerminateDeletesItselfEvenAfterAThrow) {
  for (bool fail : {false, true}) {
    TEvent ran, freed;
    (new TSelfFreeingThread(&ran, &freed, fail))->Start();
    EXPECT_TRUE(ran.Wait(3000));
    EXPECT_TRUE(freed.Wait(3000)) << "fail=" << fail;
  }
}

TEST(Thread, ManySelfFreeingThreadsFinishingAtOnce) {
  // Threads that end before Start returns must not race with Start itself.
  for (int i = 0; i < 200; ++i) {
    TEvent r, f;
    (new TSelfFreeingThread(&r, &f, false))->Start();
    ASSERT_TRUE(f.Wait(3000));
  }
}

}  // namespace

namespace {

// Uses about `kib` KiB of its own stack, in frames the optimiser keeps.
int DeepStack(int kib) {
  volatile char frame[16 * 1024];
  frame[0] = static_cast<char>(kib);
  frame[sizeof frame - 1] = 1;
  if (kib <= 16) return frame[0] + frame[sizeof frame - 1];
  return DeepStack(kib - 16) + frame[sizeof frame - 1];
}

class TDeepThread : public TThread {
 public:
  explicit TDeepThread(size_t stack) { StackBytes = stack; }
  int result = 0;

 protected:
  void Execute() override { result = DeepStack(3 * 1024); }
};

}  // namespace

// A session thread asks for 4 MiB; 3 MiB of frames fit in it on every system
// (the default stack of a Windows thread is 1 MiB).
TEST(TThread, GetsTheStackItAsksFor) {
  TDeepThread t(4 * 1024 * 1024);
  t.Start();
  t.WaitFor();
  EXPECT_EQ(t.result, 16 + 1 + (3 * 1024 / 16 - 1));
}
