// The door relay's platform operations: one wait on a socket and a started
// program's pipes, writes to a program's input that never block, the list of
// a process's own handles, and a program started in our own group.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/net.h"
#include "platform/process.h"
#include "platform/wakeevent.h"
#include "run_helper.h"

namespace {

// Both ends of one loopback connection.
struct TSocketPair {
  TSocketPair() {
    plat::NetStartup();
    plat::TSocketHandle listener = plat::TcpListen("127.0.0.1", 0, 1);
    near = plat::TcpConnect("127.0.0.1", plat::SockLocalPort(listener));
    std::string peer;
    far = plat::TcpAccept(listener, 2000, &peer);
    plat::SockClose(listener);
  }
  ~TSocketPair() {
    plat::SockClose(near);
    plat::SockClose(far);
  }
  plat::TSocketHandle near = plat::kInvalidSocket, far = plat::kInvalidSocket;
};

using plat::kDoorInput;
using plat::kDoorOutput;
using plat::kDoorSocketIn;
using plat::kDoorSocketOut;

TEST(WaitForDoor, WakesForWhicheverSideHasBytesAndOnlyForWhatIsWanted) {
  TSocketPair sp;
  ASSERT_NE(sp.far, plat::kInvalidSocket);
  plat::TChildProcess child;
  std::string error;
  ASSERT_TRUE(StartHelper(&child, {"cat"}, &error)) << error;

  // Nothing to read anywhere: the whole time-out passes.
  uint64_t start = plat::TickCount64();
  EXPECT_EQ(plat::WaitForDoor(sp.far, child, kDoorSocketIn | kDoorOutput, 60), 0);
  EXPECT_GE(plat::TickCount64() - start, 50u);

  // The program's output wakes the wait long before its time-out.
  ASSERT_TRUE(child.WriteInput("x", 1));
  start = plat::TickCount64();
  EXPECT_EQ(plat::WaitForDoor(sp.far, child, kDoorSocketIn | kDoorOutput, 5000), kDoorOutput);
  EXPECT_LT(plat::TickCount64() - start, 2000u);
  char buf[8];
  ASSERT_EQ(child.ReadOutput(buf, sizeof buf, 0), 1);

  // The caller's bytes wake it the same way; output not asked for is not
  // reported even when it is there.
  ASSERT_TRUE(child.WriteInput("y", 1));
  ASSERT_EQ(plat::WaitForDoor(sp.far, child, kDoorOutput, 5000), kDoorOutput);
  EXPECT_EQ(plat::WaitForDoor(sp.far, child, kDoorSocketIn, 30), 0);
  ASSERT_EQ(plat::SockSend(sp.near, "k", 1), 1);
  EXPECT_EQ(plat::WaitForDoor(sp.far, child, kDoorSocketIn, 5000), kDoorSocketIn);
  EXPECT_EQ(plat::WaitForDoor(sp.far, child, kDoorSocketIn | kDoorOutput, 5000),
            kDoorSocketIn | kDoorOutput);

  // A socket with room and a pipe with room are ready for writing at once.
  EXPECT_EQ(plat::WaitForDoor(sp.far, child, kDoorSocketOut | kDoorInput, 0),
            kDoorSocketOut | kDoorInput);

  // A closed input is left out of the wait; an output that ended is ready
  // (the read then sees its end).
  child.CloseInput();
  EXPECT_EQ(plat::WaitForDoor(plat::kInvalidSocket, child, kDoorInput, 30), 0);
  ASSERT_EQ(child.ReadOutput(buf, sizeof buf, 2000), 1);
  EXPECT_EQ(plat::WaitForDoor(plat::kInvalidSocket, child, kDoorOutput, 5000), kDoorOutput);
  EXPECT_EQ(child.ReadOutput(buf, sizeof buf, 0), 0);

  // A peer that hangs up makes the socket ready to read.
  plat::SockClose(sp.near);
  sp.near = plat::kInvalidSocket;
  EXPECT_EQ(plat::WaitForDoor(sp.far, child, kDoorSocketIn, 5000), kDoorSocketIn);
}

// A relay sleeps without a time-out: the program's end and another thread's
// wake event must end that wait by themselves.
TEST(WaitForDoor, TheProgramsEndAndAWakeEventEndAWaitWithoutLimit) {
  plat::TChildProcess child;
  std::string error;
  ASSERT_TRUE(StartHelper(&child, {"cat"}, &error)) << error;
  plat::TWakeEvent wake;
  ASSERT_TRUE(wake.Valid());

  EXPECT_EQ(plat::WaitForDoor(plat::kInvalidSocket, child, plat::kDoorExited, 30, &wake), 0);
  std::thread kicker([&wake] {
    plat::SleepMs(50);
    wake.Set();
  });
  EXPECT_EQ(plat::WaitForDoor(plat::kInvalidSocket, child, plat::kDoorExited, -1, &wake),
            plat::kDoorWake);
  kicker.join();
  EXPECT_TRUE(wake.IsSet());  // until its owner resets it
  wake.Reset();
  EXPECT_FALSE(wake.IsSet());
  EXPECT_TRUE(child.Running());

  // cat ends at the end of its input; the end alone wakes the wait.
  child.CloseInput();
  EXPECT_EQ(plat::WaitForDoor(plat::kInvalidSocket, child, plat::kDoorExited, -1, &wake),
            plat::kDoorExited);
  EXPECT_FALSE(child.Running());
  int code = -1;
  ASSERT_TRUE(child.Wait(0, &code));
  EXPECT_EQ(code, 0);
}

TEST(SockSendRoom, AWritableSocketTakesAtLeastWhatItTells) {
  TSocketPair sp;
  ASSERT_NE(sp.far, plat::kInvalidSocket);
  const size_t room = plat::SockSendRoom(sp.far);
  EXPECT_GE(room, 512u);
  const std::string bytes(room, 'r');
  // Nobody reads the other end: a send of the room told must still return.
  EXPECT_EQ(plat::SockSend(sp.far, bytes.data(), bytes.size()), static_cast<int>(room));
  EXPECT_EQ(plat::SockSendRoom(plat::kInvalidSocket), 0u);
}

TEST(WriteInputSome, TakesWhatFitsAndNeverBlocks) {
  plat::TChildProcess child;
  std::string error;
  // The program never reads its input.
  ASSERT_TRUE(StartHelper(&child, {"sleep", "10000"}, &error)) << error;
  const std::string chunk(4096, 'k');
  size_t taken = 0;
  const uint64_t start = plat::TickCount64();
  for (;;) {
    int n = child.WriteInputSome(chunk.data(), chunk.size());
    ASSERT_GE(n, 0);
    if (n == 0) break;
    taken += static_cast<size_t>(n);
    ASSERT_LT(taken, 64u << 20) << "the pipe never filled";
  }
  EXPECT_LT(plat::TickCount64() - start, 2000u);
  EXPECT_GE(taken, chunk.size());
  // Full: not ready for writing.
  EXPECT_EQ(plat::WaitForDoor(plat::kInvalidSocket, child, kDoorInput, 50), 0);

  // A program that has ended turns a write into -1, not a signal.
  child.Terminate(1);
  EXPECT_EQ(child.WriteInputSome("z", 1), -1);
  child.CloseInput();
  EXPECT_EQ(child.WriteInputSome("z", 1), -1);
}

TEST(WriteInputSome, MovesEveryByteInOrderThroughABusyPipe) {
  plat::TChildProcess child;
  std::string error;
  ASSERT_TRUE(StartHelper(&child, {"cat"}, &error)) << error;
  std::string sent;
  for (int i = 0; i < 300000; ++i) sent.push_back(static_cast<char>((i * 7 + i / 300) % 256));
  std::string got;
  size_t pos = 0;
  char buf[4096];
  const uint64_t end = plat::TickCount64() + 20000;
  while (got.size() < sent.size() && plat::TickCount64() < end) {
    int want = kDoorOutput | (pos < sent.size() ? kDoorInput : 0);
    int ready = plat::WaitForDoor(plat::kInvalidSocket, child, want, 100);
    if (ready & kDoorInput) {
      int n = child.WriteInputSome(sent.data() + pos, sent.size() - pos);
      ASSERT_GE(n, 0);
      pos += static_cast<size_t>(n);
      if (pos == sent.size()) child.CloseInput();
    }
    if (ready & kDoorOutput) {
      int n = child.ReadOutput(buf, sizeof buf, 0);
      if (n > 0) got.append(buf, static_cast<size_t>(n));
    }
  }
  EXPECT_EQ(got.size(), sent.size());
  EXPECT_TRUE(got == sent) << "bytes changed or out of order";
}

TEST(WriteInputSome, LeavesWriteInputWaitingForRoomAsBefore) {
  plat::TChildProcess child;
  std::string error;
  ASSERT_TRUE(StartHelper(&child, {"cat"}, &error)) << error;
  ASSERT_EQ(child.WriteInputSome("", 0), 0);  // the input is non-blocking from here on
  const std::string big(400000, 'b');
  std::string got;
  std::thread reader([&] {
    char buf[4096];
    const uint64_t end = plat::TickCount64() + 20000;
    while (got.size() < big.size() && plat::TickCount64() < end) {
      int n = child.ReadOutput(buf, sizeof buf, 100);
      if (n == 0) break;
      if (n > 0) got.append(buf, static_cast<size_t>(n));
    }
  });
  EXPECT_TRUE(child.WriteInput(big.data(), big.size()));
  reader.join();
  EXPECT_EQ(got.size(), big.size());
}

TEST(ListOwnHandles, ShowsHandlesAsTheyOpenAndClose) {
  auto has = [](plat::TSocketHandle h) {
    const std::string prefix = std::to_string(static_cast<long long>(h)) + " ";
    for (const std::string& entry : plat::ListOwnHandles())
      if (entry.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
  };
  TSocketPair sp;
  ASSERT_NE(sp.far, plat::kInvalidSocket);
  EXPECT_TRUE(has(sp.near));
  EXPECT_TRUE(has(sp.far));
  plat::SockClose(sp.far);
  EXPECT_FALSE(has(sp.far));
  sp.far = plat::kInvalidSocket;
}

TEST(ChildProcess, ProgramInOurOwnGroupIsStillTerminated) {
  plat::TChildProcess child;
  child.OwnGroup = false;
  std::string error;
  ASSERT_TRUE(StartHelper(&child, {"sleep", "10000"}, &error)) << error;
  EXPECT_TRUE(child.Running());
  child.Terminate(2);
  EXPECT_FALSE(child.Running());
  EXPECT_EQ(child.ExitCode(), 2);
}

}  // namespace
