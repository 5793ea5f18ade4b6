// The connection slot table and the node choice, without sessions: slots are
// claimed with no thread, so kicks only set the flag here.
#include "server/srvconn/slots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/net.h"
#include "server/srvnet/terminal.h"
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
  static TSlotInfo Copy(int index) { return Slots().SlotCopy(index); }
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

TEST_F(SlotsTest, ClaimFillsEveryFieldAfreshAndReleaseLetsGoOfTheTerminal) {
  auto term = std::make_shared<TTerm>(kInvalidSocket, true, "10.0.0.9");
  int i = ClaimSlot(term, "10.0.0.9", true);
  ASSERT_GE(i, 0);
  EXPECT_EQ(term.use_count(), 2);  // the table holds it while the slot is used
  SetSlotUser(i, "Alice");
  SetSlotState(i, "playing", 'C', 7);
  KickSlot(i);
  ASSERT_TRUE(SlotKicked(i));
  EXPECT_FALSE(term->Closed()) << "a caller in a game is stopped by its relay, not by a close";
  ReleaseSlot(i);
  EXPECT_FALSE(Copy(i).used);
  EXPECT_EQ(term.use_count(), 1);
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
  EXPECT_GE(s.since.year, 2000);
  EXPECT_FALSE(Copy(-1).used);
  EXPECT_FALSE(Copy(99).used);
}

TEST_F(SlotsTest, KickClosesTheTerminalOfACallerOutsideAGame) {
  auto atMenu = std::make_shared<TTerm>(kInvalidSocket, true, "10.0.0.1");
  auto inGame = std::make_shared<TTerm>(kInvalidSocket, true, "10.0.0.2");
  const int menu = ClaimSlot(atMenu, "10.0.0.1", true);
  const int game = ClaimSlot(inGame, "10.0.0.2", true);
  SetSlotState(game, "playing", 'A', 1);
  KickAll();
  EXPECT_TRUE(atMenu->Closed());
  EXPECT_FALSE(inGame->Closed());
  EXPECT_TRUE(SlotKicked(menu));
  EXPECT_TRUE(SlotKicked(game));
}

TEST_F(SlotsTest, ClaimRuleLeavesTheLastSlotsForOthers) {
  const TClaimRule keepTwo{2};
  EXPECT_EQ(ClaimSlot(nullptr, "10.0.0.1", true, "", keepTwo), 0);
  EXPECT_EQ(ClaimSlot(nullptr, "10.0.0.1", true, "", keepTwo), 1);
  EXPECT_EQ(ClaimSlot(nullptr, "10.0.0.1", true, "", keepTwo), -1);  // two left: kept
  EXPECT_EQ(ClaimSlot(nullptr, "10.0.0.1", true, "", TClaimRule{1}), 2);
  EXPECT_EQ(ClaimSlot(nullptr, "10.0.0.1", true, "", TClaimRule{1}), -1);
  EXPECT_EQ(Claim(), 3);
  EXPECT_EQ(Claim(), -1);
  ReleaseSlot(0);
  EXPECT_EQ(ClaimSlot(nullptr, "10.0.0.1", true, "", keepTwo), -1);
  EXPECT_EQ(ClaimSlot(nullptr, "10.0.0.1", true, "", TClaimRule{0}), 0);
}

