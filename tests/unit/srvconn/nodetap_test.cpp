// Node taps without sessions: the tap of a slot is fed as a session's
// terminal would feed it, and the sysop's side opens channels to it.
#include "server/srvconn/nodetap.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "server/srvconn/callerchat.h"
#include "server/srvconn/slots.h"
#include "server/srvutil/log.h"

namespace {

constexpr int kSlot = 2;  // node 3
constexpr int kNode = kSlot + 1;

class NodeTapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLogForTests();
    tap_ = AttachNodeTap(kSlot);
    ASSERT_NE(tap_, nullptr);
  }
  void TearDown() override {
    for (int id : opened_) CloseNodeChannel(id);
    DetachNodeTap(kSlot);
  }
  int Open(ENodeChannel kind, TNodeOpened* opened = nullptr) {
    TNodeOpened o;
    const TResult open = OpenNodeChannel(kind, kNode, &o);
    EXPECT_TRUE(open.ok()) << open.message;
    opened_.push_back(o.Id);
    if (opened) *opened = o;
    return o.Id;
  }
  static TNodeRead Read(int id, int waitMs = 0) {
    TNodeRead got;
    EXPECT_TRUE(ReadNodeChannel(id, waitMs, &got));
    return got;
  }
  static bool Logged(const std::string& text) {
    int64_t next = 0;
    for (const std::string& line : LogSince(0, &next))
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  TTermTap* tap_ = nullptr;
  std::vector<int> opened_;
};

TEST_F(NodeTapTest, ASpyGetsTheScreenSoFarThenEveryByteInOrder) {
  tap_->Copy("old screen", 24, 80);
  tap_->Copy("\x1b[2J\x1b[Hmenu line\r\n", 30, 100);
  TNodeOpened opened;
  const int id = Open(ENodeChannel::Spy, &opened);
  // Only what followed the last clear-screen is the caller's screen.
  EXPECT_EQ(opened.Screen, "\x1b[2J\x1b[Hmenu line\r\n");
  EXPECT_EQ(opened.Rows, 30);
  EXPECT_EQ(opened.Cols, 100);
  EXPECT_TRUE(Logged("sysop watching node 3"));

  tap_->Copy("one ", 30, 100);
  tap_->Copy("two\x1b[1;31m", 30, 100);
  TNodeRead got = Read(id);
  EXPECT_EQ(got.Data, "one two\x1b[1;31m");
  EXPECT_FALSE(got.Resync);
  EXPECT_EQ(got.Dropped, 0u);
  EXPECT_TRUE(Read(id).Data.empty());

  CloseNodeChannel(id);
  EXPECT_TRUE(Logged("sysop watching node 3 ended after 0 s"));
  TNodeRead gone;
  EXPECT_FALSE(ReadNodeChannel(id, 0, &gone));
}

// A spy that stops reading never holds the caller: its buffer stops at its
// bound, the rest is counted as dropped, and the next read starts the
// picture again from the caller's screen.
TEST_F(NodeTapTest, AStalledSpyDropsAndComesRightWithTheScreen) {
  const int id = Open(ENodeChannel::Spy);
  tap_->Copy("\x1b[2J", 24, 80);
  const std::string chunk(1000, 'x');
  size_t sent = 4;
  for (int i = 0; i < 200; ++i) {
    tap_->Copy(chunk, 24, 80);
    sent += chunk.size();
  }
  tap_->Copy("\x1b[2Jthe latest screen", 24, 80);
  sent += 20;
  TNodeRead got = Read(id);
  EXPECT_TRUE(got.Resync);
  EXPECT_EQ(got.Data, "\x1b[2Jthe latest screen");
  // What went into the buffer plus what was dropped is everything sent.
  EXPECT_GT(got.Dropped, 0u);
  EXPECT_LE(sent - got.Dropped, kSpyBufferBytes);
  // After the resync the copy flows again.
  tap_->Copy("next", 24, 80);
  got = Read(id);
  EXPECT_FALSE(got.Resync);
  EXPECT_EQ(got.Data, "next");
  EXPECT_EQ(got.Dropped, 0u);
}

TEST_F(NodeTapTest, TheScreenKeptIsTheNewestPartSinceTheLastClear) {
  tap_->Copy("\x1b[2J", 24, 80);
  tap_->Copy(std::string(kNodeScreenBytes, 'a'), 24, 80);
  tap_->Copy("tail", 24, 80);
  const std::string screen = NodeScreen(kSlot);
  ASSERT_EQ(screen.size(), kNodeScreenBytes);
  EXPECT_EQ(screen.substr(screen.size() - 4), "tail");
}

