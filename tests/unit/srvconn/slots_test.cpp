// The connection slot table and the node choice, without sessions: slots are
// claimed with no thread, so kicks only set the flag here.
#include "server/srvconn/slots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/srvutil/settings.h"

namespace {

class SlotsTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(4); }
  void TearDown() override { Reset(0); }

  static void Reset(int n) {
    for (int i = 0; i < SlotCount(); ++i) ReleaseSlot(i);
    SetSlotCount(n);
  }
  static int Claim(const std::string& address = "10.0.0.1", bool telnet = true) {
    return ClaimSlot(nullptr, address, telnet);
  }
  static TSlotInfo Copy(int index) {
    std::lock_guard<std::recursive_mutex> hold(SlotLock());
    return SlotTable().at(index);
  }
  static void SetSince(int index, int hour, int minute) {
    std::lock_guard<std::recursive_mutex> hold(SlotLock());
    SlotTable().at(index).since = plat::TLocalTime{2026, 3, 4, hour, minute, 59};
  }
  static TGameCfg Game(char letter, int maxNodes) {
    TGameCfg g;
    g.Letter = letter;
    g.Name = std::string("Game ") + letter;
    g.MaxNodes = maxNodes;
    return g;
  }
};

TEST_F(SlotsTest, ClaimsFirstFreeSlotUntilFull) {
  EXPECT_EQ(Claim(), 0);
  EXPECT_EQ(Claim(), 1);
  EXPECT_EQ(Claim(), 2);
  EXPECT_EQ(Claim(), 3);
  EXPECT_EQ(Claim(), -1);
  EXPECT_EQ(ConnectionCount(), 4);

  ReleaseSlot(1);
  EXPECT_EQ(ConnectionCount(), 3);
  EXPECT_EQ(Claim(), 1);  // the lowest free index, not the next one
  EXPECT_EQ(Claim(), -1);
}

TEST_F(SlotsTest, ClaimFillsEveryFieldAfreshAndReleaseClearsTheThread) {
  int i = Claim("10.0.0.9", true);
  SetSlotUser(i, "Alice");
  SetSlotState(i, "playing", 'C', 7);
  KickSlot(i);
  ASSERT_TRUE(SlotKicked(i));
  ReleaseSlot(i);
  TSlotInfo freed = Copy(i);
  EXPECT_FALSE(freed.used);
  EXPECT_EQ(freed.thread, nullptr);
  EXPECT_TRUE(SlotKicked(i));  // stays until the slot is claimed again

  ASSERT_EQ(Claim("192.168.1.20", false), i);
  TSlotInfo s = Copy(i);
  EXPECT_TRUE(s.used);
  EXPECT_EQ(s.address, "192.168.1.20");
  EXPECT_EQ(s.via, "rlogin");
  EXPECT_EQ(s.user, "");
  EXPECT_EQ(s.state, "log-in");
  EXPECT_EQ(s.game, ' ');
  EXPECT_EQ(s.node, 0);
  EXPECT_FALSE(SlotKicked(i));
  EXPECT_EQ(s.wake, nullptr);
  EXPECT_GE(s.since.year, 2000);
}

TEST_F(SlotsTest, WhoListLinesInIndexOrder) {
  Claim("10.0.0.1");              // slot 1: still at the name prompt
  Claim("10.0.0.2");              // slot 2: released below
  Claim("203.0.113.254", false);  // slot 3: playing
  Claim("10.0.0.4");              // slot 4: a long name
  ReleaseSlot(1);
  SetSlotUser(2, "Bob@FOO");
  SetSlotState(2, "playing", 'A', 3);
  const std::string longName = "Abcdefghij Klmnopqrst Uvwxyz 0123";  // 33 characters
  SetSlotUser(3, longName);
  SetSlotState(3, "kelvcfg B", ' ', 0);
  SetSince(0, 9, 5);
  SetSince(2, 23, 0);
  SetSince(3, 0, 59);

  std::vector<std::string> who = WhoList();
  ASSERT_EQ(who.size(), 3u);
  EXPECT_EQ(who[0], "  1                       telnet 10.0.0.1        -     log-in     09:05");
  EXPECT_EQ(who[1], "  3  Bob@FOO              rlogin 203.0.113.254   A3    playing    23:00");
  // A name longer than its column is cut, so the columns stay aligned.
  EXPECT_EQ(who[2],
            "  4  " + longName.substr(0, 20) + " telnet 10.0.0.4        -     kelvcfg B  00:59");
}

