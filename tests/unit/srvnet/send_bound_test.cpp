// Every send to a caller ends: a peer that takes nothing for the stall bound
// is given up, one that reads slowly is served; and a terminal's deadline
// ends its waits and sends whatever the caller does.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "loopback.h"
#include "server/srvnet/terminal.h"

namespace {

// Far more than the kernel buffers of both ends hold on loopback.
const std::string& Flood() {
  static const std::string bytes(32 * 1024 * 1024, 'f');
  return bytes;
}

TEST(SendBound, StallMsFromText) {
  const struct {
    const char* text;
    int ms;
  } cases[] = {{nullptr, 60000}, {"", 60000},    {"250", 250}, {"0", 60000},
               {"-5", 60000},    {"12x", 60000}, {"1", 1}};
  for (const auto& c : cases)
    EXPECT_EQ(SendStallMsFromText(c.text), c.ms) << (c.text ? c.text : "null");
}

TEST(SendBound, PeerThatNeverReadsFailsTheSend) {
  TLoopback pair;
  EXPECT_FALSE(SendAll(pair.server, Flood(), 200));
}

TEST(SendBound, SlowReaderIsServedInFull) {
  TLoopback pair;
  const std::string payload(4 * 1024 * 1024, 's');
  std::atomic<size_t> got{0};
  std::thread reader([&] {
    char buf[16384];
    // Pauses far shorter than the bound between small reads.
    for (int i = 0; i < 100000 && got < payload.size(); ++i) {
      if (plat::WaitReadable(pair.client, 2000) <= 0) break;
      int n = plat::SockRecv(pair.client, buf, sizeof buf);
      if (n < 1) break;
      got += static_cast<size_t>(n);
      if (i % 64 == 0) plat::SleepMs(5);
    }
  });
  EXPECT_TRUE(SendAll(pair.server, payload, 1000));
  reader.join();
  EXPECT_EQ(got.load(), payload.size());
}

TEST(SendBound, TerminalClosesOnACallerWhoStopsReading) {
  TLoopback pair;
  TTerm term(pair.Release(), true, pair.peer);
  term.Waits().SendStallMs = 200;
  term.Send(Flood());
  EXPECT_TRUE(term.Closed());
  // Later output and reads do nothing.
  term.SendLine("more");
  EXPECT_EQ(term.GetKey(50), 0);
}

TEST(TermDeadline, EndsEveryWaitAndClosesTheTerminal) {
  TLoopback pair;
  TTerm term(pair.Release(), true, pair.peer);
  EXPECT_FALSE(term.DeadlinePassed());
  term.SetDeadline(plat::TickCount64() + 300);
  // A wait without limit ends at the deadline.
  EXPECT_EQ(term.GetKey(-1), 0);
  EXPECT_TRUE(term.Closed());
  EXPECT_TRUE(term.DeadlinePassed());
  EXPECT_TRUE(pair.SeesEndOfStream());
}

TEST(TermDeadline, ADrippingCallerCannotOutlastIt) {
  TLoopback pair;
  TTerm term(pair.Release(), true, pair.peer);
  std::atomic<bool> stop{false};
  // One key every 50 ms: each key comes well within the per-key time-out.
  std::thread dripper([&] {
    for (int i = 0; i < 400 && !stop; ++i) {
      if (plat::SockSend(pair.client, "a", 1) < 1) break;
      plat::SleepMs(50);
    }
  });
  term.SetDeadline(plat::TickCount64() + 500);
  std::string line = term.ReadText(1000, false, 5000);
  stop = true;
  dripper.join();
  EXPECT_TRUE(term.Closed());
  EXPECT_TRUE(term.DeadlinePassed());
  EXPECT_LT(line.size(), 1000u);
}

TEST(TermDeadline, ZeroMeansNone) {
  TLoopback pair;
  TTerm term(pair.Release(), true, pair.peer);
  term.SetDeadline(0);
  EXPECT_EQ(term.GetKey(100), 0);
  EXPECT_FALSE(term.Closed());
  pair.Write("k");
  EXPECT_EQ(term.GetKey(2000), 'k');
}

}  // namespace