TEST_F(NodeTapTest, EchoesPastAFullScreenKeepTheNewestPartForEveryReader) {
  // A game that never clears its screen: after a full screen, one-byte
  // echoes. However many came (around the points where the oldest part is
  // cut), the screen, a spy's first picture and a spy's resync give exactly
  // the newest kNodeScreenBytes.
  const size_t counts[] = {1, kNodeScreenBytes - 1, kNodeScreenBytes, kNodeScreenBytes + 1,
                           3 * kNodeScreenBytes + 7};
  for (size_t count : counts) {
    SCOPED_TRACE(count);
    std::string sent = "\x1b[2J" + std::string(kNodeScreenBytes - 4, 'a');
    tap_->Copy(sent, 24, 80);
    for (size_t i = 0; i < count; ++i) {
      const std::string key(1, static_cast<char>('b' + i % 23));
      tap_->Copy(key, 24, 80);
      sent += key;
    }
    const std::string newest = sent.substr(sent.size() - kNodeScreenBytes);
    EXPECT_EQ(NodeScreen(kSlot), newest);
    TNodeOpened opened;
    const int id = Open(ENodeChannel::Spy, &opened);
    EXPECT_EQ(opened.Screen, newest);
    // More than the spy's buffer holds: the spy is resynced with the screen.
    const std::string flood(kSpyBufferBytes + 1, 'z');
    tap_->Copy(flood, 24, 80);
    const TNodeRead got = Read(id);
    EXPECT_TRUE(got.Resync);
    EXPECT_EQ(got.Data, flood.substr(flood.size() - kNodeScreenBytes));
    CloseNodeChannel(id);
  }
}

TEST_F(NodeTapTest, TheScreenStartsAtTheLastClearOfAChunk) {
  // Each case: the screen so far is "\x1b[2Jold", then one chunk comes.
  const std::string big(kNodeScreenBytes + 100, 'b');
  struct TCase {
    std::string chunk, kept;
  } cases[] = {
      {"\x1b[2Jnew", "\x1b[2Jnew"},
      {"a\x1b[2Jb\x1b[2Jc", "\x1b[2Jc"},
      {"x\x1b[2J", "\x1b[2J"},
      {"\x1b\x1b[2J\x1b", "\x1b[2J\x1b"},
      // Not a clear: another sequence, a cut one, the rest without ESC.
      {"\x1b[2Kline\x1b[2", "\x1b[2Jold\x1b[2Kline\x1b[2"},
      {"[2J", "\x1b[2Jold[2J"},
      // Larger than what is kept: the newest part.
      {big, big.substr(100)},
      {"\x1b[2J" + big, ("\x1b[2J" + big).substr(104)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.chunk.substr(0, 20)));
    tap_->Copy("\x1b[2Jold", 24, 80);
    tap_->Copy(c.chunk, 24, 80);
    const std::string kept = NodeScreen(kSlot);
    EXPECT_LE(kept.size(), kNodeScreenBytes);
    EXPECT_EQ(kept, c.kept);
  }
}

TEST_F(NodeTapTest, ASpysKeysReachTheSessionWithinTheirBound) {
  const int id = Open(ENodeChannel::Spy);
  EXPECT_FALSE(NodeNeedsAttention(kSlot));
  const TResult sent = SendNodeChannel(id, "exit 7\r");
  ASSERT_TRUE(sent.ok()) << sent.message;
  EXPECT_TRUE(NodeNeedsAttention(kSlot));
  TNodeWork work = TakeNodeWork(kSlot, true);
  EXPECT_EQ(work.Keys, "exit 7\r");
  EXPECT_FALSE(work.ChatWanted);
  EXPECT_FALSE(NodeNeedsAttention(kSlot));
  // A session that takes no keys is not flooded by them.
  ASSERT_TRUE(SendNodeChannel(id, std::string(kSysopKeyBytes, 'k')).ok());
  const TResult full = SendNodeChannel(id, "k");
  EXPECT_EQ(full.code, EFailure::kBusy);
  EXPECT_EQ(full.Sentence(), "The caller's session is not taking keys now.");
  EXPECT_EQ(TakeNodeWork(kSlot, true).Keys.size(), kSysopKeyBytes);
}

TEST_F(NodeTapTest, ChannelsOnlyOpenToALiveNodeAndEndWithTheCaller) {
  struct TCase {
    int node;
    const char* error;
  } cases[] = {
      {kNode + 1, "No caller on node 4."},
      {0, "No caller on node 0."},
      {-5, "No caller on node -5."},
      {kTappedSlots + 1, "No caller on node 1025."},
  };
  for (const TCase& c : cases) {
    TNodeOpened opened;
    const TResult open = OpenNodeChannel(ENodeChannel::Spy, c.node, &opened);
    EXPECT_EQ(open.code, EFailure::kNotFound) << c.node;
    EXPECT_EQ(open.Sentence(), c.error);
  }
  const int spy = Open(ENodeChannel::Spy);
  const int chat = Open(ENodeChannel::Chat);
  TNodeOpened second;
  const TResult again = OpenNodeChannel(ENodeChannel::Chat, kNode, &second);
  EXPECT_EQ(again.code, EFailure::kBusy);
  EXPECT_EQ(again.Sentence(), "Node 3 is in a chat already.");

  // A reader waiting for output wakes when the caller leaves.
  TNodeRead got;
  std::thread leave([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    DetachNodeTap(kSlot);
  });
  ASSERT_TRUE(ReadNodeChannel(spy, 5000, &got));
  leave.join();
  EXPECT_TRUE(got.Ended);
  EXPECT_TRUE(Read(chat).Ended);
  const TResult left = SendNodeChannel(spy, "x");
  EXPECT_EQ(left.code, EFailure::kNotFound);
  EXPECT_EQ(left.Sentence(), "The caller has left.");
  EXPECT_FALSE(SendNodeMessage(kNode, "anyone?"));
}

