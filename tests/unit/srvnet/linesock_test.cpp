/*
 * Drives the socket helpers (listen, connect, accept, wait, send) and TLineSock over real loopback
 * connections on ports the system picks. Most line-socket tests hand the server end of a TLoopback
 * to TLineSock with Release, so the line socket owns and closes it, while the test writes to or
 * closes the client end to play the remote peer. Tests that must read and send at once put one
 * side on a std::thread. Timing checks compare TickCount64 readings against bounds wide enough for
 * a busy machine.
 */
#include "server/srvnet/linesock.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "loopback.h"

namespace {

// Port 0 lets the system choose; the second listen asks for that exact port while the first
// listener still holds it, so it must come back invalid.
TEST(SocketOps, SecondListenerOnSamePortFails) {
  TSocketHandle first = ListenOn("127.0.0.1", 0);
  ASSERT_TRUE(IsValidSocket(first));
  int port = plat::SockLocalPort(first);
  TSocketHandle second = ListenOn("127.0.0.1", port);
  EXPECT_FALSE(IsValidSocket(second));
  CloseSocket(second);
  CloseSocket(first);
}

// 127.0.0.2 reaches a listener only when it is bound to every address; a
// malformed bind address opens nothing (it used to open every address).
TEST(SocketOps, MalformedBindAddressOpensNothing) {
  struct TCase {
    std::string bind;
    bool opens;
    bool reachableViaOtherLoopback;
  };
  const TCase cases[] = {
      {"localhost", false, false}, {"", true, true},           {"127.0.0.1.5", false, false},
      {"1234.0.0.1", false, false}, {"127.0.0.1", true, false}, {"::1", true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE("bind '" + c.bind + "'");
    TSocketHandle listener = ListenOn(c.bind, 0);
    ASSERT_EQ(IsValidSocket(listener), c.opens);
    // Nothing opened means nothing to connect to, so the connect step is skipped.
    if (!c.opens) continue;
    TSocketHandle conn = ConnectTo("127.0.0.2", plat::SockLocalPort(listener));
    EXPECT_EQ(IsValidSocket(conn), c.reachableViaOtherLoopback);
    CloseSocket(conn);
    CloseSocket(listener);
  }
}

TEST(SocketOps, AcceptWithoutCallerTimesOut) {
  TSocketHandle listener = ListenOn("127.0.0.1", 0);
  ASSERT_TRUE(IsValidSocket(listener));
  std::string peer = "unchanged";
  uint64_t start = plat::TickCount64();
  // Nobody connects, so the 300 ms wait must end with an invalid socket; the bounds of 250 and
  // 2000 ms leave room for a coarse timer.
  TSocketHandle s = AcceptFrom(listener, 300, &peer);
  uint64_t took = ElapsedSince(start);
  EXPECT_FALSE(IsValidSocket(s));
  EXPECT_GE(took, 250u);
  EXPECT_LT(took, 2000u);
  CloseSocket(listener);
}

TEST(SocketOps, AcceptGivesDottedPeerAddress) {
  TLoopback pair;
  EXPECT_EQ(pair.peer, "127.0.0.1");
}

TEST(SocketOps, ConnectToClosedPortFails) {
  TSocketHandle listener = ListenOn("127.0.0.1", 0);
  int port = plat::SockLocalPort(listener);
  CloseSocket(listener);
  // The port was just released, so nothing listens there; a text that is no address fails as well.
  EXPECT_FALSE(IsValidSocket(ConnectTo("127.0.0.1", port)));
  EXPECT_FALSE(IsValidSocket(ConnectTo("not an address", port)));
}

TEST(SocketOps, WaitReadableAndSendAll) {
  TLoopback pair;
  EXPECT_FALSE(WaitReadable(pair.server, 50));
  // An empty send succeeds but puts nothing on the wire, so the server end stays unreadable.
  EXPECT_TRUE(SendAll(pair.client, ""));
  EXPECT_FALSE(WaitReadable(pair.server, 50));
  // More than one socket buffer's worth is sent whole while the other end reads.
  std::string big(1 << 20, 'z');
  // One MiB is more than the loopback buffers hold, so SendAll can finish only while this thread
  // drains the other end; the thread stops on three seconds of silence or end of stream.
  std::thread reader([&] {
    std::string got;
    while (got.size() < big.size() && WaitReadable(pair.server, 3000)) {
      char buf[65536];
      int n = plat::SockRecv(pair.server, buf, sizeof buf);
      if (n < 1) break;
      got.append(buf, static_cast<size_t>(n));
    }
    EXPECT_EQ(got.size(), big.size());
  });
  EXPECT_TRUE(SendAll(pair.client, big));
  reader.join();
  pair.CloseClient();
  EXPECT_FALSE(SendAll(kInvalidSocket, "x"));
}

TEST(LineSock, StripsLineEndsAndKeepsTheRestBuffered) {
  TLoopback pair;
  TLineSock ls(pair.Release());
  // Mixed "\r\n" and "\n" endings: each is stripped, and the bare "\n" after "two\r\n" gives an
  // empty line.
  pair.Write("hello\r\none\ntwo\r\n\n");
  std::string line;
  ASSERT_TRUE(ls.ReadLine(2000, &line));
  EXPECT_EQ(line, "hello");
  // The rest came in the same packet: no waiting for it.
  uint64_t start = plat::TickCount64();
  // A time-out of 0 only succeeds when the line is already buffered from the first receive.
  ASSERT_TRUE(ls.ReadLine(0, &line));
  EXPECT_EQ(line, "one");
  ASSERT_TRUE(ls.ReadLine(0, &line));
  EXPECT_EQ(line, "two");
  ASSERT_TRUE(ls.ReadLine(0, &line));
  EXPECT_EQ(line, "");
  EXPECT_LT(ElapsedSince(start), 100u);
  EXPECT_FALSE(ls.Dead());
}

TEST(LineSock, LineSplitAcrossPackets) {
  TLoopback pair;
  TLineSock ls(pair.Release());
  // Three pieces 100 ms apart make ReadLine join receives; the "\r" that arrives alone still does
  // not end up in the line.
  std::thread peer([&] {
    pair.Write("hel");
    plat::SleepMs(100);
    pair.Write("lo\r");
    plat::SleepMs(100);
    pair.Write("\n");
  });
  std::string line;
  EXPECT_TRUE(ls.ReadLine(3000, &line));
  EXPECT_EQ(line, "hello");
  peer.join();
}

TEST(LineSock, HalfLineThenCloseIsNotALine) {
  TLoopback pair;
  TLineSock ls(pair.Release());
  pair.Write("done\nhalf");
  pair.CloseClient();
  std::string line;
  // A whole line received before the close is still handed out.
  ASSERT_TRUE(ls.ReadLine(2000, &line));
  EXPECT_EQ(line, "done");
  line = "untouched";
  // End of stream with only "half" buffered is no line: the read fails and the socket is marked
  // dead, and later reads fail too.
  EXPECT_FALSE(ls.ReadLine(2000, &line));
  EXPECT_TRUE(ls.Dead());
  EXPECT_FALSE(ls.ReadLine(2000, &line));
}

TEST(LineSock, SilentPeerTimesOut) {
  TLoopback pair;
  TLineSock ls(pair.Release());
  std::string line;
  uint64_t start = plat::TickCount64();
  // Silence ends in a time-out after about 500 ms, which leaves the connection alive rather than
  // dead.
  EXPECT_FALSE(ls.ReadLine(500, &line));
  uint64_t took = ElapsedSince(start);
  EXPECT_GE(took, 450u);
  EXPECT_LT(took, 1500u);
  EXPECT_FALSE(ls.Dead());
}

TEST(LineSock, WriteLineEndsWithBareLineFeed) {
  TLoopback pair;
  TLineSock ls(pair.Release());
  ls.WriteLine("status ok");
  ls.WriteLine("");
  // WriteLine ends each line with a bare "\n", so the empty line adds just one more "\n".
  EXPECT_EQ(pair.ReadUntil("\n\n"), "status ok\n\n");
}

TEST(LineSock, WriteAfterPeerClosedMarksDead) {
  TLoopback pair;
  TLineSock ls(pair.Release());
  pair.CloseClient();
  // The first send may still be accepted locally; the reset it provokes makes
  // a following one fail.
  for (int i = 0; i < 200 && !ls.Dead(); ++i) {
    ls.WriteLine("anyone there?");
    plat::SleepMs(5);
  }
  EXPECT_TRUE(ls.Dead());
  ls.WriteLine("ignored");
  EXPECT_TRUE(ls.Dead());
}

TEST(LineSock, OverLongLineKillsTheConnection) {
  TLoopback pair;
  TLineSock ls(pair.Release());
  // kMaxLine plus 100 bytes with no line end; sent from a thread because the send can block once
  // the buffers fill.
  std::thread peer([&] { SendAll(pair.client, std::string(TLineSock::kMaxLine + 100, 'a')); });
  std::string line;
  EXPECT_FALSE(ls.ReadLine(5000, &line));
  EXPECT_TRUE(ls.Dead());
  peer.join();
}

TEST(LineSock, LineOfTheLimitLengthIsAccepted) {
  TLoopback pair;
  TLineSock ls(pair.Release());
  // A line of exactly kMaxLine bytes is within the bound, and the line after it is still read from
  // what stayed buffered.
  const std::string longest(TLineSock::kMaxLine, 'b');
  std::thread peer([&] { SendAll(pair.client, longest + "\nnext\n"); });
  std::string line;
  ASSERT_TRUE(ls.ReadLine(5000, &line));
  EXPECT_EQ(line, longest);
  ASSERT_TRUE(ls.ReadLine(5000, &line));
  EXPECT_EQ(line, "next");
  EXPECT_FALSE(ls.Dead());
  peer.join();
}

TEST(LineSock, DestroyClosesTheSocket) {
  TLoopback pair;
  { TLineSock ls(pair.Release()); }
  EXPECT_TRUE(pair.SeesEndOfStream());
}

}  // namespace
