// The door relay over a real loopback connection, running the test door
// (tests/door/testdoor.cpp, built next to this program) as the game.
#include "server/srvconn/relay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/net.h"
#include "platform/runfile.h"
#include "server/srvconn/nodetap.h"
#include "server/srvconn/slots.h"
#include "server/srvutil/log.h"
#include "server/srvutil/settings.h"

namespace {

std::string TestDoorPath() {
  const std::string exe = plat::ExecutablePath();
  const std::string name = plat::kPathSep == '\\' ? "testdoor.exe" : "testdoor";
  return exe.substr(0, exe.find_last_of("/\\") + 1) + name;
}

// The flood pattern of the test door: byte i is i mod 256.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 256);
  return s;
}

// FNV-1a, as the test door's "take" reports it.
std::string Fnv(const std::string& bytes) {
  uint32_t h = 2166136261u;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 16777619u;
  }
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(h));
  return hex;
}

// The caller's end of the connection: every byte as it came off the wire.
class TCaller {
 public:
  explicit TCaller(plat::TSocketHandle sock) : sock_(sock) {}
  ~TCaller() { HangUp(); }

  bool Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      int n = plat::SockSend(sock_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  void HangUp() {
    plat::SockClose(sock_);
    sock_ = plat::kInvalidSocket;
  }
  // Reads until `text` has come after the last match; consumes up to its end.
  ::testing::AssertionResult WaitFor(const std::string& text, int ms = 5000) {
    const uint64_t end = plat::TickCount64() + static_cast<uint64_t>(ms);
    for (;;) {
      size_t at = got_.find(text, cursor_);
      if (at != std::string::npos) {
        last_ = got_.substr(cursor_, at - cursor_);
        cursor_ = at + text.size();
        return ::testing::AssertionSuccess();
      }
      if (closed_ || plat::TickCount64() >= end)
        return ::testing::AssertionFailure()
               << "no \"" << text << "\"; the rest: \"" << got_.substr(cursor_, 400) << "\"";
      ReadSome(50);
    }
  }
  // What came between the previous match and the last one.
  const std::string& Before() const { return last_; }

 private:
  void ReadSome(int ms) {
    if (sock_ == plat::kInvalidSocket || plat::WaitReadable(sock_, ms) != 1) return;
    char buf[65536];
    int n = plat::SockRecv(sock_, buf, sizeof buf);
    if (n <= 0)
      closed_ = true;
    else
      got_.append(buf, static_cast<size_t>(n));
  }

  plat::TSocketHandle sock_;
  std::string got_, last_;
  size_t cursor_ = 0;
  bool closed_ = false;
};

class RelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!plat::FileExists(TestDoorPath()))
      GTEST_SKIP() << "the test door is not built: " << TestDoorPath();
    ASSERT_TRUE(plat::NetStartup());
    dir_ = plat::MakeTempDir("kelvrelay");
    ASSERT_FALSE(dir_.empty());
    SetConsoleEcho(false);
    ResetLogForTests();
    SetSlotCount(2);
    slot_ = ClaimSlot(nullptr, "127.0.0.1", true);
    ASSERT_EQ(slot_, 0);
    SetSlotState(slot_, "playing", 'A', 1);
  }

  void TearDown() override {
    if (runner_.joinable()) runner_.join();
    relay_.reset();
    term_.reset();
    caller_.reset();
    for (int i = 0; i < SlotCount(); ++i) ReleaseSlot(i);
    SetSlotCount(0);
    if (!dir_.empty()) plat::RemoveTree(dir_);
  }

  // The connection and a relay over it; `telnet` doubles IAC bytes.
  void Open(bool telnet) {
    plat::TSocketHandle listener = plat::TcpListen("127.0.0.1", 0, 1);
    ASSERT_NE(listener, plat::kInvalidSocket);
    plat::TSocketHandle near = plat::TcpConnect("127.0.0.1", plat::SockLocalPort(listener));
    std::string peer;
    plat::TSocketHandle far = plat::TcpAccept(listener, 2000, &peer);
    plat::SockClose(listener);
    ASSERT_NE(far, plat::kInvalidSocket);
    caller_.reset(new TCaller(near));
    term_.reset(new TTerm(far, telnet, peer));
    term_->SetAnsi(true);
    relay_.reset(new TDoorRelay(*term_, slot_, "Tester", -1));
  }

  // Runs the test door on its own thread; the test plays the caller.
  void Start(const std::vector<std::string>& args = {}) {
    runner_ = std::thread([this, args] {
      code_ = relay_->Run(TestDoorPath(), args, dir_);
      done_ = true;
    });
  }
  ::testing::AssertionResult Finish(int ms = 10000) {
    const uint64_t end = plat::TickCount64() + static_cast<uint64_t>(ms);
    while (!done_ && plat::TickCount64() < end) plat::SleepMs(5);
    if (!done_) return ::testing::AssertionFailure() << "the relay did not end in " << ms << " ms";
    runner_.join();
    return ::testing::AssertionSuccess();
  }

  static bool Logged(const std::string& text, int ms = 5000) {
    const uint64_t end = plat::TickCount64() + static_cast<uint64_t>(ms);
    for (;;) {
      int64_t next = 0;
      for (const std::string& line : LogSince(0, &next))
        if (line.find(text) != std::string::npos) return true;
      if (plat::TickCount64() >= end) return false;
      plat::SleepMs(10);
    }
  }

  std::string dir_;
  int slot_ = -1;
  std::unique_ptr<TCaller> caller_;
  std::unique_ptr<TTerm> term_;
  std::unique_ptr<TDoorRelay> relay_;
  std::thread runner_;
  std::atomic<bool> done_{false};
  std::atomic<int> code_{-100};
};

