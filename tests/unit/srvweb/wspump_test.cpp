#include "server/srvweb/wspump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/net.h"
#include "server/srvweb/webgate.h"

namespace {

const uint8_t kMask[4] = {1, 2, 3, 4};

// A pump between two socket pairs, run on its own thread: the test holds the
// client's end of the WebSocket and the session's end of the other pair.
class TPumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = WebTimes();
    ASSERT_TRUE(plat::SocketPair(&wsServer_, &client_));
    ASSERT_TRUE(plat::SocketPair(&session_, &sessionPump_));
  }
  void TearDown() override {
    plat::SockShutdown(client_);
    plat::SockShutdown(session_);
    if (thread_.joinable()) thread_.join();
    for (auto s : {wsServer_, client_, session_, sessionPump_}) plat::SockClose(s);
    WebTimes() = saved_;
  }
  void Start(const std::string& early = "") {
    plat::SetSendTimeout(wsServer_, WebTimes().SendMs);
    thread_ = std::thread([this, early] {
      TWsPump pump(wsServer_, sessionPump_, "192.0.2.1");
      pump.Run(early);
      done_ = true;
    });
  }
  bool WaitDone(int ms = 10000) {
    uint64_t end = plat::TickCount64() + static_cast<uint64_t>(ms);
    while (!done_ && plat::TickCount64() < end) plat::SleepMs(10);
    return done_;
  }
  void ClientSend(uint8_t opcode, const std::string& payload, bool masked = true) {
    std::string f = WsFrame(opcode, payload, true, masked ? kMask : nullptr);
    ASSERT_EQ(plat::SockSend(client_, f.data(), f.size()), static_cast<int>(f.size()));
  }
  // Reads the server's frames until one of `kind` arrives (or the time-out).
  bool ClientWaitFor(TWsEvent::TKind kind, TWsEvent* got, int ms = 5000) {
    uint64_t end = plat::TickCount64() + static_cast<uint64_t>(ms);
    for (;;) {
      for (size_t i = 0; i < pending_.size(); i++) {
        if (pending_[i].Kind == kind) {
          *got = pending_[i];
          pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(i) + 1);
          return true;
        }
      }
      uint64_t now = plat::TickCount64();
      if (now >= end) return false;
      if (plat::WaitReadable(client_, static_cast<int>(end - now)) != 1) return false;
      char buf[8192];
      int n = plat::SockRecv(client_, buf, sizeof buf);
      if (n <= 0) return false;
      if (!reader_.Feed(buf, static_cast<size_t>(n), &pending_)) return false;
    }
  }
  std::string SessionRead(int ms = 5000) {
    if (plat::WaitReadable(session_, ms) != 1) return "<timeout>";
    char buf[4096];
    int n = plat::SockRecv(session_, buf, sizeof buf);
    return n <= 0 ? "<end>" : std::string(buf, static_cast<size_t>(n));
  }

  TWebTimes saved_;
  plat::TSocketHandle wsServer_ = plat::kInvalidSocket, client_ = plat::kInvalidSocket;
  plat::TSocketHandle session_ = plat::kInvalidSocket, sessionPump_ = plat::kInvalidSocket;
  std::thread thread_;
  std::atomic<bool> done_{false};
  TWsDecoder reader_{1 << 20, 1 << 20, /*requireMask=*/false};
  std::vector<TWsEvent> pending_;
};

