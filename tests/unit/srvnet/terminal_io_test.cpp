// TTerm output, keys, the line editor and closing, driven over a real
// loopback connection.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "loopback.h"
#include "platform/clock.h"
#include "platform/wakeevent.h"
#include "server/srvnet/terminal.h"

namespace {

struct TTermFixture {
  explicit TTermFixture(bool telnet = true)
      : term(std::make_unique<TTerm>(pair.Release(), telnet, pair.peer)) {}
  TLoopback pair;
  std::unique_ptr<TTerm> term;
};

TEST(TermSend, DoublesIacOnTelnetOnly) {
  const std::string text = Bytes({'a', 255, 'b', 255});
  {
    TTermFixture f(true);
    f.term->SendLine(text);
    EXPECT_EQ(f.pair.ReadUntil("\r\n"), Bytes({'a', 255, 255, 'b', 255, 255, '\r', '\n'}));
  }
  {
    TTermFixture f(false);
    f.term->SendLine(text);
    EXPECT_EQ(f.pair.ReadUntil("\r\n"), text + "\r\n");
  }
  {
    // At the start and back to back.
    TTermFixture f(true);
    f.term->SendLine(Bytes({255, 255, 'c'}));
    EXPECT_EQ(f.pair.ReadUntil("\r\n"), Bytes({255, 255, 255, 255, 'c', '\r', '\n'}));
  }
}

// A screen sent under a hold reaches the caller only when the hold ends (in
// order, IACs still doubled), a wait for keys sends what is held first, a
// screen larger than the hold keeps goes out as it grows, and another
// thread's notice is never held back.
TEST(TermSend, AHoldSendsAScreenInOnePieceAndNeverHoldsItOverAWait) {
  {
    TTermFixture f(true);
    {
      TTerm::THold outer(*f.term);
      f.term->SendLine("first");
      {
        TTerm::THold inner(*f.term);
        f.term->Send(Bytes({'a', 255}));
      }
      f.term->SendLine("last");
      EXPECT_EQ(f.pair.ReadFor(150), "") << "nothing goes out while a hold lives";
    }
    EXPECT_EQ(f.pair.ReadUntil("last\r\n"), "first\r\n" + Bytes({'a', 255, 255}) + "last\r\n");
  }
  {
    TTermFixture f(true);
    TTerm::THold hold(*f.term);
    f.term->Send("Your choice: ");
    f.pair.Write("x");
    EXPECT_EQ(f.term->GetKey(2000), 'x');
    EXPECT_EQ(f.pair.ReadFor(150), "Your choice: ") << "the prompt went out before the wait";
  }
  {
    TTermFixture f(true);
    const std::string line(1000, 'w');
    std::string sent;
    TTerm::THold hold(*f.term);
    for (int i = 0; i < 40; ++i) {
      f.term->Send(line);
      sent += line;
    }
    const std::string early = f.pair.ReadFor(200);
    EXPECT_GE(early.size(), 16u * 1000u) << "a long screen goes out as it grows";
    EXPECT_EQ(early, sent.substr(0, early.size()));
  }
  {
    TTermFixture f(true);
    TTerm::THold hold(*f.term);
    f.term->Send("held ");
    f.term->SendFromElsewhere("stop notice\r\n");
    EXPECT_EQ(f.pair.ReadUntil("stop notice\r\n"), "stop notice\r\n");
  }
}

// The menu's wait: a wake from another thread ends a wait without limit
// (the caller is not hung up on), keys already sent come before a wake, and
// without a wake attached a wait only times out.
TEST(TermKeys, AWakeEndsAWaitWithoutLimitButNeverHidesAKey) {
  TTermFixture f;
  plat::TWakeEvent wake;
  ASSERT_TRUE(wake.Valid());
  f.term->SetWake(&wake);
  std::thread setter([&] {
    plat::SleepMs(100);
    wake.Set();
  });
  EXPECT_EQ(f.term->GetKey(-1), 0);
  setter.join();
  EXPECT_TRUE(f.term->Woken());
  EXPECT_FALSE(f.term->Closed());

  wake.Reset();
  f.term->ClearWoken();
  f.pair.Write("k");
  EXPECT_EQ(f.term->GetKey(5000), 'k');
  EXPECT_FALSE(f.term->Woken());

  // Both at once: the key wins and the wake stays for the next wait.
  f.pair.Write("z");
  plat::SleepMs(50);
  wake.Set();
  EXPECT_EQ(f.term->GetKey(5000), 'z');
  EXPECT_EQ(f.term->GetKey(5000), 0);
  EXPECT_TRUE(f.term->Woken());

  f.term->SetWake(nullptr);
  f.term->ClearWoken();
  EXPECT_EQ(f.term->GetKey(100), 0);
  EXPECT_FALSE(f.term->Woken());
  f.pair.Write("q");
  EXPECT_EQ(f.term->GetKey(5000), 'q');
}

TEST(TermSend, NothingGoesOutAfterClose) {
  TTermFixture f;
  f.term->Close();
  f.term->Send("late");
  f.term->SendCommand(251, 1);
  EXPECT_TRUE(f.term->Closed());
  EXPECT_EQ(f.pair.ReadFor(200), "");
  EXPECT_TRUE(f.pair.SeesEndOfStream());
}

TEST(TermSend, FailedSendCloses) {
  TTermFixture f;
  f.pair.CloseClient();
  for (int i = 0; i < 200 && !f.term->Closed(); ++i) {
    f.term->Send("hello?");
    plat::SleepMs(5);
  }
  EXPECT_TRUE(f.term->Closed());
  EXPECT_FALSE(f.term->Poll(0));
}

TEST(TermPoll, DecodesAndStampsLastInput) {
  TTermFixture f;
  const uint64_t created = f.term->LastInput();
  EXPECT_GT(created, 0u);
  EXPECT_LE(created, plat::TickCount64());
  plat::SleepMs(20);
  EXPECT_FALSE(f.term->Poll(50));
  EXPECT_EQ(f.term->LastInput(), created);
  f.pair.Write(Bytes({'h', 'i', 255, 251, 3, '\r', '\n'}));
  uint64_t before = plat::TickCount64();
  ASSERT_TRUE(f.term->Poll(2000));
  EXPECT_GE(f.term->LastInput(), before);
  EXPECT_EQ(f.term->PendingInput(), "hi\r");
}

TEST(TermPoll, HangUpCloses) {
  TTermFixture f;
  f.pair.CloseClient();
  EXPECT_FALSE(f.term->Poll(2000));
  EXPECT_TRUE(f.term->Closed());
}

TEST(TermGetKey, TakesQueuedKeysThenTimesOut) {
  TTermFixture f;
  f.pair.Write("ab");
  EXPECT_EQ(f.term->GetKey(2000), 'a');
  EXPECT_EQ(f.term->GetKey(0), 'b');
  uint64_t start = plat::TickCount64();
  EXPECT_EQ(f.term->GetKey(0), 0);
  EXPECT_LT(ElapsedSince(start), 50u);
  start = plat::TickCount64();
  EXPECT_EQ(f.term->GetKey(200), 0);
  uint64_t took = ElapsedSince(start);
  EXPECT_GE(took, 190u);
  EXPECT_LT(took, 1000u);
}

TEST(TermGetKey, QueuedKeysSurviveClose) {
  TTermFixture f;
  f.term->Parse(reinterpret_cast<const uint8_t*>("xy"), 2);
  f.term->Close();
  EXPECT_EQ(f.term->GetKey(-1), 'x');
  EXPECT_EQ(f.term->GetKey(-1), 'y');
  EXPECT_EQ(f.term->GetKey(-1), 0);
}

TEST(TermGetKey, WaitsWithoutLimitForALateKey) {
  TTermFixture f;
  std::thread caller([&] {
    plat::SleepMs(1300);  // longer than one inner wait of an unlimited GetKey
    f.pair.Write("q");
  });
  EXPECT_EQ(f.term->GetKey(-1), 'q');
  caller.join();
}

TEST(TermClose, KickFromAnotherThreadWakesTheSession) {
  TTermFixture f;
  std::thread kicker([&] {
    plat::SleepMs(100);
    f.term->Close();
  });
  uint64_t start = plat::TickCount64();
  EXPECT_FALSE(f.term->Poll(10000));
  EXPECT_LT(ElapsedSince(start), 2000u);
  kicker.join();
  EXPECT_TRUE(f.term->Closed());
  // The caller sees the connection end, but the handle stays ours until the
  // terminal is destroyed, so its number cannot go to another connection.
  EXPECT_TRUE(f.pair.SeesEndOfStream());
  EXPECT_NE(plat::SockLocalPort(f.term->Socket()), 0);
  f.term->Close();
  EXPECT_TRUE(f.term->Closed());
}

TEST(TermClose, KickEndsAnUnlimitedLineRead) {
  TTermFixture f;
  f.pair.Write("ab");
  std::thread kicker([&] {
    plat::SleepMs(150);
    f.term->Close();
  });
  uint64_t start = plat::TickCount64();
  EXPECT_EQ(f.term->ReadText(30, false, -1), "");
  EXPECT_LT(ElapsedSince(start), 2000u);
  kicker.join();
  EXPECT_TRUE(f.term->Closed());
}

TEST(TermClose, DestroyClosesAnOpenConnection) {
  TTermFixture f;
  f.term.reset();
  EXPECT_TRUE(f.pair.SeesEndOfStream());
}

struct TReadTextCase {
  const char* name;
  std::string typed;
  int longest;
  bool mask;
  std::string text;
  std::string echo;
};

TEST(TermReadText, EditsOneLine) {
  const TReadTextCase cases[] = {
      {"plain", "bob\r", 30, false, "bob", "bob\r\n"},
      {"longest length", "abcdef\r", 4, false, "abcd", "abcd\r\n"},
      {"masked", "abcdef\r", 4, true, "abcd", "****\r\n"},
      {"backspace and delete", "abc\b\177d\r", 30, false, "ad", "abc\b \b\b \bd\r\n"},
      {"backspace on empty text", "\b\177z\r", 30, false, "z", "z\r\n"},
      {"arrow up", "ab\x1b[Ac\r", 30, false, "abc", "abc\r\n"},
      {"ctrl-arrow", "a\x1b[1;5Db\r", 30, false, "ab", "ab\r\n"},
      {"escape then other key", "a\x1bxb\r", 30, false, "ab", "ab\r\n"},
      {"control and high bytes", "\001a\t\200\037b\r", 30, false, "ab", "ab\r\n"},
      {"cr lf", "x\r\n", 30, false, "x", "x\r\n"},
      {"cr nul", std::string("x\r\0", 3), 30, false, "x", "x\r\n"},
      {"lone lf", "x\n", 30, false, "x", "x\r\n"},
  };
  for (const TReadTextCase& c : cases) {
    SCOPED_TRACE(c.name);
    TTermFixture f;
    f.pair.Write(c.typed);
    EXPECT_EQ(f.term->ReadText(c.longest, c.mask, 2000), c.text);
    EXPECT_EQ(f.pair.ReadUntil("\r\n"), c.echo);
    EXPECT_EQ(f.term->PendingInput(), "");
    EXPECT_FALSE(f.term->Closed());
  }
}

TEST(TermReadText, CrLfCrLfIsTwoEnters) {
  TTermFixture f;
  f.pair.Write("a\r\n\r\n");
  EXPECT_EQ(f.term->ReadText(30, false, 2000), "a");
  EXPECT_EQ(f.term->ReadText(30, false, 2000), "");
  EXPECT_EQ(f.pair.ReadUntil("\r\n\r\n"), "a\r\n\r\n");
  EXPECT_EQ(f.term->PendingInput(), "");
}

TEST(TermReadText, TimeOutGivesEmptyTextWithoutLineEnd) {
  TTermFixture f;
  f.pair.Write("part");
  uint64_t start = plat::TickCount64();
  EXPECT_EQ(f.term->ReadText(30, false, 200), "");
  EXPECT_GE(ElapsedSince(start), 190u);
  EXPECT_EQ(f.pair.ReadFor(200), "part");
  EXPECT_FALSE(f.term->Closed());
}

TEST(TermReadText, TimeOutIsPerKey) {
  TTermFixture f;
  std::thread caller([&] {
    for (char c : std::string("abc\r")) {
      plat::SleepMs(150);
      f.pair.Write(std::string(1, c));
    }
  });
  // The whole line takes about 600 ms; each key comes well within 400 ms.
  EXPECT_EQ(f.term->ReadText(30, false, 400), "abc");
  caller.join();
}

TEST(TermReadText, HangUpGivesEmptyText) {
  TTermFixture f;
  std::thread caller([&] {
    plat::SleepMs(100);
    f.pair.CloseClient();
  });
  EXPECT_EQ(f.term->ReadText(30, false, 5000), "");
  EXPECT_TRUE(f.term->Closed());
  caller.join();
}

TEST(TermReadText, FailedEchoEndsTheLineWithClosedSet) {
  TTermFixture f;
  f.pair.Write("half");
  f.pair.CloseClient();
  // Which echo fails first depends on when the peer's reset arrives; the line
  // ends there with the keys taken so far, and Closed tells the caller why.
  std::string text = f.term->ReadText(30, false, 2000);
  EXPECT_TRUE(f.term->Closed());
  EXPECT_EQ(text, std::string("half").substr(0, text.size()));
}

TEST(TermReadText, StopsWhenClosedWhileHandlingAKey) {
  TTermFixture f;
  f.term->Parse(reinterpret_cast<const uint8_t*>("abc\r"), 4);
  f.term->Close();
  EXPECT_EQ(f.term->ReadText(30, false, 2000), "a");
  EXPECT_EQ(f.term->PendingInput(), "bc\r");
}

}  // namespace