TEST_F(RelayTest, KeysAndOutputMoveBothWaysAtOnceAndTheExitCodeComesBack) {
  Open(false);
  Start({"-x", "two words"});
  ASSERT_TRUE(caller_->WaitFor("ARG 2 two words\r\n"));
  ASSERT_TRUE(caller_->WaitFor("CWD "));
  ASSERT_TRUE(caller_->WaitFor("\r\n"));
  EXPECT_EQ(caller_->Before(), plat::FullPath(dir_));
  ASSERT_TRUE(caller_->WaitFor("READY\r\n"));
  caller_->Send("echo on\r");
  // A hundred round trips, one key each: a relay that looks at the game's
  // output only between 20 ms waits for the caller needs at least 2 seconds;
  // an event-driven one needs a few milliseconds each, even on a busy machine.
  const uint64_t start = plat::TickCount64();
  for (int i = 0; i < 100; ++i) {
    const std::string key(1, static_cast<char>('a' + i % 26));
    caller_->Send(key);
    ASSERT_TRUE(caller_->WaitFor(key)) << "round trip " << i;
  }
  EXPECT_LT(plat::TickCount64() - start, 1900u) << "output did not come back at once";
  caller_->Send("\rexit 5\r");
  ASSERT_TRUE(caller_->WaitFor("BYE 5\r\n"));
  ASSERT_TRUE(Finish());
  EXPECT_EQ(code_, 5);
  EXPECT_EQ(relay_->StopReason(), "");
  EXPECT_FALSE(Logged("in a game", 0));
}

TEST_F(RelayTest, FloodReachesATelnetCallerWholeWithIacDoubled) {
  Open(true);
  Start();
  ASSERT_TRUE(caller_->WaitFor("READY\r\n"));
  const size_t n = 1 << 20;
  // The door ends right after its flood: what it wrote last still arrives.
  caller_->Send("flood " + std::to_string(n) + "\rexit 3\r");
  ASSERT_TRUE(caller_->WaitFor("FLOOD BEGIN\r\n"));
  ASSERT_TRUE(caller_->WaitFor("\r\nFLOOD END\r\nBYE 3\r\n", 20000));
  std::string expected;
  for (char c : Pattern(n)) {
    expected.push_back(c);
    if (static_cast<unsigned char>(c) == 255) expected.push_back(c);
  }
  EXPECT_EQ(caller_->Before().size(), expected.size());
  EXPECT_TRUE(caller_->Before() == expected) << "the flood arrived changed";
  ASSERT_TRUE(Finish());
  EXPECT_EQ(code_, 3);
}

TEST_F(RelayTest, KeysTypedWhileTheGameDoesNotReadAreAllDelivered) {
  Open(false);
  Start();
  ASSERT_TRUE(caller_->WaitFor("READY\r\n"));
  // Far more than a pipe and the relay's key buffer hold together: the rest
  // waits in the connection until the game reads again.
  std::string payload;
  for (size_t i = 0; i < 400000; ++i) payload.push_back(static_cast<char>('A' + (i * 7) % 58));
  caller_->Send("sleep 1500\r");
  std::thread typist([&] {
    caller_->Send("take " + std::to_string(payload.size()) + "\r" + payload + "exit 0\r");
  });
  EXPECT_TRUE(caller_->WaitFor("AWAKE\r\n", 5000));
  EXPECT_TRUE(caller_->WaitFor(
      "TOOK " + std::to_string(payload.size()) + " " + Fnv(payload) + "\r\n", 10000));
  EXPECT_TRUE(caller_->WaitFor("BYE 0\r\n"));
  typist.join();
  ASSERT_TRUE(Finish());
  EXPECT_EQ(code_, 0);
}

