// The bounded send and the connect from a chosen local address.
#include <gtest/gtest.h>

#include <string>

#include "platform/net.h"
#include "platform/realpath.h"

namespace {

using plat::kInvalidSocket;
using plat::TSocketHandle;

struct TPair {
  TSocketHandle listener = kInvalidSocket, client = kInvalidSocket, server = kInvalidSocket;
  std::string peer;
  explicit TPair(const std::string& from = "") {
    listener = plat::TcpListen("127.0.0.1", 0, 4);
    if (listener == kInvalidSocket) return;
    client = plat::TcpConnectFrom(from, "127.0.0.1", plat::SockLocalPort(listener));
    server = plat::TcpAccept(listener, 2000, &peer);
  }
  ~TPair() {
    plat::SockClose(client);
    plat::SockClose(server);
    plat::SockClose(listener);
  }
};

TEST(SockSendWithin, ANonReadingPeerEndsTheSendWithNothingTaken) {
  TPair p;
  ASSERT_NE(p.server, kInvalidSocket);
  const std::string chunk(64 * 1024, 'x');
  // The buffers on both ends fill; then a send gives 0 after its time-out
  // instead of blocking. Bounded: far more than any buffer holds.
  int result = 1;
  size_t sent = 0;
  for (int i = 0; i < 4096 && result > 0; ++i) {
    result = plat::SockSendWithin(p.server, chunk.data(), chunk.size(), 100);
    if (result > 0) sent += static_cast<size_t>(result);
  }
  EXPECT_EQ(result, 0);
  EXPECT_GT(sent, 0u);
  // Once the peer takes bytes there is room again.
  char buf[65536];
  int got = 0;
  for (int i = 0; i < 64 && plat::WaitReadable(p.client, 1000) > 0; ++i) {
    int n = plat::SockRecv(p.client, buf, sizeof buf);
    if (n < 1) break;
    got += n;
  }
  EXPECT_GT(got, 0);
  EXPECT_GT(plat::SockSendWithin(p.server, "y", 1, 1000), 0);
}

TEST(SockSendWithin, ShutDownOrInvalidIsAnError) {
  TPair p;
  ASSERT_NE(p.server, kInvalidSocket);
  EXPECT_EQ(plat::SockSendWithin(p.server, "abc", 3, 1000), 3);
  plat::SockShutdown(p.server);
  EXPECT_EQ(plat::SockSendWithin(p.server, "abc", 3, 1000), -1);
  EXPECT_EQ(plat::SockSendWithin(kInvalidSocket, "abc", 3, 1000), -1);
}

TEST(TcpConnectFrom, ThePeerSeesTheChosenLoopbackAddress) {
  TPair p("127.0.0.2");
  ASSERT_NE(p.server, kInvalidSocket);
  EXPECT_EQ(p.peer, "127.0.0.2");
  TPair q("");
  EXPECT_EQ(q.peer, "127.0.0.1");
  // An address this machine does not have cannot be bound.
  EXPECT_EQ(plat::TcpConnectFrom("192.0.2.77", "127.0.0.1", 9), kInvalidSocket);
}

}  // namespace