TEST_F(NodeTapTest, AChatCarriesLinesBothWaysUntilTheSysopEndsIt) {
  const int chat = Open(ENodeChannel::Chat);
  EXPECT_TRUE(Logged("sysop chat with node 3"));
  ASSERT_TRUE(NodeNeedsAttention(kSlot));
  ASSERT_TRUE(TakeNodeWork(kSlot, true).ChatWanted);
  const int begun = BeginCallerChat(kSlot);
  ASSERT_EQ(begun, chat);
  // Once the caller's side runs, it is not asked for again.
  EXPECT_FALSE(TakeNodeWork(kSlot, true).ChatWanted);

  const TResult sent = SendNodeChannel(chat, "Hello there");
  ASSERT_TRUE(sent.ok()) << sent.message;
  std::vector<std::string> heard;
  ASSERT_TRUE(ExchangeChatLines(kSlot, chat, {"help me", std::string(500, 'z')}, &heard));
  EXPECT_EQ(heard, std::vector<std::string>{"Hello there"});
  // A line is cut to its bound; each ends with a line feed.
  EXPECT_EQ(Read(chat).Data, "help me\n" + std::string(kChatLineLength, 'z') + "\n");

  CloseNodeChannel(chat);
  opened_.clear();
  EXPECT_TRUE(NodeNeedsAttention(kSlot));
  EXPECT_FALSE(ExchangeChatLines(kSlot, chat, {}, &heard));
  EXPECT_TRUE(Logged("sysop chat with node 3 ended after 0 s"));
  // A new chat may begin now.
  Open(ENodeChannel::Chat);
}

TEST_F(NodeTapTest, ACallerWhoLeavesAChatEndsTheSysopsSide) {
  const int chat = Open(ENodeChannel::Chat);
  ASSERT_EQ(BeginCallerChat(kSlot), chat);
  EndCallerChat(kSlot, chat);
  EXPECT_TRUE(Read(chat).Ended);
  EXPECT_EQ(SendNodeChannel(chat, "still there?").code, EFailure::kNotFound);
}

TEST_F(NodeTapTest, MessagesWaitForTheMenuAndOnlyTheNewestAreKept) {
  for (int i = 1; i <= 10; ++i) ASSERT_TRUE(SendNodeMessage(kNode, "m" + std::to_string(i)));
  // In a game that shows them only at the menu, they stay queued.
  EXPECT_TRUE(TakeNodeWork(kSlot, false).Messages.empty());
  std::vector<std::string> got = TakeNodeWork(kSlot, true).Messages;
  ASSERT_EQ(got.size(), kNodeMessagesKept);
  EXPECT_EQ(got.front(), "m3");
  EXPECT_EQ(got.back(), "m10");
  EXPECT_TRUE(TakeNodeWork(kSlot, true).Messages.empty());
  EXPECT_EQ(SendMessageToAll("to all"), 1);
  EXPECT_EQ(TakeNodeWork(kSlot, true).Messages, std::vector<std::string>{"to all"});
}

// The caller's thread copies while a console reads: nothing is lost or torn
// while the reader keeps up (run under the thread sanitizer too).
TEST_F(NodeTapTest, CopiesAndReadsOnTwoThreadsKeepEveryByteInOrder) {
  const int id = Open(ENodeChannel::Spy);
  std::thread caller([this] {
    for (int i = 0; i < 2000; ++i) tap_->Copy(std::to_string(i) + ",", 24, 80);
  });
  std::string all;
  bool resynced = false;
  while (all.size() < 8890 && !resynced) {
    TNodeRead got = Read(id, 100);
    resynced = got.Resync;
    all += got.Data;
  }
  caller.join();
  if (resynced) GTEST_SKIP() << "the reader fell behind on this machine";
  std::string want;
  for (int i = 0; i < 2000; ++i) want += std::to_string(i) + ",";
  EXPECT_EQ(all, want);
}

}  // namespace

namespace {

TEST(RedrawKey, TheSettingNamesTheBytesTheGameGets) {
  const struct {
    const char* setting;
    std::string bytes;
  } cases[] = {
      {"^L", "\x0c"}, {"^l", "\x0c"}, {" ^R ", "\x12"}, {"^[", "\x1b"}, {"Enter", "\r"},
      {"esc", "\x1b"}, {"r", "r"},    {"", ""},         {"^", "^"},     {"^1", ""},
      {"F5", ""},     {"Ctrl-L", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(RedrawKeyBytes(c.setting), c.bytes) << c.setting;
}

}  // namespace
