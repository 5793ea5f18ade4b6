#include "server/srvweb/wswire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/net.h"
#include "server/srvnet/terminal.h"
#include "server/srvweb/webgate.h"

namespace {

const uint8_t kMask[4] = {1, 2, 3, 4};

std::string ClientFrame(uint8_t opcode, const std::string& payload, bool masked = true) {
  return WsFrame(opcode, payload, true, masked ? kMask : nullptr);
}

// A web caller's terminal on one end of a connection, its WebSocket wire in
// place; the test holds the client's end.
class TWireTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = WebTimes();
    // TCP, as the web port's are: a send to a slow reader goes out a piece
    // at a time.
    plat::TSocketHandle listener = plat::TcpListen("127.0.0.1", 0, 1);
    ASSERT_NE(listener, plat::kInvalidSocket);
    client_ = plat::TcpConnect("127.0.0.1", plat::SockLocalPort(listener));
    server_ = plat::TcpAccept(listener, 5000, nullptr);
    plat::SockClose(listener);
    ASSERT_NE(client_, plat::kInvalidSocket);
    ASSERT_NE(server_, plat::kInvalidSocket);
  }
  void TearDown() override {
    term_.reset();  // closes the server's end
    plat::SockClose(client_);
    WebTimes() = saved_;
  }
  TTerm& Term(const std::string& early = "") {
    term_ = std::make_unique<TTerm>(server_, true, "192.0.2.1");
    term_->SetWire(std::make_unique<TWsWire>("192.0.2.1"), early);
    return *term_;
  }
  void ClientSend(const std::string& bytes) {
    ASSERT_EQ(plat::SockSend(client_, bytes.data(), bytes.size()), static_cast<int>(bytes.size()));
  }
  // Reads the server's frames until one of `kind` arrives (or the time-out).
  bool ClientWaitFor(TWsEvent::TKind kind, TWsEvent* got, int ms = 5000) {
    const uint64_t end = plat::TickCount64() + static_cast<uint64_t>(ms);
    for (;;) {
      for (size_t i = 0; i < pending_.size(); i++) {
        if (pending_[i].Kind == kind) {
          *got = pending_[i];
          pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(i) + 1);
          return true;
        }
      }
      if (!ClientRead(end)) return false;
    }
  }
  // One read's worth of frames into pending_; false at the end, the
  // time-out or a frame that is not a server's.
  bool ClientRead(uint64_t end, size_t most = 65536) {
    const uint64_t now = plat::TickCount64();
    if (now >= end) return false;
    if (plat::WaitReadable(client_, static_cast<int>(end - now)) != 1) return false;
    char buf[65536];
    const int n = plat::SockRecv(client_, buf, std::min(most, sizeof buf));
    if (n <= 0) return false;
    return reader_.Feed(buf, static_cast<size_t>(n), &pending_);
  }

  TWebTimes saved_;
  plat::TSocketHandle server_ = plat::kInvalidSocket, client_ = plat::kInvalidSocket;
  std::unique_ptr<TTerm> term_;
  TWsDecoder reader_{1 << 20, 1 << 20, /*requireMask=*/false};
  std::vector<TWsEvent> pending_;
};

TEST_F(TWireTest, CarriesBytesBothWaysAnswersPingsAndEndsOnTheClientsClose) {
  TTerm& t = Term(ClientFrame(kWsBinary, "early"));
  ASSERT_TRUE(t.Poll(1000));
  EXPECT_EQ(t.PendingInput(), "early");
  // A message split across reads, and a text frame taken as its bytes.
  const std::string key = ClientFrame(kWsBinary, "key");
  ClientSend(key.substr(0, 3));
  t.Poll(1000);
  ClientSend(key.substr(3) + ClientFrame(kWsText, "!"));
  while (t.PendingInput().size() < 9 && t.Poll(1000)) {
  }
  EXPECT_EQ(t.TakeInput(), "earlykey!");

  t.Send("screen\xff");  // the telnet doubling happens inside the frame
  TWsEvent ev;
  ASSERT_TRUE(ClientWaitFor(TWsEvent::TKind::Message, &ev));
  EXPECT_EQ(ev.Opcode, kWsBinary);
  EXPECT_EQ(ev.Data, "screen\xff\xff");

  const uint64_t typed = t.LastInput();
  plat::SleepMs(20);
  ClientSend(ClientFrame(kWsPing, "are you there"));
  ASSERT_TRUE(t.Poll(1000));
  ASSERT_TRUE(ClientWaitFor(TWsEvent::TKind::Pong, &ev));
  EXPECT_EQ(ev.Data, "are you there");
  EXPECT_EQ(t.LastInput(), typed);  // a ping is not the caller typing
  EXPECT_FALSE(t.HasInput());

  ClientSend(ClientFrame(kWsClose, std::string("\x03\xe9", 2)));
  EXPECT_FALSE(t.Poll(1000));
  EXPECT_TRUE(t.Closed());
  ASSERT_TRUE(ClientWaitFor(TWsEvent::TKind::Close, &ev));
  EXPECT_EQ(ev.Code, kWsGoingAway);  // the client's code echoed
  // The close was answered: the session's end sends no second one.
  t.Finish();
  EXPECT_FALSE(ClientWaitFor(TWsEvent::TKind::Close, &ev, 300));
}