TEST_F(SlotsTest, KickSlotIgnoresBadIndexesAndFreeSlots) {
  Claim();
  Claim();
  ReleaseSlot(1);
  for (int index : {-1, -100, 4, 1000, 1}) KickSlot(index);
  for (int i = 0; i < SlotCount(); ++i) EXPECT_FALSE(SlotKicked(i)) << "slot " << i;
  EXPECT_FALSE(SlotKicked(-1));
  EXPECT_FALSE(SlotKicked(4));

  KickSlot(0);
  EXPECT_TRUE(SlotKicked(0));
}

TEST_F(SlotsTest, KickSetsTheRegisteredWakeEventUntilItIsRemoved) {
  const int i = Claim();
  SetSlotState(i, "playing", 'B', 1);
  plat::TWakeEvent wake;
  ASSERT_TRUE(wake.Valid());
  SetSlotWake(i, &wake);
  KickSlot(i);
  EXPECT_TRUE(wake.IsSet());
  EXPECT_TRUE(SlotKicked(i));

  wake.Reset();
  SetSlotWake(i, nullptr);
  KickSlot(i);
  EXPECT_FALSE(wake.IsSet());  // no longer registered: never touched

  // A released slot forgets its event, so a kick after the session ended
  // cannot reach an event that is gone.
  SetSlotWake(i, &wake);
  ReleaseSlot(i);
  ASSERT_EQ(Claim(), i);
  KickSlot(i);
  EXPECT_FALSE(wake.IsSet());
}

TEST_F(SlotsTest, KickAllKicksEveryUsedSlot) {
  Claim();
  Claim();
  Claim();
  ReleaseSlot(1);
  KickAll();
  EXPECT_TRUE(SlotKicked(0));
  EXPECT_FALSE(SlotKicked(1));
  EXPECT_TRUE(SlotKicked(2));
  EXPECT_FALSE(SlotKicked(3));
}

TEST_F(SlotsTest, GameCountsAndKickGameCountOnlyUsedSlotsOfThatGame) {
  for (int i = 0; i < 4; ++i) Claim();
  SetSlotState(0, "playing", 'B', 1);
  SetSlotState(1, "menu", ' ', 0);
  SetSlotState(2, "playing", 'B', 2);
  SetSlotState(3, "playing", 'C', 1);
  EXPECT_EQ(PlayersInGame('B'), 2);
  EXPECT_EQ(PlayersInGame('C'), 1);
  EXPECT_EQ(PlayersInGame('Z'), 0);

  ReleaseSlot(3);  // a freed slot keeps its old game letter but counts no more
  EXPECT_EQ(PlayersInGame('C'), 0);
  EXPECT_EQ(KickGame('C'), 0);
  EXPECT_EQ(KickGame('Z'), 0);

  EXPECT_EQ(KickGame('B'), 2);
  EXPECT_TRUE(SlotKicked(0));
  EXPECT_FALSE(SlotKicked(1));
  EXPECT_TRUE(SlotKicked(2));
}

TEST_F(SlotsTest, SetSlotCountKeepsATableInUse) {
  Claim();
  SetSlotCount(10);
  EXPECT_EQ(SlotCount(), 4);
  SetSlotCount(-5);
  EXPECT_EQ(SlotCount(), 4);

  ReleaseSlot(0);
  SetSlotCount(2);
  EXPECT_EQ(SlotCount(), 2);
  EXPECT_EQ(ConnectionCount(), 0);
}

TEST_F(SlotsTest, ZeroOrNegativeCountGivesNoSlots) {
  for (int n : {0, -1, -2147483647}) {
    SetSlotCount(n);
    EXPECT_EQ(SlotCount(), 0) << n;
    EXPECT_EQ(Claim(), -1) << n;
    EXPECT_TRUE(WhoList().empty());
    KickSlot(0);  // nothing to kick, nothing to crash
  }
}

TEST_F(SlotsTest, ChooseNodeTakesTheLowestFreeNodeOfThatGame) {
  for (int i = 0; i < 4; ++i) Claim();
  TGameCfg a = Game('A', 3);
  TGameCfg b = Game('B', 3);
  EXPECT_EQ(ChooseNode(0, a), 1);
  EXPECT_EQ(ChooseNode(1, a), 2);
  EXPECT_EQ(ChooseNode(2, b), 1);  // nodes are counted per game
  TSlotInfo s = Copy(1);
  EXPECT_EQ(s.game, 'A');
  EXPECT_EQ(s.node, 2);
  EXPECT_EQ(s.state, "playing");

  SetSlotState(0, "menu", ' ', 0);  // node 1 of A is left
  EXPECT_EQ(ChooseNode(3, a), 1);

  ReleaseSlot(1);  // a session that ends frees its node too
  SetSlotState(0, "menu", ' ', 0);
  EXPECT_EQ(ChooseNode(0, a), 2);
}