TEST_F(TPumpTest, CarriesBytesBothWaysAnswersPingsAndEndsOnTheClientsClose) {
  Start(WsFrame(kWsBinary, "early", true, kMask));
  EXPECT_EQ(SessionRead(), "early");
  ClientSend(kWsBinary, "key");
  EXPECT_EQ(SessionRead(), "key");
  ASSERT_EQ(plat::SockSend(session_, "\xff\xfb\x01screen", 9), 9);
  TWsEvent ev;
  ASSERT_TRUE(ClientWaitFor(TWsEvent::TKind::Message, &ev));
  EXPECT_EQ(ev.Opcode, kWsBinary);
  EXPECT_EQ(ev.Data, "\xff\xfb\x01screen");
  ClientSend(kWsPing, "are you there");
  ASSERT_TRUE(ClientWaitFor(TWsEvent::TKind::Pong, &ev));
  EXPECT_EQ(ev.Data, "are you there");

  ClientSend(kWsClose, std::string("\x03\xe9", 2));
  ASSERT_TRUE(ClientWaitFor(TWsEvent::TKind::Close, &ev));
  EXPECT_EQ(ev.Code, kWsGoingAway);  // the client's code echoed
  EXPECT_TRUE(WaitDone());
  EXPECT_EQ(SessionRead(), "<end>");  // the session sees a hang-up
}

TEST_F(TPumpTest, TheSessionsEndClosesTheWebSocketNormally) {
  Start();
  plat::SockShutdown(session_);
  TWsEvent ev;
  ASSERT_TRUE(ClientWaitFor(TWsEvent::TKind::Close, &ev));
  EXPECT_EQ(ev.Code, kWsNormal);
  ClientSend(kWsClose, std::string("\x03\xe8", 2));
  EXPECT_TRUE(WaitDone());
}

TEST_F(TPumpTest, AClientThatNeverAnswersTheCloseIsLetGo) {
  WebTimes().CloseMs = 100;
  Start();
  plat::SockShutdown(session_);
  TWsEvent ev;
  ASSERT_TRUE(ClientWaitFor(TWsEvent::TKind::Close, &ev));
  EXPECT_TRUE(WaitDone());
}

TEST_F(TPumpTest, AProtocolErrorClosesWithItsCodeAndHangsUpTheSession) {
  Start();
  ClientSend(kWsBinary, "NEW\r\n", /*masked=*/false);
  TWsEvent ev;
  ASSERT_TRUE(ClientWaitFor(TWsEvent::TKind::Close, &ev));
  EXPECT_EQ(ev.Code, kWsProtocolError);
  EXPECT_EQ(ev.Data, "unmasked client frame");
  EXPECT_TRUE(WaitDone());
  EXPECT_EQ(SessionRead(), "<end>");  // nothing of the bad frame reached it
}

TEST_F(TPumpTest, AClientThatStopsReadingCannotHoldThePump) {
  WebTimes().SendMs = 200;
  Start();
  // The session writes far more than the socket buffers hold; the client
  // reads none of it.
  std::atomic<bool> writerDone{false};
  std::thread writer([&] {
    std::string chunk(64 * 1024, 'x');
    while (plat::SockSend(session_, chunk.data(), chunk.size()) > 0) {
    }
    writerDone = true;
  });
  EXPECT_TRUE(WaitDone(20000));
  // The pump hung up the session and, as the gateway does then, its end is
  // closed: the session's writer is not stuck either.
  plat::SockClose(sessionPump_);
  sessionPump_ = plat::kInvalidSocket;
  uint64_t end = plat::TickCount64() + 10000;
  while (!writerDone && plat::TickCount64() < end) plat::SleepMs(10);
  EXPECT_TRUE(writerDone);
  if (!writerDone) {  // so the test can end
    plat::SockClose(session_);
    session_ = plat::kInvalidSocket;
  }
  writer.join();
}

TEST_F(TPumpTest, AQuietConnectionIsPinged) {
  WebTimes().PingMs = 50;
  Start();
  TWsEvent ev;
  ASSERT_TRUE(ClientWaitFor(TWsEvent::TKind::Ping, &ev));
  ClientSend(kWsClose, "");
  ASSERT_TRUE(ClientWaitFor(TWsEvent::TKind::Close, &ev));
  EXPECT_EQ(ev.Code, kWsNoStatus);  // a close without a code is answered without one
  EXPECT_TRUE(WaitDone());
}

}  // namespace
