// A stop, a restart and a SIGTERM while callers at the log-in flood the
// server with telnet requests and do not read the answers (or read a little
// now and then, just often enough to beat the server's send stall bound).
// Each must end within a few seconds whatever those callers do; a caller who
// reads gets the stop notice; after a restart a new caller is served at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/door.h"
#include "e2e/harness.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/net.h"

using namespace e2e;

namespace {

constexpr char kNotice[] = "The server is restarting - back in a moment.";
// What "a few seconds" is here: no caller is in a game, so no game's quit
// time is added. Every case's server lets a send stall for longer than this
// (or its slow callers beat the stall), so a stop that waits on those
// callers one by one cannot pass.
constexpr int kFewSecondsMs = 8000;

// A caller at the log-in with a 2 KiB receive buffer that sends telnet
// requests. Every round holds a request for an option the server refuses
// (answered each time) and a switch of the server's echo off and on again
// (a change of state each time), so the server has answers to send however
// it counts repeated requests.
class TFlooder {
 public:
  ~TFlooder() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    plat::SockClose(sock_);
  }

  bool Connect(int port) {
    sock_ = plat::TcpConnect("127.0.0.1", port);
    return sock_ != plat::kInvalidSocket && plat::SetRecvBufferBytes(sock_, 2048);
  }

  // Sends requests until the server takes no more for half a second: its
  // answers have filled both buffers and its session waits on the send.
  ::testing::AssertionResult FloodUntilStalled(int maxMs) {
    const std::string chunk = Requests(512);
    const uint64_t end = plat::TickCount64() + static_cast<uint64_t>(maxMs);
    while (plat::TickCount64() < end) {
      const int n = plat::SockSendWithin(sock_, chunk.data(), chunk.size(), 500);
      if (n == 0) return ::testing::AssertionSuccess();
      if (n < 0) return ::testing::AssertionFailure() << "the server hung up during the flood";
    }
    return ::testing::AssertionFailure()
           << "the server kept taking requests for " << maxMs << " ms";
  }

  // From now on, in a thread: goes on sending requests, and every `everyMs`
  // reads the answers for a moment, `readBytes` at a time, until the server
  // hangs up.
  void ReadALittleEvery(int everyMs, size_t readBytes) {
    reader_ = std::thread([this, everyMs, readBytes] {
      const std::string chunk = Requests(64);
      uint64_t lastRead = plat::TickCount64();
      std::vector<char> buf(readBytes);
      while (!stop_ && !hungUp_) {
        if (plat::SockSendWithin(sock_, chunk.data(), chunk.size(), 50) < 0) hungUp_ = true;
        if (plat::TickCount64() - lastRead < static_cast<uint64_t>(everyMs)) continue;
        // A short burst of reading, then nothing again for a long while.
        const uint64_t burstEnd = plat::TickCount64() + 200;
        while (!hungUp_ && plat::WaitReadable(sock_, MsLeft(burstEnd)) > 0)
          if (plat::SockRecv(sock_, buf.data(), buf.size()) <= 0) hungUp_ = true;
        lastRead = plat::TickCount64();
      }
    });
  }

  // Reads everything left until the server's end of the connection closes.
  bool HungUpWithin(int ms) {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (hungUp_) return true;
    // Room to take the rest at once: a 2 KiB window would be fed slowly.
    plat::SetRecvBufferBytes(sock_, 1 << 20);
    const uint64_t end = plat::TickCount64() + static_cast<uint64_t>(ms);
    char buf[8192];
    const char nop[2] = {'\xff', '\xf1'};  // IAC NOP
    while (plat::TickCount64() < end) {
      // A byte sent now and then: a socket the server has closed answers it
      // with a reset at once, where its last bytes and its FIN may wait on
      // the slow probes of a window that stayed shut for long.
      if (plat::SockSendWithin(sock_, nop, sizeof nop, 0) < 0) return true;
      if (plat::WaitReadable(sock_, std::min(MsLeft(end), 200)) <= 0) continue;
      if (plat::SockRecv(sock_, buf, sizeof buf) <= 0) return true;
    }
    return false;
  }

 private:
  static std::string Requests(int rounds) {
    const std::string round = {'\xff', '\xfd', '\x63',   // IAC DO 99
                               '\xff', '\xfe', '\x01',   // IAC DONT ECHO
                               '\xff', '\xfd', '\x01'};  // IAC DO ECHO
    std::string all;
    for (int i = 0; i < rounds; ++i) all += round;
    return all;
  }

  plat::TSocketHandle sock_ = plat::kInvalidSocket;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> hungUp_{false};
};

enum class TEnd { StopCommand, Restart, Terminate };
enum class TCallers { NeverRead, ReadALittle };

struct TCase {
  TEnd end;
  TCallers callers;
  const char* name;
};

const TCase kCases[] = {
    {TEnd::StopCommand, TCallers::NeverRead, "-stop, callers who never read"},
    {TEnd::Restart, TCallers::NeverRead, "restart, callers who never read"},
    {TEnd::Terminate, TCallers::NeverRead, "SIGTERM, callers who never read"},
    {TEnd::StopCommand, TCallers::ReadALittle, "-stop, callers who read a little"},
    {TEnd::Restart, TCallers::ReadALittle, "restart, callers who read a little"},
    {TEnd::Terminate, TCallers::ReadALittle, "SIGTERM, callers who read a little"},
};

// How many times `text` stands in `s`.
size_t Count(const std::string& s, const std::string& text) {
  size_t n = 0;
  for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + 1)) ++n;
  return n;
}