TEST_F(SlotsTest, ChooseNodeWithEveryNodeBusyLeavesTheSlotAlone) {
  for (int i = 0; i < 3; ++i) Claim();
  TGameCfg a = Game('A', 2);
  ASSERT_EQ(ChooseNode(0, a), 1);
  ASSERT_EQ(ChooseNode(1, a), 2);
  SetSlotState(2, "menu", ' ', 0);
  EXPECT_EQ(ChooseNode(2, a), 0);
  TSlotInfo s = Copy(2);
  EXPECT_EQ(s.state, "menu");
  EXPECT_EQ(s.game, ' ');
  EXPECT_EQ(s.node, 0);

  EXPECT_EQ(ChooseNode(2, Game('A', 1)), 0);  // MaxNodes lowered below a node in use
  EXPECT_EQ(ChooseNode(2, Game('A', 0)), 0);
  EXPECT_EQ(ChooseNode(3, a), 0);  // a free slot gets no node
  EXPECT_EQ(ChooseNode(-1, a), 0);
  EXPECT_EQ(ChooseNode(99, a), 0);
}

TEST_F(SlotsTest, CallersChoosingAtTheSameMomentNeverShareANode) {
  constexpr int kCallers = 16;
  Reset(kCallers);
  for (int i = 0; i < kCallers; ++i) ASSERT_EQ(Claim(), i);
  TGameCfg a = Game('A', kCallers);
  std::vector<int> nodes(kCallers, -1);
  std::vector<std::thread> callers;
  for (int i = 0; i < kCallers; ++i) callers.emplace_back([&, i] { nodes[i] = ChooseNode(i, a); });
  for (auto& t : callers) t.join();
  std::set<int> distinct(nodes.begin(), nodes.end());
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kCallers));
  EXPECT_EQ(*distinct.begin(), 1);
  EXPECT_EQ(*distinct.rbegin(), kCallers);
}

TEST_F(SlotsTest, AClosedGameGivesNoNodeUntilEveryCloseIsUndone) {
  for (int i = 0; i < 2; ++i) Claim();
  TGameCfg a = Game('A', 2);
  CloseGame('a');  // by letter, any case
  CloseGame('A');  // two resets at once
  EXPECT_FALSE(GameOpen(a));
  EXPECT_EQ(ChooseNode(0, a), kGameClosed);
  EXPECT_EQ(Copy(0).state, "log-in");  // the slot is left as it was
  EXPECT_TRUE(GameOpen(Game('B', 2)));
  ReopenGame('A');
  EXPECT_EQ(ChooseNode(0, a), kGameClosed);
  ReopenGame('A');
  EXPECT_TRUE(GameOpen(a));
  EXPECT_EQ(ChooseNode(0, a), 1);
  ReopenGame('A');  // one reopen too many does not pre-open a later close
  CloseGame('A');
  EXPECT_EQ(ChooseNode(1, a), kGameClosed);
  ReopenGame('A');

  a.Enabled = false;  // closed in the settings
  EXPECT_FALSE(GameOpen(a));
  EXPECT_EQ(ChooseNode(1, a), kGameClosed);
}

// A close and a caller's visit race: every visit either got its node before
// the close (and so counts as a player the reset must wait for) or is refused.
TEST_F(SlotsTest, NoVisitBeginsAfterTheGameIsClosed) {
  constexpr int kCallers = 8;
  Reset(kCallers);
  for (int i = 0; i < kCallers; ++i) ASSERT_EQ(Claim(), i);
  TGameCfg a = Game('A', kCallers);
  for (int round = 0; round < 50; ++round) {
    for (int i = 0; i < kCallers; ++i) SetSlotState(i, "menu", ' ', 0);
    std::vector<int> nodes(kCallers, 0);
    int playersAtClose = -1;
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; ++i)
      callers.emplace_back([&, i] { nodes[i] = ChooseNode(i, a); });
    std::thread reset([&] {
      CloseGame('A');
      // From here on no node is given out: the count is final.
      playersAtClose = PlayersInGame('A');
    });
    for (auto& t : callers) t.join();
    reset.join();
    int got = 0;
    for (int node : nodes) got += node > 0 ? 1 : 0;
    EXPECT_EQ(got, playersAtClose) << "round " << round;
    EXPECT_EQ(PlayersInGame('A'), playersAtClose);
    ReopenGame('A');
  }
}

}  // namespace