TEST_F(RelayTest, KickIsSeenWhileKeysWaitForAGameThatReadsNothing) {
  Open(false);
  Start();
  ASSERT_TRUE(caller_->WaitFor("READY\r\n"));
  caller_->Send("sleep 3000\r");
  // The typist fills the pipe, the relay's key buffer and the connection,
  // and then blocks until the connection is closed at the end.
  std::thread typist([&] { caller_->Send(std::string(1 << 20, 'k')); });
  plat::SleepMs(500);
  KickSlot(slot_);
  EXPECT_TRUE(Logged("[1] Tester kicked in a game", 1000));
  EXPECT_TRUE(caller_->WaitFor("The sysop has closed this connection.", 1000));
  // The door wakes, finds its input ended and quits.
  ASSERT_TRUE(Finish());
  EXPECT_EQ(code_, 0);
  term_.reset();
  typist.join();
}

TEST_F(RelayTest, CallerWhoReadsNothingDoesNotHoldUpTheRelay) {
  Open(false);
  relay_->StallMs = 300;
  Start();
  ASSERT_TRUE(caller_->WaitFor("READY\r\n"));
  // The game floods more than every buffer on the way holds while the caller
  // reads nothing.
  caller_->Send("flood 67108864\r");
  plat::SleepMs(500);
  KickSlot(slot_);
  EXPECT_TRUE(Logged("[1] Tester kicked in a game", 1000));
  // The caller never takes the rest and counts as gone after StallMs; the
  // game's output is then read and dropped, so it finishes and sees its
  // input end.
  ASSERT_TRUE(Finish(20000));
  EXPECT_EQ(code_, 0);
  EXPECT_EQ(relay_->StopReason(), "kicked");
  EXPECT_FALSE(Logged("did not quit", 0));
}

TEST_F(RelayTest, KickTellsTheCallerThenLetsTheGameEnd) {
  Open(false);
  Start();
  ASSERT_TRUE(caller_->WaitFor("READY\r\n"));
  KickSlot(slot_);
  ASSERT_TRUE(caller_->WaitFor("\r\n\x1b[1;31mThe sysop has closed this connection.\x1b[0m\r\n"));
  // Its input closed, the door says so and ends; the caller still sees that.
  ASSERT_TRUE(caller_->WaitFor("EOF\r\n"));
  ASSERT_TRUE(Finish());
  EXPECT_EQ(code_, 0);
  EXPECT_TRUE(Logged("[1] Tester kicked in a game", 0));
}

TEST_F(RelayTest, IdleCallerIsStoppedButTypingKeepsThemOn) {
  Open(false);
  term_->SetAnsi(false);
  relay_->IdleMs = 400;
  Start();
  ASSERT_TRUE(caller_->WaitFor("READY\r\n"));
  // Keys every 100 ms for a second: never idle for 400 ms.
  for (int i = 0; i < 10; ++i) {
    caller_->Send("x");
    plat::SleepMs(100);
  }
  EXPECT_FALSE(done_);
  const uint64_t quiet = plat::TickCount64();
  ASSERT_TRUE(caller_->WaitFor("\r\nIdle too long - goodbye.\r\n", 3000));
  EXPECT_GE(plat::TickCount64() - quiet, 250u);
  EXPECT_EQ(caller_->Before().find('\x1b'), std::string::npos);  // no colours for a plain terminal
  ASSERT_TRUE(caller_->WaitFor("EOF\r\n"));
  ASSERT_TRUE(Finish());
  EXPECT_EQ(relay_->StopReason(), "idle");
  EXPECT_TRUE(Logged("[1] Tester idle in a game", 0));
}