TEST(SlotTable, WhoListLinesInIndexOrder) {
  plat::TLocalTime clock{};
  TSlotTable table([&clock] { return clock; });
  table.SetCount(4);
  auto claimAt = [&](int hour, int minute, const std::string& address, const std::string& via) {
    clock = plat::TLocalTime{2026, 3, 4, hour, minute, 59};
    return table.Claim(nullptr, address, via);
  };
  claimAt(9, 5, "10.0.0.1", "telnet");        // slot 1: still at the name prompt
  claimAt(10, 0, "10.0.0.2", "telnet");       // slot 2: released below
  claimAt(23, 0, "203.0.113.254", "rlogin");  // slot 3: playing
  claimAt(0, 59, "10.0.0.4", "telnet");       // slot 4: a long name
  table.Release(1);
  table.SetUser(2, "Bob@FOO");
  table.SetState(2, "playing", 'A', 3);
  const std::string longName = "Abcdefghij Klmnopqrst Uvwxyz 0123";  // 33 characters
  table.SetUser(3, longName);
  table.SetState(3, "kelvcfg B", ' ', 0);
  table.SetCharset(2, "UTF-8");

  std::vector<std::string> who = table.WhoList();
  ASSERT_EQ(who.size(), 3u);
  EXPECT_EQ(who[0], "  1                       telnet 10.0.0.1        -     log-in     09:05");
  // The character set shows once the log-in has chosen it.
  EXPECT_EQ(who[1],
            "  3  Bob@FOO              rlogin 203.0.113.254   A3    playing    23:00  UTF-8");
  // A name longer than its column is cut, so the columns stay aligned.
  EXPECT_EQ(who[2],
            "  4  " + longName.substr(0, 20) + " telnet 10.0.0.4        -     kelvcfg B  00:59");
  std::vector<std::pair<int, TSlotInfo>> used = table.UsedSlots();
  ASSERT_EQ(used.size(), 3u);
  EXPECT_EQ(used[1].first, 2);
  EXPECT_EQ(used[1].second.user, "Bob@FOO");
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

namespace {

// A terminal on one end of a socket pair; the test holds the caller's end.
struct TPairedCaller {
  TPairedCaller() {
    EXPECT_TRUE(plat::SocketPair(&server, &caller));
    term = std::make_shared<TTerm>(server, true, "10.9.9.9");
    term->SetAnsi(false);
  }
  ~TPairedCaller() { plat::SockClose(caller); }
  // Fills the server's side until the caller's receive buffer and its own
  // send buffer take nothing more: a caller who never reads.
  void Stall() {
    const std::string chunk(4096, 'x');
    while (plat::SockSendWithin(server, chunk.data(), chunk.size(), 100) > 0) {
    }
  }
  std::string ReadAll(int ms) {
    std::string got;
    char buf[4096];
    while (plat::WaitReadable(caller, ms) > 0) {
      const int n = plat::SockRecv(caller, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  plat::TSocketHandle server = plat::kInvalidSocket;
  plat::TSocketHandle caller = plat::kInvalidSocket;
  std::shared_ptr<TTerm> term;
};

}  // namespace

// The stop's notice goes to every caller at once, outside the table's lock,
// each send bounded by the notice's time and not by the stall bound of a
// send: callers who never read cost the stop that time once, not a minute
// each, and cannot keep the table from others meanwhile.
TEST(SlotTable, StopAllTellsReadersAndIsNotHeldUpByCallersWhoNeverRead) {
  TSlotTable table;
  table.SetCount(5);
  TPairedCaller reader, stalled1, stalled2, inGame;
  for (TPairedCaller* c : {&stalled1, &stalled2}) {
    c->term->Waits().SendStallMs = 30 * 1000;
    c->Stall();
  }
  const int r = table.Claim(reader.term, "10.9.9.9", "telnet");
  table.Claim(stalled1.term, "10.9.9.9", "telnet");
  table.Claim(stalled2.term, "10.9.9.9", "telnet");
  const int g = table.Claim(inGame.term, "10.9.9.9", "telnet");
  table.SetState(g, "playing", 'A', 1);

  std::atomic<bool> stopDone{false};
  std::atomic<int> countsDuringStop{0};
  std::thread other([&] {
    // Another session's look at the table while the stop waits on its
    // callers: it must not wait for them.
    while (!stopDone) {
      if (table.ConnectionCount() == 4 && !stopDone) ++countsDuringStop;
      plat::SleepMs(5);
    }
  });
  const uint64_t start = plat::TickCount64();
  table.StopAll("The server is restarting - back in a moment.", 300);
  const uint64_t took = plat::TickCount64() - start;
  stopDone = true;
  other.join();

  EXPECT_LT(took, 10u * 1000u) << "the stop waited on a caller who does not read";
  EXPECT_GE(countsDuringStop.load(), 3) << "the table was held while the notices went out";
  EXPECT_EQ(reader.ReadAll(500), "\r\nThe server is restarting - back in a moment.\r\n");
  for (TPairedCaller* c : {&reader, &stalled1, &stalled2}) EXPECT_TRUE(c->term->Closed());
  EXPECT_FALSE(inGame.term->Closed()) << "a game's caller is told by its relay";
  EXPECT_TRUE(table.Kicked(r));
  EXPECT_TRUE(table.Kicked(g));
  EXPECT_EQ(table.StopNotice(), "The server is restarting - back in a moment.");
  EXPECT_EQ(inGame.ReadAll(100), "");
  table.SetCount(5);  // a start clears the notice (the table is still in use: same size)
  EXPECT_EQ(table.StopNotice(), "");
}
