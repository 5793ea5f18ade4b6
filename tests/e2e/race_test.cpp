// Restarts and resets while consoles poll and callers come and go: the server
// keeps answering, and (built with ThreadSanitizer) reports no race.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "e2e/door.h"
#include "e2e/harness.h"
#include "platform/clock.h"

using namespace e2e;

namespace {

void AdminCommandIfUp(TServerDir& srv, const std::string& command) {
  bool reached = false;
  AdminCommand(srv, command, &reached);
}

}  // namespace

TEST(Races, RestartAndResetRaceConsolesAndCallers) {
  TServerDir srv;
  ASSERT_TRUE(StartWithDoor(srv, 2000));
  std::atomic<bool> stop{false};
  std::atomic<int> polls{0}, calls{0};
  // A console polling what the status screen shows.
  std::thread console([&] {
    while (!stop) {
      for (const char* command : {"who", "games", "settings"}) {
        // The admin port closes for a moment during a restart: a failed
        // poll is simply tried again.
        AdminCommandIfUp(srv, command);
        polls++;
      }
    }
  });
  // Callers that log in, go into game A and leave.
  std::thread callers([&] {
    for (int i = 0; !stop; i++) {
      TTelnetClient c;
      if (!c.Connect(srv.TelnetPort()) || !ReachNamePrompt(c)) {
        plat::SleepMs(50);
        continue;
      }
      if (MakeAccount(c, "Racer" + std::to_string(i), "secret1")) {
        c.Send("A");
        plat::SleepMs(100);
        calls++;
      }
    }
  });
  for (int round = 0; round < 3; round++) {
    plat::SleepMs(700);
    AdminCommandIfUp(srv, "reset a");
    plat::SleepMs(300);
    AdminCommandIfUp(srv, "restart");
    plat::SleepMs(700);
  }
  stop = true;
  console.join();
  callers.join();
  EXPECT_NE(srv.Log().find("restarting"), std::string::npos) << srv.Log();
  EXPECT_GT(polls.load(), 0);
  EXPECT_GT(calls.load(), 0);
  // Still serving afterwards.
  ASSERT_TRUE(srv.Running());
  TTelnetClient last;
  const uint64_t deadline = plat::TickCount64() + 8000;
  bool reached = false;
  while (!reached && plat::TickCount64() < deadline) {
    reached = last.Connect(srv.TelnetPort()) && ReachNamePrompt(last);
    if (!reached) plat::SleepMs(100);
  }
  EXPECT_TRUE(reached) << srv.Log();
}
