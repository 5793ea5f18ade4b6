/*
 * Exercises the socket layer over loopback. It covers IPv4 text parsing, listening, accepting with
 * time-outs, connecting, sending and receiving, shutdown, socket pairs and send time-outs, then
 * IPv6 and dual-stack listeners. TLoopPair builds a listener on a kernel-chosen port, connects to
 * it and accepts, so most tests start from a connected client and server. Its destructor closes
 * all three handles; tests that close one early set it to kInvalidSocket, since closing an invalid
 * handle is shown to be harmless. PeerSeenAt connects to a port, accepts on whichever listener is
 * ready and returns the peer text the accept reported.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/net.h"

namespace {

using plat::kInvalidSocket;
using plat::TSocketHandle;

// A connected pair over loopback: client side and the accepted side.
struct TLoopPair {
  // Every handle starts invalid, so if the constructor stops early the destructor closes only
  // invalid handles, which InvalidHandleIsHarmless shows to be harmless.
  TSocketHandle listener = kInvalidSocket, client = kInvalidSocket, server = kInvalidSocket;
  std::string peer;
  TLoopPair() {
    // Port 0 lets the kernel pick a free port, read back with SockLocalPort, so parallel runs
    // never collide on a fixed number.
    listener = plat::TcpListen("127.0.0.1", 0, 4);
    if (listener == kInvalidSocket) return;
    client = plat::TcpConnect("127.0.0.1", plat::SockLocalPort(listener));
    // Accept waits at most 2000 ms; on failure server stays invalid, and every test checks that
    // with ASSERT_NE before using the pair.
    server = plat::TcpAccept(listener, 2000, &peer);
  }
  ~TLoopPair() {
    plat::SockClose(client);
    plat::SockClose(server);
    plat::SockClose(listener);
  }
};

// Leading zeros are read as decimal ("010" is ten, giving 0x0A in the top byte). More than three
// digits, signs, blanks, a hex prefix, names, empty parts and a wrong part count are all refused.
TEST(ParseIPv4, AcceptsOnlyFourDottedDecimalParts) {
  struct {
    const char* text;
    bool ok;
    uint32_t value;
  } cases[] = {
      {"127.0.0.1", true, 0x7F000001u},
      {"0.0.0.0", true, 0},
      {"255.255.255.255", true, 0xFFFFFFFFu},
      {"010.001.000.009", true, 0x0A010009u},
      {"256.0.0.1", false, 0},
      {"1.2.3", false, 0},
      {"1.2.3.4.5", false, 0},
      {"1.2.3.4.", false, 0},
      {".1.2.3", false, 0},
      {"1..2.3", false, 0},
      {"1.2.3.0004", false, 0},
      {" 1.2.3.4", false, 0},
      {"1.2.3.4 ", false, 0},
      {"1.2.3.-4", false, 0},
      {"1.2.3.+4", false, 0},
      {"0x7f.0.0.1", false, 0},
      {"localhost", false, 0},
      {"", false, 0},
  };
  for (const auto& c : cases) {
    uint32_t v = 0xDEADBEEF;
    EXPECT_EQ(plat::ParseIPv4(c.text, &v), c.ok) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(TcpListen, RefusesSecondListenerOnSamePort) {
  TSocketHandle first = plat::TcpListen("", 0, 4);
  ASSERT_NE(first, kInvalidSocket);
  // The port is the one the kernel chose for the first listener.
  int port = plat::SockLocalPort(first);
  ASSERT_GT(port, 0);
  // Same port on all addresses and on one address: both must be refused.
  EXPECT_EQ(plat::TcpListen("", port, 4), kInvalidSocket);
  EXPECT_EQ(plat::TcpListen("127.0.0.1", port, 4), kInvalidSocket);
  // TcpListenEverywhere reports failure as an empty list, not as an invalid handle.
  EXPECT_TRUE(plat::TcpListenEverywhere(port, 4).empty());
  plat::SockClose(first);
  // Rebinding after the close shows the refusals above came from the live listener, not from the
  // port itself being unusable.
  TSocketHandle again = plat::TcpListen("", port, 4);
  EXPECT_NE(again, kInvalidSocket);
  plat::SockClose(again);
}

TEST(TcpListen, MalformedBindAddressOpensNothing) {
  // A typo of the bind address used to open every address; now it fails.
  EXPECT_EQ(plat::TcpListen("not-an-address", 0, 4), kInvalidSocket);
  // 70000 is above the 16-bit TCP port range, so both kinds of listen refuse it.
  EXPECT_EQ(plat::TcpListen("", 70000, 4), kInvalidSocket);
  EXPECT_TRUE(plat::TcpListenEverywhere(70000, 4).empty());
}

TEST(TcpListen, RestartIsNotHeldUpByClosedConnections) {
  int port;
  {
    TLoopPair p;
    ASSERT_NE(p.server, kInvalidSocket);
    port = plat::SockLocalPort(p.listener);
    // The server side closes first, so its end of the connection lingers.
    plat::SockClose(p.server);
    p.server = kInvalidSocket;
    char c;
    // A read of 0 is end of data: the client has seen the server's close, so the connection is
    // already closing when the destructor closes the listener.
    EXPECT_EQ(plat::SockRecv(p.client, &c, 1), 0);
  }
  // The port must bind again at once even though the server's end of the closed connection may
  // still linger.
  TSocketHandle again = plat::TcpListen("", port, 4);
  EXPECT_NE(again, kInvalidSocket);
  plat::SockClose(again);
}

TEST(TcpAccept, TimesOutWithoutCaller) {
  TSocketHandle s = plat::TcpListen("127.0.0.1", 0, 4);
  ASSERT_NE(s, kInvalidSocket);
  std::string peer = "unchanged";
  uint64_t t0 = plat::TickCount64();
  // With no caller, accept gives up after 150 ms. The bounds allow slight early waking (140) and a
  // slow scheduler (2000), and peer is not required to change.
  EXPECT_EQ(plat::TcpAccept(s, 150, &peer), kInvalidSocket);
  uint64_t took = plat::TickCount64() - t0;
  EXPECT_GE(took, 140u);
  EXPECT_LT(took, 2000u);
  // A zero time-out polls once and returns no handle when nothing is pending.
  EXPECT_EQ(plat::TcpAccept(s, 0, &peer), kInvalidSocket);
  plat::SockClose(s);
}

TEST(TcpAccept, GivesPeerAndCarriesBytesBothWays) {
  TLoopPair p;
  ASSERT_NE(p.server, kInvalidSocket);
  // The peer text is the caller's dotted address alone, with no port.
  EXPECT_EQ(p.peer, "127.0.0.1");
  EXPECT_EQ(plat::SockSend(p.client, "hello", 5), 5);
  // WaitReadable gives 1 when data is ready, 0 on time-out (checked at the end) and -1 for an
  // invalid handle.
  ASSERT_EQ(plat::WaitReadable(p.server, 2000), 1);
  char buf[16];
  ASSERT_EQ(plat::SockRecv(p.server, buf, sizeof(buf)), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  EXPECT_EQ(plat::SockSend(p.server, "ok", 2), 2);
  ASSERT_EQ(plat::SockRecv(p.client, buf, sizeof(buf)), 2);
  EXPECT_EQ(std::string(buf, 2), "ok");
  // Every byte sent was consumed, so a short wait now times out with 0.
  EXPECT_EQ(plat::WaitReadable(p.server, 20), 0);
}

TEST(TcpConnect, FailsForClosedPortAndBadAddress) {
  TSocketHandle s = plat::TcpListen("127.0.0.1", 0, 4);
  ASSERT_NE(s, kInvalidSocket);
  int port = plat::SockLocalPort(s);
  plat::SockClose(s);
  // The listener was closed, so its port has no one to accept and the connect is refused.
  EXPECT_EQ(plat::TcpConnect("127.0.0.1", port), kInvalidSocket);
  // 300 does not fit an octet, so the text is refused before any connect is tried.
  EXPECT_EQ(plat::TcpConnect("127.0.0.300", port), kInvalidSocket);
  EXPECT_EQ(plat::TcpConnect("127.0.0.1", 0), kInvalidSocket);
}

TEST(Sockets, PeerCloseReadsAsEndAndSendFailsWithoutSignal) {
  TLoopPair p;
  ASSERT_NE(p.server, kInvalidSocket);
  plat::SockClose(p.client);
  p.client = kInvalidSocket;
  // The client's close makes the server readable, and the read then reports end of data with 0.
  EXPECT_EQ(plat::WaitReadable(p.server, 2000), 1);
  char c;
  EXPECT_EQ(plat::SockRecv(p.server, &c, 1), 0);
  // Writing into a reset connection must fail, not raise SIGPIPE (which
  // would end this test program).
  int result = 0;
  // The first sends can still be taken by the kernel before the reset arrives, so up to 50 tries
  // are made, stopping at the first negative result.
  for (int i = 0; i < 50 && result >= 0; ++i) result = plat::SockSend(p.server, "x", 1);
  EXPECT_EQ(result, -1);
}

TEST(SockShutdown, WakesThreadBlockedOnTheSocket) {
  TLoopPair p;
  ASSERT_NE(p.server, kInvalidSocket);
  std::atomic<int> waited{-2};
  std::atomic<int> received{-2};
  std::thread reader([&] {
    waited = plat::WaitReadable(p.server, 5000);
    char c;
    received = plat::SockRecv(p.server, &c, 1);
  });
  // Gives the reader thread time to block in WaitReadable, so the shutdown wakes a waiting thread
  // rather than one that has not started waiting.
  plat::SleepMs(50);
  uint64_t t0 = plat::TickCount64();
  // Shutdown ends the connection but keeps the handle open; the blocked reader sees it readable
  // and then reads 0.
  plat::SockShutdown(p.server);
  reader.join();
  // Far below the reader's 5000 ms wait, so the wake-up came from the shutdown and not from the
  // time-out.
  EXPECT_LT(plat::TickCount64() - t0, 2000u);
  EXPECT_EQ(waited.load(), 1);
  EXPECT_EQ(received.load(), 0);
  // The handle is still ours (not closed): the client sees the end.
  char c;
  EXPECT_EQ(plat::SockRecv(p.client, &c, 1), 0);
}

TEST(Sockets, InvalidHandleIsHarmless) {
  EXPECT_EQ(plat::WaitReadable(kInvalidSocket, 0), -1);
  EXPECT_EQ(plat::SockSend(kInvalidSocket, "x", 1), -1);
  char c;
  EXPECT_EQ(plat::SockRecv(kInvalidSocket, &c, 1), -1);
  EXPECT_EQ(plat::SockLocalPort(kInvalidSocket), 0);
  plat::SockClose(kInvalidSocket);
  plat::SockShutdown(kInvalidSocket);
  // NetStartup still reports success when called after sockets are already in use.
  EXPECT_TRUE(plat::NetStartup());
}

TEST(SocketPair, CarriesBytesBothWaysAndReportsTheOtherEndsClose) {
  TSocketHandle a = kInvalidSocket, b = kInvalidSocket;
  ASSERT_TRUE(plat::SocketPair(&a, &b));
  ASSERT_NE(a, kInvalidSocket);
  ASSERT_NE(b, kInvalidSocket);
  char buf[16] = {0};
  ASSERT_EQ(plat::SockSend(a, "key", 3), 3);
  ASSERT_EQ(plat::WaitReadable(b, 2000), 1);
  ASSERT_EQ(plat::SockRecv(b, buf, sizeof buf), 3);
  EXPECT_EQ(std::string(buf, 3), "key");
  // Two bytes including a zero byte show the pair carries binary data, not C strings.
  ASSERT_EQ(plat::SockSend(b, "\xff\x00", 2), 2);
  ASSERT_EQ(plat::WaitReadable(a, 2000), 1);
  ASSERT_EQ(plat::SockRecv(a, buf, sizeof buf), 2);
  EXPECT_EQ(std::string(buf, 2), std::string("\xff\x00", 2));
  // A shutdown of one end wakes a reader of the other with the end of data.
  plat::SockShutdown(a);
  ASSERT_EQ(plat::WaitReadable(b, 2000), 1);
  EXPECT_EQ(plat::SockRecv(b, buf, sizeof buf), 0);
  plat::SockClose(a);
  plat::SockClose(b);
}

TEST(SetSendTimeout, ASendToAPeerThatNeverReadsGivesUp) {
  TSocketHandle a = kInvalidSocket, b = kInvalidSocket;
  ASSERT_TRUE(plat::SocketPair(&a, &b));
  // Sets a 100 ms send time-out on a; on an invalid handle the same call returns false.
  ASSERT_TRUE(plat::SetSendTimeout(a, 100));
  EXPECT_FALSE(plat::SetSendTimeout(kInvalidSocket, 100));
  // b never reads: once the buffers are full a send returns instead of
  // blocking for good.
  std::string chunk(64 * 1024, 'x');
  bool gaveUp = false;
  // 4096 chunks of 64 KiB (256 MiB) bound the loop; a send counts as giving up when it moves fewer
  // bytes than the chunk, which includes -1.
  for (int i = 0; i < 4096 && !gaveUp; i++) {
    int n = plat::SockSend(a, chunk.data(), chunk.size());
    gaveUp = n < static_cast<int>(chunk.size());
  }
  EXPECT_TRUE(gaveUp);
  plat::SockClose(a);
  plat::SockClose(b);
}

}  // namespace


namespace {

// Connects to `port` at `addr` and accepts on whichever of `listeners` gets
// it; the accepted peer's text, or "" when nothing came.
std::string PeerSeenAt(const std::vector<TSocketHandle>& listeners, const std::string& addr,
                       int port) {
  // When the connect fails no listener is waited on and the result is "".
  TSocketHandle client = plat::TcpConnect(addr, port);
  if (client == kInvalidSocket) return "";
  std::string peer;
  // A non-negative result is used as an index into listeners. The accept uses a zero time-out, and
  // if it finds nothing the server stays invalid and "" is returned.
  const int which = plat::WaitAnyReadable(listeners, 2000);
  TSocketHandle server = kInvalidSocket;
  if (which >= 0) server = plat::TcpAccept(listeners[static_cast<size_t>(which)], 0, &peer);
  plat::SockClose(server);
  plat::SockClose(client);
  return server == kInvalidSocket ? "" : peer;
}

}  // namespace

TEST(TcpListen, IPv6LiteralsWithOrWithoutBracketsAndMalformedBindsFail) {
  // The bare, bracketed and full forms of IPv6 loopback all bind.
  for (const char* bind : {"::1", "[::1]", "0:0:0:0:0:0:0:1"}) {
    TSocketHandle l = plat::TcpListen(bind, 0, 4);
    ASSERT_NE(l, kInvalidSocket) << bind;
    const int port = plat::SockLocalPort(l);
    EXPECT_GT(port, 0) << bind;
    // Whatever form was bound, the accepted peer reads back as compressed ::1.
    EXPECT_EQ(PeerSeenAt({l}, "::1", port), "::1") << bind;
    // Bound to ::1 alone: IPv4 loopback does not reach it.
    EXPECT_EQ(plat::TcpConnect("127.0.0.1", port), kInvalidSocket) << bind;
    plat::SockClose(l);
  }
  // A typo is refused, never taken for "every address".
  for (const char* bind : {"127.0.0.l", "127.0.0", "localhost", "::1%lo", "[127.0.0.1]", " ::1"})
    EXPECT_EQ(plat::TcpListen(bind, 0, 4), kInvalidSocket) << '"' << bind << '"';
}

TEST(TcpListen, EverywhereTakesIPv4AndIPv6CallersAndShowsEachInItsOwnForm) {
  // Backlog 8; every socket in the list must share the port the first one got, which the loop
  // below checks.
  std::vector<TSocketHandle> ls = plat::TcpListenEverywhere(0, 8);
  ASSERT_FALSE(ls.empty());
  const int port = plat::SockLocalPort(ls[0]);
  for (TSocketHandle l : ls) EXPECT_EQ(plat::SockLocalPort(l), port);
  // An IPv4 caller on a dual-stack socket is dotted, never ::ffff:127.0.0.1.
  EXPECT_EQ(PeerSeenAt(ls, "127.0.0.1", port), "127.0.0.1");
  EXPECT_EQ(PeerSeenAt(ls, "::1", port), "::1");
  // TcpConnect also takes the bracketed form and reaches the same listener.
  EXPECT_EQ(PeerSeenAt(ls, "[::1]", port), "::1");
  for (TSocketHandle l : ls) plat::SockClose(l);
}

TEST(TcpConnect, FromAChosenIPv6OrIPv4AddressOnly) {
  TSocketHandle l6 = plat::TcpListen("::1", 0, 4);
  ASSERT_NE(l6, kInvalidSocket);
  const int port = plat::SockLocalPort(l6);
  // Binds the local end to ::1 before connecting to ::1 on the listener's port.
  TSocketHandle c = plat::TcpConnectFrom("::1", "::1", port);
  EXPECT_NE(c, kInvalidSocket);
  plat::SockClose(c);
  // A local address of the other family cannot reach the peer.
  EXPECT_EQ(plat::TcpConnectFrom("127.0.0.2", "::1", port), kInvalidSocket);
  // The refused attempt must not have reached the listener; a 50 ms wait on it is expected to give
  // 0.
  EXPECT_EQ(plat::WaitAnyReadable({l6}, 50), 0);
  plat::SockClose(l6);
}