TEST_F(TWireTest, TheSessionsEndClosesNormallyAndWaitsForTheClientsAnswer) {
  WebTimes().CloseMs = 20000;
  TTerm& t = Term();
  std::atomic<int> code{0};
  std::thread client([&] {
    TWsEvent ev;
    if (!ClientWaitFor(TWsEvent::TKind::Close, &ev)) return;
    code = ev.Code;
    ClientSend(ClientFrame(kWsClose, std::string("\x03\xe8", 2)));
  });
  const uint64_t start = plat::TickCount64();
  t.Finish();
  const uint64_t took = plat::TickCount64() - start;
  client.join();
  EXPECT_EQ(code, kWsNormal);
  EXPECT_TRUE(t.Closed());
  // It ended on the answer, not at the end of the wait.
  EXPECT_LT(took, 15000u);
}

TEST_F(TWireTest, AClientThatNeverAnswersTheCloseIsLetGo) {
  WebTimes().CloseMs = 100;
  TTerm& t = Term();
  t.Finish();
  EXPECT_TRUE(t.Closed());
  TWsEvent ev;
  ASSERT_TRUE(ClientWaitFor(TWsEvent::TKind::Close, &ev));
  EXPECT_EQ(ev.Code, kWsNormal);
}

TEST_F(TWireTest, AProtocolErrorClosesWithItsCodeAndNothingOfTheFrameIsInput) {
  TTerm& t = Term();
  ClientSend(ClientFrame(kWsBinary, "NEW\r\n", /*masked=*/false));
  EXPECT_FALSE(t.Poll(1000));
  EXPECT_TRUE(t.Closed());
  EXPECT_FALSE(t.HasInput());
  TWsEvent ev;
  ASSERT_TRUE(ClientWaitFor(TWsEvent::TKind::Close, &ev));
  EXPECT_EQ(ev.Code, kWsProtocolError);
  EXPECT_EQ(ev.Data, "unmasked client frame");
}

TEST_F(TWireTest, AClientThatStopsReadingIsLetGo) {
  TTerm& t = Term();
  t.Waits().SendStallMs = 200;
  const std::string chunk(64 * 1024, 'x');
  for (int i = 0; i < 1000 && !t.Closed(); ++i) t.Send(chunk);
  EXPECT_TRUE(t.Closed());
}

TEST_F(TWireTest, AQuietConnectionIsPingedAndTheClientsPongIsNotTyping) {
  WebTimes().PingMs = 50;
  TTerm& t = Term();
  const uint64_t typed = t.LastInput();
  EXPECT_FALSE(t.Poll(300));  // nothing typed: the wait runs out
  TWsEvent ev;
  ASSERT_TRUE(ClientWaitFor(TWsEvent::TKind::Ping, &ev, 1000));
  ClientSend(ClientFrame(kWsPong, ""));
  t.Poll(300);
  EXPECT_FALSE(t.HasInput());
  EXPECT_FALSE(t.Closed());
  EXPECT_EQ(t.LastInput(), typed);
  // A wait outside the terminal's own (a game's relay) is cut short for it.
  EXPECT_GE(t.MsUntilKeepAlive(), 0);
  EXPECT_LE(t.MsUntilKeepAlive(), 50);
}

TEST_F(TWireTest, ANoticeFromAnotherThreadLeavesEveryFrameWhole) {
  TTerm& t = Term();
  constexpr int kScreens = 300, kNotices = 20;
  const std::string screen(20000, 'a');
  std::thread session([&] {
    for (int i = 0; i < kScreens; ++i) t.Send(screen);
  });
  // Notices while the session's sends wait for room: a frame cut by one
  // would show as a message that is neither.
  std::thread notice([&] {
    for (int i = 0; i < kNotices; ++i) {
      plat::SleepMs(2);
      t.SendFromElsewhere("NOTICE");
    }
  });
  size_t as = 0;
  int notices = 0;
  const uint64_t end = plat::TickCount64() + 30000;
  bool whole = true;
  while ((as < screen.size() * kScreens || notices < kNotices) && whole) {
    // A slow reader, so that sends are taken a piece at a time.
    plat::SleepMs(as < screen.size() * 20 ? 1 : 0);
    whole = ClientRead(end, 4096);
    for (const TWsEvent& ev : pending_) {
      if (ev.Data == "NOTICE")
        ++notices;
      else if (ev.Data == screen)
        as += ev.Data.size();
      else
        whole = false;
    }
    pending_.clear();
  }
  session.join();
  notice.join();
  EXPECT_TRUE(whole);
  EXPECT_EQ(as, screen.size() * kScreens);
  EXPECT_EQ(notices, kNotices);
}

}  // namespace
