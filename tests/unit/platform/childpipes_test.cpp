// A started program's pipes at their ends: the end of its output wakes a
// wait at once, and bytes handed to its input before the input is closed
// all reach it, however full the pipe was.
#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "platform/net.h"
#include "platform/process.h"
#include "run_helper.h"

namespace {

TEST(ChildPipes, AnOutputThatEndsWakesTheWaitAtOnce) {
  plat::TChildProcess child;
  std::string error;
  ASSERT_TRUE(StartHelper(&child, {"cat"}, &error)) << error;
  ASSERT_TRUE(child.WriteInput("y", 1));
  char buf[8];
  ASSERT_EQ(child.ReadOutput(buf, sizeof buf, 5000), 1);
  child.CloseInput();
  // The output's end is there before the wait begins. (Wine reports a
  // program's end a moment before it closes the program's pipe ends.)
  ASSERT_TRUE(child.Wait(5000, nullptr));
  plat::SleepMs(300);
  const uint64_t start = plat::TickCount64();
  EXPECT_EQ(plat::WaitForDoor(plat::kInvalidSocket, child, plat::kDoorOutput, 10000),
            plat::kDoorOutput);
  EXPECT_LT(plat::TickCount64() - start, 2000u);
  EXPECT_EQ(child.ReadOutput(buf, sizeof buf, 0), 0);
}

TEST(ChildPipes, BytesTakenBeforeCloseInputAllArrive) {
  plat::TChildProcess child;
  std::string error;
  // It starts reading only after we have filled its input and closed it.
  ASSERT_TRUE(StartHelper(&child, {"late-cat", "500"}, &error)) << error;
  std::string sent;
  for (int round = 0; round < 10000; ++round) {
    std::string chunk(1000, '\0');
    for (size_t i = 0; i < chunk.size(); ++i)
      chunk[i] = static_cast<char>((sent.size() + i) * 31 % 251);
    const int n = child.WriteInputSome(chunk.data(), chunk.size());
    ASSERT_GE(n, 0);
    if (n == 0) break;
    sent.append(chunk, 0, static_cast<size_t>(n));
  }
  ASSERT_FALSE(sent.empty());
  child.CloseInput();

  std::string got;
  char buf[4096];
  const uint64_t end = plat::TickCount64() + 20000;
  while (plat::TickCount64() < end) {
    const int n = child.ReadOutput(buf, sizeof buf, 1000);
    if (n == 0) break;
    if (n > 0) got.append(buf, static_cast<size_t>(n));
  }
  EXPECT_EQ(got.size(), sent.size());
  EXPECT_TRUE(got == sent) << "bytes lost or changed";
  int code = -1;
  EXPECT_TRUE(child.Wait(5000, &code));  // it saw the end of its input
  EXPECT_EQ(code, 0);
}

}  // namespace
