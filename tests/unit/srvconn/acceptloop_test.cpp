// The one accept loop: where it opens, what it refuses before a kind sees a
// connection, and that it stops and closes its port.
#include "server/srvconn/acceptloop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/net.h"
#include "server/srvutil/log.h"

namespace {

// Records every connection a kind is given, and closes it.
struct TTaken {
  std::mutex mu;
  std::vector<std::string> peers;
  std::atomic<bool> fail{false};

  TListenKind Kind(bool loopbackOnly = false) {
    TListenKind kind;
    kind.Name = "test";
    kind.LoopbackOnly = loopbackOnly;
    kind.Take = [this](TSocketHandle sock, const std::string& peer) {
      CloseSocket(sock);
      {
        std::lock_guard<std::mutex> lock(mu);
        peers.push_back(peer);
      }
      if (fail) throw std::runtime_error("no thread for it");
    };
    return kind;
  }
  // Waits until `n` connections were taken; the peers so far.
  std::vector<std::string> WaitFor(size_t n) {
    const uint64_t until = plat::TickCount64() + 3000;
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mu);
        if (peers.size() >= n || plat::TickCount64() > until) return peers;
      }
      plat::SleepMs(10);
    }
  }
};

bool Logged(const std::string& text) {
  int64_t next = 0;
  for (const std::string& line : LogSince(0, &next))
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// Connects from `local` (may be "") to `server`; true when a connection was
// made.
bool Reaches(const std::string& local, const std::string& server, int port) {
  TSocketHandle s = plat::TcpConnectFrom(local, server, port);
  const bool ok = IsValidSocket(s);
  CloseSocket(s);
  return ok;
}

TEST(AcceptLoop, BlankBindTakesIPv4AndIPv6CallersEachInItsOwnForm) {
  TTaken taken;
  std::unique_ptr<TAcceptLoop> loop = TAcceptLoop::Open("", 0, taken.Kind());
  ASSERT_TRUE(loop);
  const int port = loop->Port();
  EXPECT_TRUE(Logged("listening for test on port " + std::to_string(port)));
  ASSERT_TRUE(Reaches("", "127.0.0.1", port));
  ASSERT_TRUE(Reaches("127.0.0.2", "127.0.0.1", port));
  ASSERT_TRUE(Reaches("", "::1", port));
  std::vector<std::string> seen = taken.WaitFor(3);
  std::sort(seen.begin(), seen.end());  // one socket or two: any order
  EXPECT_EQ(seen, (std::vector<std::string>{"127.0.0.1", "127.0.0.2", "::1"}));
  // A kind that fails is logged and the loop goes on.
  taken.fail = true;
  ASSERT_TRUE(Reaches("", "127.0.0.1", port));
  taken.WaitFor(4);
  const uint64_t until = plat::TickCount64() + 3000;
  while (!Logged("unable to start a test connection: no thread for it") &&
         plat::TickCount64() < until)
    plat::SleepMs(10);
  EXPECT_TRUE(Logged("unable to start a test connection: no thread for it"));
  taken.fail = false;
  ASSERT_TRUE(Reaches("", "::1", port));
  EXPECT_EQ(taken.WaitFor(5).size(), 5u);
  // Stopped: the port is closed at once.
  loop->Stop();
  EXPECT_FALSE(Reaches("", "127.0.0.1", port));
  EXPECT_FALSE(Reaches("", "::1", port));
}

TEST(AcceptLoop, ABindListOpensEveryAddressOnOnePortAndABadOneOpensNothing) {
  TTaken taken;
  std::unique_ptr<TAcceptLoop> loop = TAcceptLoop::Open(" [::1] ,127.0.0.1", 0, taken.Kind());
  ASSERT_TRUE(loop);
  const int port = loop->Port();
  EXPECT_TRUE(Reaches("", "::1", port));
  EXPECT_TRUE(Reaches("", "127.0.0.1", port));
  EXPECT_FALSE(Reaches("127.0.0.2", "127.0.0.2", port));
  std::vector<std::string> seen = taken.WaitFor(2);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"127.0.0.1", "::1"}));
  loop.reset();

  for (const char* bad : {"127.0.0.l", "::1, 1.2.3", "localhost"}) {
    EXPECT_FALSE(TAcceptLoop::Open(bad, 0, taken.Kind())) << bad;
    EXPECT_TRUE(Logged(std::string("Bind=") + bad + " is not an IPv4 or IPv6 address")) << bad;
  }
  // A port in use on one of the addresses keeps the whole list shut.
  TSocketHandle holder = plat::TcpListen("127.0.0.1", 0, 1);
  ASSERT_TRUE(IsValidSocket(holder));
  const int held = plat::SockLocalPort(holder);
  EXPECT_FALSE(TAcceptLoop::Open("::1,127.0.0.1", held, taken.Kind()));
  EXPECT_FALSE(Reaches("", "::1", held));
  CloseSocket(holder);
}

TEST(AcceptLoop, ALoopbackKindListensOnLoopbackOnlyAndRefusesOtherPeers) {
  TTaken taken;
  // Bind is not the loopback kind's to choose.
  std::unique_ptr<TAcceptLoop> loop = TAcceptLoop::Open("0.0.0.0", 0, taken.Kind(true));
  ASSERT_TRUE(loop);
  const int port = loop->Port();
  EXPECT_TRUE(Reaches("", "127.0.0.1", port));
  EXPECT_TRUE(Reaches("", "::1", port));
  EXPECT_FALSE(Reaches("", "127.0.0.2", port));
  // Another local address reaching 127.0.0.1 is closed unseen; the next
  // loopback caller is the third the kind sees.
  EXPECT_TRUE(Reaches("127.0.0.2", "127.0.0.1", port));
  EXPECT_TRUE(Reaches("", "127.0.0.1", port));
  std::vector<std::string> seen = taken.WaitFor(4);
  std::sort(seen.begin(), seen.end());  // two sockets: either may be taken first
  EXPECT_EQ(seen, (std::vector<std::string>{"127.0.0.1", "127.0.0.1", "::1"}));
}

}  // namespace