// Waits until the port takes a connection: the connected socket, or none.
plat::TSocketHandle ConnectWhenListening(int port, int ms) {
  const uint64_t end = plat::TickCount64() + static_cast<uint64_t>(ms);
  while (plat::TickCount64() < end) {
    plat::TSocketHandle s = plat::TcpConnect("127.0.0.1", port);
    if (s != plat::kInvalidSocket) return s;
    plat::SleepMs(10);
  }
  return plat::kInvalidSocket;
}

void RunCase(const TCase& c) {
  SCOPED_TRACE(c.name);
  TServerDir srv;
  // The scaled-down form of "a send may stall for 60 s; they read every
  // 58 s": here 6 s, and the slow callers read for a moment every 2 s. Callers who never
  // read face a 20 s bound, which a stop that waits on them cannot hide.
  const bool slow = c.callers == TCallers::ReadALittle;
  srv.SetSendStallMs(slow ? 6000 : 20000);
  ASSERT_TRUE(srv.StartAndWait());

  TTelnetClient reader;
  ASSERT_TRUE(reader.Connect(srv.TelnetPort()));
  ASSERT_TRUE(ReachNamePrompt(reader));

  std::vector<std::unique_ptr<TFlooder>> flooders;
  for (int i = 0; i < 3; ++i) {
    flooders.emplace_back(new TFlooder());
    ASSERT_TRUE(flooders.back()->Connect(srv.TelnetPort()));
  }
  for (auto& f : flooders) {
    if (slow)
      f->ReadALittleEvery(2000, 512);
    else
      ASSERT_TRUE(f->FloodUntilStalled(20000));
  }
  // Slow callers: a few rounds of flooding and reading (the ANSI check of
  // their log-in runs out meanwhile).
  if (slow) plat::SleepMs(4000);
  reader.TakeRaw();
  // The scene is set: every caller is still there.
  ASSERT_EQ(srv.Log().find("disconnected"), std::string::npos) << srv.Log();

  const size_t mark = srv.LogMark();
  const uint64_t start = plat::TickCount64();
  int code = -1;
  switch (c.end) {
    case TEnd::StopCommand: {
      TRunResult stop = srv.RunStopCommand(60000);
      const uint64_t took = plat::TickCount64() - start;
      EXPECT_TRUE(stop.finished);
      EXPECT_NE(stop.output.find("Stopped."), std::string::npos) << stop.output;
      EXPECT_EQ(stop.output.find("did not stop"), std::string::npos) << stop.output;
      EXPECT_LT(took, static_cast<uint64_t>(kFewSecondsMs)) << "-stop took " << took << " ms";
      ASSERT_TRUE(srv.WaitExit(kFewSecondsMs, &code));
      EXPECT_EQ(code, 0);
      break;
    }
    case TEnd::Terminate: {
      TRunResult kill = RunToEnd("kill", {"-TERM", std::to_string(srv.Pid())}, 5000);
      ASSERT_TRUE(kill.finished && kill.exitCode == 0) << kill.output;
      ASSERT_TRUE(srv.WaitExit(kFewSecondsMs, &code)) << "still running after SIGTERM";
      EXPECT_EQ(code, 0);
      break;
    }
    case TEnd::Restart: {
      std::vector<std::string> reply = AdminCommand(srv, "restart");
      ASSERT_FALSE(reply.empty());
      EXPECT_NE(reply[0].find("Restarting"), std::string::npos) << reply[0];
      ASSERT_TRUE(srv.WaitForLog("starting in", kFewSecondsMs, mark))
          << "no new start within a few seconds:\n"
          << srv.Log();
      // The listener opens last: a new caller is served within a second of
      // its opening.
      plat::TSocketHandle s = ConnectWhenListening(srv.TelnetPort(), kFewSecondsMs);
      ASSERT_NE(s, plat::kInvalidSocket) << "the listener did not open again";
      const uint64_t opened = plat::TickCount64();
      EXPECT_LT(opened - start, static_cast<uint64_t>(kFewSecondsMs));
      EXPECT_GT(plat::WaitReadable(s, 1000), 0) << "no word from the server within a second";
      plat::SockClose(s);
      TTelnetClient next;
      ASSERT_TRUE(next.Connect(srv.TelnetPort()));
      EXPECT_TRUE(ReachNamePrompt(next));
      break;
    }
  }

  // The caller who reads was told why; everyone's connection has ended.
  EXPECT_TRUE(reader.ExpectText(kNotice, 3000)) << reader.Transcript();
  EXPECT_TRUE(reader.WaitClosed(3000));
  for (auto& f : flooders) EXPECT_TRUE(f->HungUpWithin(30000));

  // What the stop wrote, up to its "stopped" (a restart goes on after it).
  std::string log = srv.Log().substr(mark);
  log = log.substr(0, log.find("stopped"));
  EXPECT_EQ(log.find("still closing"), std::string::npos) << log;
  EXPECT_EQ(log.find("did not end"), std::string::npos) << log;
  EXPECT_EQ(Count(log, "disconnected at log-in"), 4u) << srv.Log();
  if (c.end == TEnd::Restart) {
    EXPECT_TRUE(srv.Stop());
  }
}

class StopWithFloodingCallers : public ::testing::TestWithParam<TCase> {};

TEST_P(StopWithFloodingCallers, EndsWithinAFewSeconds) {
  if (GetParam().end == TEnd::Terminate && plat::kPathSep == '\\')
    GTEST_SKIP() << "no signals: the console's close is the Windows form";
  RunCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, StopWithFloodingCallers, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TCase>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

}  // namespace
