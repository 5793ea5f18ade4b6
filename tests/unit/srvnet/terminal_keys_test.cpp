// The terminal's keys and echo as callers' clients drive them: arrow keys
// read whole at a one-key answer and by "press any key", a lone Esc, the
// server's echo following the client's word, passwords never shown as
// typed, and what a UTF-8 caller types turned back into CP437.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "loopback.h"
#include "platform/clock.h"
#include "server/srvnet/terminal.h"

namespace {

constexpr int IAC = 255, WILL = 251, WONT = 252, DO = 253, DONT = 254, ECHO = 1;

struct TTermFixture {
  explicit TTermFixture(bool telnet = true)
      : term(std::make_unique<TTerm>(pair.Release(), telnet, pair.peer)) {}
  TLoopback pair;
  std::unique_ptr<TTerm> term;
};

TEST(TermKeyRead, ArrowsArePassedOverByAOneKeyAnswerAndSeenByReadKey) {
  struct TCase {
    const char* name;
    std::string first, second;  // two writes, a little apart
    int answer;                 // GetKey's answer
  };
  const TCase cases[] = {
      {"arrow then a letter", "\x1b[A", "2", '2'},
      {"arrow split across writes", "\x1b[", "A2", '2'},
      {"function key split", "\x1b[1", "5~y", 'y'},
      {"ss3 function key", "\x1bO", "Pn", 'n'},
      {"several keys", "\x1b[A\x1b[B\x1b[C\x1b[D", "\x1b[5~\x1b[6~q", 'q'},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TTermFixture f;
    std::thread client([&] {
      f.pair.Write(c.first);
      plat::SleepMs(30);
      f.pair.Write(c.second);
    });
    EXPECT_EQ(f.term->GetKey(3000), c.answer);
    client.join();
    EXPECT_EQ(f.term->PendingInput(), "");
  }
  TTermFixture f;
  f.pair.Write("\x1b[B\x1b[3~k");
  EXPECT_EQ(f.term->ReadKey(3000), kKeyDown);
  EXPECT_EQ(f.term->ReadKey(3000), kKeyDelete);
  EXPECT_EQ(f.term->ReadKey(3000), 'k');
}

TEST(TermKeyRead, ALoneEscIsAKeyAfterItsGap) {
  TTermFixture f;
  f.pair.Write("\x1b");
  const uint64_t start = plat::TickCount64();
  EXPECT_EQ(f.term->GetKey(3000), 27);
  const uint64_t took = plat::TickCount64() - start;
  EXPECT_GE(took, 90u);
  EXPECT_LT(took, 1500u);
  // Esc, a pause longer than the gap, then a letter: two keys.
  f.pair.Write("\x1b");
  EXPECT_EQ(f.term->ReadKey(3000), 27);
  f.pair.Write("A");
  EXPECT_EQ(f.term->ReadKey(3000), 'A');
  // A hang-up right after an Esc: the Esc still comes out, at once.
  TTermFixture g;
  g.pair.Write("\x1b");
  ASSERT_TRUE(g.term->Poll(2000));
  g.pair.CloseClient();
  EXPECT_FALSE(g.term->Poll(2000));
  EXPECT_EQ(g.term->GetKey(3000), 27);
}

// The echo of a line as the client has asked for it, and what goes back.
TEST(TermEcho, FollowsTheClientAndNeverShowsAPassword) {
  struct TCase {
    const char* name;
    std::string answers;  // the client's answers to the offer
    bool mask;
    std::string wire;  // what the client receives for "ab" Enter
  };
  const std::string willEcho = Bytes({IAC, WILL, ECHO}), wontEcho = Bytes({IAC, WONT, ECHO});
  const TCase cases[] = {
      {"echo taken", Bytes({IAC, DO, ECHO}), false, "ab\r\n"},
      {"echo taken, masked", Bytes({IAC, DO, ECHO}), true, "**\r\n"},
      {"echo refused: the client echoes", Bytes({IAC, DONT, ECHO}), false, "\r\n"},
      // Refused, then asked again for the password: taken, stars, given back.
      {"refused, masked, taken for the password", Bytes({IAC, DONT, ECHO}), true,
       willEcho + "**\r\n" + wontEcho},
      {"client that never answered", "", false, "ab\r\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TTermFixture f;
    f.term->Waits().TelnetSettleMs = 300;
    f.pair.Write(c.answers);
    f.term->StartTelnet();
    f.pair.ReadFor(100);  // the offer
    std::thread client([&] {
      if (c.mask && c.wire.compare(0, 3, willEcho) == 0) {
        // The client takes the request before typing, as telnet does.
        EXPECT_EQ(f.pair.ReadUntil(willEcho), willEcho);
        f.pair.Write(Bytes({IAC, DO, ECHO}));
        plat::SleepMs(30);
      }
      f.pair.Write("ab\r\n");
    });
    EXPECT_EQ(f.term->ReadText(30, c.mask, 3000), "ab");
    client.join();
    f.term->Send("#");
    std::string got = f.pair.ReadUntil("#");
    if (!got.empty()) got.pop_back();
    const std::string want =
        c.mask && c.wire.compare(0, 3, willEcho) == 0 ? c.wire.substr(3) : c.wire;
    EXPECT_EQ(got, want) << testing::PrintToString(got);
  }
  // A client that refuses the echo for the password too: nothing is shown
  // by us, and nothing more is asked.
  TTermFixture f;
  f.term->Waits().TelnetSettleMs = 300;
  f.pair.Write(Bytes({IAC, DONT, ECHO}));
  f.term->StartTelnet();
  f.pair.ReadFor(100);
  std::thread client([&] {
    EXPECT_EQ(f.pair.ReadUntil(willEcho), willEcho);
    f.pair.Write(Bytes({IAC, DONT, ECHO}) + "pw\r\n");
  });
  EXPECT_EQ(f.term->ReadText(30, true, 3000), "pw");
  client.join();
  f.term->Send("#");
  EXPECT_EQ(f.pair.ReadUntil("#"), "\r\n#");
}

TEST(TermUtf8Input, TypedCharactersBecomeCp437OrAreRefused) {
  struct TCase {
    const char* name;
    std::string typed;
    std::string text, echo, refused;
  };
  const TCase cases[] = {
      {"e acute is one byte", "Jos\xC3\xA9\r", "Jos\x82", "Jos\xC3\xA9\r\n", ""},
      {"box and block", "\xE2\x95\x94\xE2\x96\x88\r", "\xC9\xDB", "\xE2\x95\x94\xE2\x96\x88\r\n",
       ""},
      {"euro has no CP437 form",
       "a\xE2\x82\xAC"
       "b\r",
       "ab", "ab\r\n", "\xE2\x82\xAC"},
      {"four-byte emoji refused",
       "a\xF0\x9F\x98\x80"
       "b\r",
       "ab", "ab\r\n", "\xF0\x9F\x98\x80"},
      {"lone continuation byte refused",
       "a\x80"
       "b\r",
       "ab", "ab\r\n", "\x80"},
      {"cut character then a letter", "a\xC3z\r", "az", "az\r\n", "\xC3"},
      {"backspace removes the whole character",
       "\xC3\xA9\b"
       "x\r",
       "x", "\xC3\xA9\b \bx\r\n", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TTermFixture f;
    f.term->SetUtf8(true);
    f.pair.Write(c.typed);
    EXPECT_EQ(f.term->ReadText(30, false, 2000), c.text);
    EXPECT_EQ(f.pair.ReadUntil("\r\n"), c.echo);
    EXPECT_EQ(f.term->LastRefused(), c.refused);
  }
  // A caller whose terminal is not UTF-8: bytes beyond ASCII are refused.
  TTermFixture f;
  f.pair.Write(
      "a\x82"
      "b\r");
  EXPECT_EQ(f.term->ReadText(30, false, 2000), "ab");
  EXPECT_EQ(f.term->LastRefused(), "\x82");
}

}  // namespace
