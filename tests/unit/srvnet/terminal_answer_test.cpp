// One-key answers from line-mode clients, cursor reports that come after
// their request was given up, and the UTF-8 terminal: probe and output.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

#include "loopback.h"
#include "platform/clock.h"
#include "server/srvnet/terminal.h"

namespace {

const std::string kCursorRequest = "\x1b[6n";

// A telnet terminal whose ANSI detection has run and found nothing.
struct TGaveUp {
  TLoopback pair;
  TTerm term{pair.Release(), true, pair.peer};
  TGaveUp() {
    term.Waits().AnsiDetectMs = 50;
    term.DetectAnsi();
    EXPECT_FALSE(term.Ansi());
    EXPECT_EQ(pair.ReadFor(50), kCursorRequest);
  }
};

TEST(TermAnswer, LineEndAfterAOneKeyAnswerIsDropped) {
  // Each way a client ends a line, in one packet with the answer and in a
  // packet of its own that has arrived by the time the key is taken.
  const std::string ends[] = {"\n", "\r\n", std::string("\r\0", 2), "\r"};
  for (const std::string& end : ends) {
    for (bool apart : {false, true}) {
      SCOPED_TRACE(testing::Message() << "end of " << end.size() << " bytes, apart " << apart);
      TLoopback pair;
      TTerm term(pair.Release(), true, pair.peer);
      if (apart) {
        pair.Write("n");
        plat::SleepMs(20);
        pair.Write(end);
        plat::SleepMs(20);
      } else {
        pair.Write("n" + end);
      }
      EXPECT_EQ(term.GetKey(2000), 'n');
      pair.Write("bob" + end);
      EXPECT_EQ(term.ReadText(30, false, 2000), "bob");
    }
  }
}

TEST(TermAnswer, OnlyOneLineEndAndOnlyAfterAKey) {
  TLoopback pair;
  TTerm term(pair.Release(), true, pair.peer);
  // Enter as the answer is the answer; a second Enter is a key of its own.
  pair.Write("\r\ry\r\r");
  EXPECT_EQ(term.GetKey(2000), 13);
  EXPECT_EQ(term.GetKey(2000), 13);
  EXPECT_EQ(term.GetKey(2000), 'y');
  EXPECT_EQ(term.GetKey(2000), 13);
  // The line editor keeps its line ends: "ab" Enter, then Enter.
  pair.Write("ab\r\r");
  EXPECT_EQ(term.ReadText(30, false, 2000), "ab");
  EXPECT_EQ(term.GetKey(2000), 13);
}

TEST(TermAnswer, ALateLineEndBelongsToTheAnswerOnlyForAMoment) {
  // A client that sends the key and, in a write of its own a moment later,
  // its line end: the line end is the answer's, not an empty name.
  {
    TLoopback pair;
    TTerm term(pair.Release(), true, pair.peer);
    term.Waits().LateLineEndMs = 1000;
    pair.Write("y");
    EXPECT_EQ(term.GetKey(2000), 'y');
    plat::SleepMs(300);
    pair.Write("\r\n");
    pair.Write("bob\r\n");
    EXPECT_EQ(term.ReadText(30, false, 2000), "bob");
  }
  // Typed after the moment, Enter is a key of its own.
  {
    TLoopback pair;
    TTerm term(pair.Release(), true, pair.peer);
    term.Waits().LateLineEndMs = 100;
    pair.Write("a");
    EXPECT_EQ(term.GetKey(2000), 'a');
    plat::SleepMs(300);
    pair.Write("\r");
    EXPECT_EQ(term.GetKey(2000), 13);
  }
  // Only the first thing after the answer: a key, then Enter, is kept.
  {
    TLoopback pair;
    TTerm term(pair.Release(), true, pair.peer);
    pair.Write("a");
    EXPECT_EQ(term.GetKey(2000), 'a');
    pair.Write("x\r");
    EXPECT_EQ(term.ReadText(30, false, 2000), "x");
    EXPECT_TRUE(term.LastTextEntered());
  }
  // A game started by the key gets every byte, that line end too.
  {
    TLoopback pair;
    TTerm term(pair.Release(), true, pair.peer);
    pair.Write("a");
    EXPECT_EQ(term.GetKey(2000), 'a');
    pair.Write("\r");
    ASSERT_TRUE(term.Poll(2000));
    EXPECT_EQ(term.TakeInput(), "\r");
  }
}

TEST(TermLateReport, DroppedFromTheNameAndCountedAsAnsi) {
  TGaveUp g;
  g.pair.Write("\x1b[2;1Rn\r\nbo\x1b[");
  plat::SleepMs(20);
  g.pair.Write("7;80Rb\r\n");
  // The second report has no request of its own: it is left as typed keys
  // and the line editor throws an escape sequence away.
  EXPECT_EQ(g.term.GetAnsiAnswer(2000), 'n');
  EXPECT_TRUE(g.term.Ansi());
  EXPECT_EQ(g.term.LateReports(), 1);
  EXPECT_EQ(g.term.ReadText(30, false, 2000), "bob");
}

TEST(TermLateReport, ReportInPiecesBeforeAOneKeyAnswer) {
  TGaveUp g;
  std::thread client([&] {
    g.pair.Write("\x1b[2");
    plat::SleepMs(30);
    g.pair.Write("4;1Ry");
  });
  EXPECT_EQ(g.term.GetKey(2000), 'y');
  client.join();
  EXPECT_EQ(g.term.LateReports(), 1);
  EXPECT_EQ(g.term.PendingInput(), "");
}

TEST(TermLateReport, EndsTheAnsiQuestion) {
  TGaveUp g;
  g.pair.Write("\x1b[3;1R");
  // Should the report not end the wait, the key that comes later does.
  std::thread later([&] {
    plat::SleepMs(3000);
    g.pair.Write("z");
  });
  EXPECT_EQ(g.term.GetAnsiAnswer(-1), 0);
  EXPECT_TRUE(g.term.Ansi());
  later.join();
}

TEST(TermLateReport, OtherSequencesAreKeysNotReports) {
  // An arrow key and a report-like text with no request outstanding: each
  // is one key, passed over by a one-key answer and counted as no report.
  {
    TGaveUp g;
    g.pair.Write("\x1b[Ay");
    EXPECT_EQ(g.term.GetKey(2000), 'y');
    EXPECT_EQ(g.term.PendingInput(), "");
    EXPECT_EQ(g.term.LateReports(), 0);
  }
  {
    TLoopback pair;
    TTerm term(pair.Release(), true, pair.peer);
    pair.Write("\x1b[2;1R\x1b[A");
    // (the form of xterm's F3 with a modifier)
    EXPECT_EQ(term.ReadKey(2000), kKeyF1 + 2);
    EXPECT_EQ(term.ReadKey(2000), kKeyUp);
    EXPECT_EQ(term.PendingInput(), "");
  }
}

struct TProbeCase {
  const char* answer;  // what the terminal sends back to the two requests
  bool utf8;
};

TEST(DetectUtf8, OneColumnForTheCharacterMeansUtf8) {
  const TProbeCase cases[] = {
      {"\x1b[5;1R\x1b[5;2R", true},        // UTF-8: one column
      {"\x1b[5;1R\x1b[5;3R", false},       // CP437: two characters
      {"x\x1b[5;10R\x1b[5;11Ry", true},    // keys typed meanwhile are kept
      {"\x1b[5;1R", false},                // the second report never comes
      {"", false},                         // no answer at all
  };
  for (const TProbeCase& c : cases) {
    SCOPED_TRACE(c.answer);
    TLoopback pair;
    TTerm term(pair.Release(), true, pair.peer);
    term.Waits().Utf8ProbeMs = 300;
    std::thread client([&] {
      const std::string probe = kCursorRequest + "\xC3\xA9" + kCursorRequest;
      EXPECT_EQ(pair.ReadUntil(probe), probe);
      if (*c.answer) pair.Write(c.answer);
    });
    term.DetectUtf8();
    client.join();
    EXPECT_EQ(term.Utf8(), c.utf8);
    const std::string answer = c.answer;
    EXPECT_EQ(term.PendingInput(), !answer.empty() && answer.front() == 'x' ? "xy" : "");
    // A report that comes after the probe gave up is no key.
    if (std::count(answer.begin(), answer.end(), 'R') < 2) {
      term.TakeInput();
      pair.Write("\x1b[5;2Rk");
      EXPECT_EQ(term.GetKey(2000), 'k');
    }
  }
}

TEST(DetectUtf8, NotAskedOfATerminalWithoutAnsi) {
  TLoopback pair;
  TTerm term(pair.Release(), true, pair.peer);
  term.SetAnsi(false);
  term.DetectUtf8();
  EXPECT_FALSE(term.Utf8());
  EXPECT_EQ(pair.ReadFor(100), "");
}

TEST(TermSend, Cp437BecomesUtf8ForAUtf8Terminal) {
  // Box corners, a shade block, the e acute, and 0xFF (no-break space).
  const std::string cp437 = "\xC9\xCD\xBB\xB1\x82\xFF\x1b[0m\r\n";
  const std::string utf8 = "\u2554\u2550\u2557\u2592\u00E9\u00A0\x1b[0m\r\n";
  for (bool telnet : {true, false}) {
    TLoopback pair;
    TTerm term(pair.Release(), telnet, pair.peer);
    term.SetUtf8(true);
    term.Send(cp437);
    EXPECT_EQ(pair.ReadUntil("\r\n"), utf8);
    term.SetUtf8(false);
    term.Send(cp437);
    EXPECT_EQ(pair.ReadUntil("\r\n"),
              telnet ? "\xC9\xCD\xBB\xB1\x82\xFF\xFF\x1b[0m\r\n" : cp437);
  }
}

}  // namespace