TEST_F(RelayTest, GameThatIgnoresEndOfInputIsStoppedWithItsChildren) {
  Open(false);
  relay_->QuitMs = 400;
  const std::string lock = dir_ + plat::kPathSep + "child.lock";
  Start();
  ASSERT_TRUE(caller_->WaitFor("READY\r\n"));
  caller_->Send("ignore-eof\rspawn-child " + lock + "\r");
  ASSERT_TRUE(caller_->WaitFor("CHILD HOLDS LOCK\r\n"));
  plat::TRunFile probe;
  ASSERT_FALSE(probe.Acquire(lock));
  const uint64_t hungUp = plat::TickCount64();
  caller_->HangUp();
  ASSERT_TRUE(Finish());
  EXPECT_GE(plat::TickCount64() - hungUp, 350u) << "stopped before its time was up";
  EXPECT_EQ(code_, 1);
  EXPECT_EQ(relay_->StopReason(), "hung up");
  EXPECT_TRUE(Logged("[1] Tester hung up in a game", 0));
  EXPECT_TRUE(Logged("[1] game did not quit; stopping it", 0));
  // The grandchild went with it.
  const uint64_t end = plat::TickCount64() + 3000;
  bool freed = false;
  while (!(freed = probe.Acquire(lock)) && plat::TickCount64() < end) plat::SleepMs(20);
  EXPECT_TRUE(freed) << "the game's child outlived it";
}

TEST_F(RelayTest, ProgramThatCannotStartAnswersMinusOne) {
  Open(false);
  const std::string missing = dir_ + plat::kPathSep + "no-such-game";
  EXPECT_EQ(relay_->Run(missing, {"-p", dir_}, dir_), -1);
  EXPECT_FALSE(relay_->StartError().empty());
  EXPECT_TRUE(Logged("[1] unable to run " + missing + ": " + relay_->StartError(), 0));
}

TEST(DoorQuitMs, ThirtySecondsUnlessAPositiveNumberIsGiven) {
  EXPECT_EQ(DoorQuitMsFromText(nullptr), 30000);
  EXPECT_EQ(DoorQuitMsFromText(""), 30000);
  EXPECT_EQ(DoorQuitMsFromText("0"), 30000);
  EXPECT_EQ(DoorQuitMsFromText("-5"), 30000);
  EXPECT_EQ(DoorQuitMsFromText("soon"), 30000);
  EXPECT_EQ(DoorQuitMsFromText(" 1500 "), 1500);
}

}  // namespace

namespace {

// A sysop's chat in the middle of a game: the caller's keys go to the chat,
// not the game, and at its end the game is given its redraw key, or the
// caller is asked to press one.
TEST_F(RelayTest, AChatHoldsTheGameAndItsEndRedrawsOrAsksForAKey) {
  for (const std::string& redraw : {std::string("\x0c"), std::string()}) {
    SCOPED_TRACE(redraw.empty() ? "no redraw key" : "redraw key ^L");
    Open(false);
    term_->SetTap(AttachNodeTap(slot_));
    relay_->RedrawKey = redraw;
    done_ = false;
    Start();
    ASSERT_TRUE(caller_->WaitFor("READY\r\n"));
    caller_->Send("echo on\r");
    caller_->Send("y");
    ASSERT_TRUE(caller_->WaitFor("y"));

    TNodeOpened opened;
    const TResult open = OpenNodeChannel(ENodeChannel::Chat, slot_ + 1, &opened);
    ASSERT_TRUE(open.ok()) << open.message;
    ASSERT_TRUE(caller_->WaitFor("The sysop would like a word with you."));
    const TResult sent = SendNodeChannel(opened.Id, "Hi from the sysop");
    ASSERT_TRUE(sent.ok()) << sent.message;
    ASSERT_TRUE(caller_->WaitFor("Hi from the sysop"));
    caller_->Send("exit 4\r");
    std::string said;
    for (int i = 0; i < 50 && said.find('\n') == std::string::npos; ++i) {
      TNodeRead got;
      ASSERT_TRUE(ReadNodeChannel(opened.Id, 100, &got));
      said += got.Data;
    }
    EXPECT_EQ(said, "exit 4\n");
    CloseNodeChannel(opened.Id);
    // The screen as the server last drew it comes back first.
    ASSERT_TRUE(caller_->WaitFor("READY\r\n"));
    if (redraw.empty()) {
      ASSERT_TRUE(caller_->WaitFor("Back to the game: press a key to redraw."));
    } else {
      ASSERT_TRUE(caller_->WaitFor(redraw));  // the game read it (and echoed it)
    }
    caller_->Send("\rexit 6\r");
    ASSERT_TRUE(caller_->WaitFor("BYE 6\r\n"));
    ASSERT_TRUE(Finish());
    EXPECT_EQ(code_, 6);  // "exit 4" went to the sysop, never to the game
    DetachNodeTap(slot_);
    runner_ = std::thread();
  }
}

}  // namespace
