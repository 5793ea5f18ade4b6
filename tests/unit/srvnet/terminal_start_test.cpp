// The opening of a caller's connection: the telnet offer, ANSI detection and
// the rlogin handshake.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "loopback.h"
#include "server/srvnet/terminal.h"

namespace {

// The request DetectAnsi writes. The client threads below wait until it has arrived before they
// answer, and a test with no answer checks that it is all that went out.
const std::string kCursorRequest = "\x1b[6n";

TEST(StartTelnet, OffersOptionsAndTakesTheWindowSize) {
  TLoopback pair;
  TTerm term(pair.Release(), true, pair.peer);
  // A short settle time keeps the test quick even if StartTelnet waits out the whole period.
  term.Waits().TelnetSettleMs = 300;
  // The client's answers and something typed at once arrive together.
  pair.Write(Bytes({255, 251, 31, 255, 250, 31, 0, 132, 0, 50, 255, 240}) + "typed");
  term.StartTelnet();
  // Echo and go-ahead offered, binary both ways, and the window size, the
  // terminal type and the environment asked for.
  EXPECT_EQ(pair.ReadFor(200), Bytes({0xFF, 0xFB, 0x01, 0xFF, 0xFB, 0x03, 0xFF, 0xFD, 0x03, 0xFF,
                                      0xFB, 0x00, 0xFF, 0xFD, 0x00, 0xFF, 0xFD, 0x1F, 0xFF, 0xFD,
                                      0x18, 0xFF, 0xFD, 0x27}));
  EXPECT_EQ(term.Cols(), 132);
  EXPECT_EQ(term.Rows(), 50);
  // The text typed together with the answers is not left pending afterwards.
  EXPECT_EQ(term.PendingInput(), "");
}

TEST(StartTelnet, WaitsForTheSettleTimeWhenTheClientIsSilent) {
  TLoopback pair;
  TTerm term(pair.Release(), true, pair.peer);
  term.Waits().TelnetSettleMs = 200;
  uint64_t start = plat::TickCount64();
  term.StartTelnet();
  // Allowing 10 ms below the 200 ms settle time leaves room for a coarse clock tick.
  EXPECT_GE(ElapsedSince(start), 190u);
  // These 24 bytes are as many as the offer in the test above, sent although the client never
  // answers.
  EXPECT_EQ(pair.ReadFor(100).size(), 24u);
}

TEST(StartTelnet, DoesNothingOnRLogin) {
  TLoopback pair;
  TTerm term(pair.Release(), false, pair.peer);
  // StartTelnet returns in under 100 ms although the settle time is 5000 ms. The "#" that follows
  // arrives alone, so no telnet bytes went out before it.
  term.Waits().TelnetSettleMs = 5000;
  uint64_t start = plat::TickCount64();
  term.StartTelnet();
  EXPECT_LT(ElapsedSince(start), 100u);
  term.Send("#");
  EXPECT_EQ(pair.ReadUntil("#"), "#");
}

TEST(DetectAnsi, ReportSetsAnsiAndKeepsTypedKeys) {
  TLoopback pair;
  TTerm term(pair.Release(), true, pair.peer);
  // The wait may run to 3000 ms, but the check below requires it to end before 2000 ms, so a
  // report must end it early.
  term.Waits().AnsiDetectMs = 3000;
  std::thread client([&] {
    EXPECT_EQ(pair.ReadUntil(kCursorRequest), kCursorRequest);
    pair.Write("ab\x1b[24;80Rcd");
  });
  uint64_t start = plat::TickCount64();
  term.DetectAnsi();
  EXPECT_LT(ElapsedSince(start), 2000u);
  client.join();
  EXPECT_TRUE(term.Ansi());
  // Keys typed on both sides of the report are kept in order, and the report itself is removed.
  EXPECT_EQ(term.PendingInput(), "abcd");
}

TEST(DetectAnsi, ReportSplitAndAfterAnArrowKey) {
  TLoopback pair;
  TTerm term(pair.Release(), true, pair.peer);
  term.Waits().AnsiDetectMs = 3000;
  std::thread client([&] {
    pair.ReadUntil(kCursorRequest);
    pair.Write("\x1b[A\x1b[12;");
    plat::SleepMs(150);
    // The report's second half comes 150 ms later. The arrow key before it stays pending as a key
    // and is not taken for a report.
    pair.Write("40R");
  });
  term.DetectAnsi();
  client.join();
  EXPECT_TRUE(term.Ansi());
  EXPECT_EQ(term.PendingInput(), "\x1b[A");
}

TEST(DetectAnsi, NoReportMeansNoAnsi) {
  TLoopback pair;
  TTerm term(pair.Release(), true, pair.peer);
  term.Waits().AnsiDetectMs = 300;
  // The report lacks its final R, so it is kept byte for byte as typed input.
  pair.Write("xy\x1b[12;40");  // an unfinished report does not count
  uint64_t start = plat::TickCount64();
  term.DetectAnsi();
  uint64_t took = ElapsedSince(start);
  // Without a report the full 300 ms is waited out.
  EXPECT_GE(took, 290u);
  EXPECT_LT(took, 1500u);
  EXPECT_FALSE(term.Ansi());
  EXPECT_EQ(term.PendingInput(), "xy\x1b[12;40");
  EXPECT_EQ(pair.ReadFor(100), kCursorRequest);
}

TEST(DetectAnsi, HangUpEndsTheWait) {
  TLoopback pair;
  TTerm term(pair.Release(), true, pair.peer);
  term.Waits().AnsiDetectMs = 5000;
  pair.CloseClient();
  uint64_t start = plat::TickCount64();
  term.DetectAnsi();
  // A hang-up ends a 5000 ms wait in under 2000 ms.
  EXPECT_LT(ElapsedSince(start), 2000u);
  EXPECT_FALSE(term.Ansi());
  EXPECT_TRUE(term.Closed());
}

struct TRLogin {
  bool ok = false;
  // The fields start as "?" so a test can tell a field ReadRLogin never wrote from one it set to
  // empty.
  std::string client = "?", server = "?", term = "?";
};

TRLogin RunRLogin(TTerm* t) {
  TRLogin r;
  r.ok = t->ReadRLogin(&r.client, &r.server, &r.term);
  return r;
}

TEST(ReadRLogin, TakesTheFieldsAndAnswersOneNul) {
  TLoopback pair;
  TTerm term(pair.Release(), false, pair.peer);
  // A NUL, then three NUL-terminated fields. The explicit length of 20 keeps the embedded NULs.
  pair.Write(std::string("\0bob\0bob\0ansi/38400\0", 20));
  TRLogin r = RunRLogin(&term);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.client, "bob");
  EXPECT_EQ(r.server, "bob");
  EXPECT_EQ(r.term, "ansi/38400");
  EXPECT_EQ(term.PendingInput(), "");
  term.Send("#");
  // The acknowledgement is one NUL, sent ahead of anything else.
  EXPECT_EQ(pair.ReadUntil("#"), std::string("\0#", 2));
}

TEST(ReadRLogin, TrimsFieldsAndDecodesWhatFollows) {
  TLoopback pair;
  TTerm term(pair.Release(), false, pair.peer);
  const uint64_t created = term.LastInput();
  plat::SleepMs(20);
  // Blanks and a tab around the fields are trimmed. Bytes after the last NUL become input: the LF
  // after CR is dropped and 0xFF is kept as a byte, since this is not telnet.
  pair.Write(std::string("\0 bob \0\talice\0ansi/9600 \0hi\r\n\xff", 30));
  TRLogin r = RunRLogin(&term);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.client, "bob");
  EXPECT_EQ(r.server, "alice");
  EXPECT_EQ(r.term, "ansi/9600");
  EXPECT_EQ(term.PendingInput(), "hi\r\xff");
  EXPECT_GT(term.LastInput(), created);
}

TEST(ReadRLogin, HandshakeInPieces) {
  TLoopback pair;
  TTerm term(pair.Release(), false, pair.peer);
  std::thread client([&] {
    // The pieces split a field and its closing NUL across writes 100 ms apart.
    for (const std::string& piece : {std::string("\0jo", 3), std::string("e\0", 2),
                                     std::string("joe\0vt", 6), std::string("100\0", 4)}) {
      pair.Write(piece);
      plat::SleepMs(100);
    }
  });
  TRLogin r = RunRLogin(&term);
  client.join();
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.client, "joe");
  EXPECT_EQ(r.term, "vt100");
}

TEST(ReadRLogin, NoLeadingNulIsRefused) {
  TLoopback pair;
  TTerm term(pair.Release(), false, pair.peer);
  pair.Write(std::string("x\0bob\0bob\0ansi\0", 15));
  EXPECT_FALSE(RunRLogin(&term).ok);
  term.Send("#");
  // A first byte other than NUL is refused, and no NUL is sent back.
  EXPECT_EQ(pair.ReadUntil("#"), "#");  // no acknowledgement
}

TEST(ReadRLogin, FloodWithoutNulsIsClosed) {
  TLoopback pair;
  TTerm term(pair.Release(), false, pair.peer);
  term.Waits().RLoginHandshakeMs = 10000;
  // Three times the handshake's size limit with no NULs. The test must end within 3000 ms although
  // the handshake time is 10000 ms.
  std::thread client(
      [&] { SendAll(pair.client, std::string(3 * TTerm::kMaxRLoginHandshake, 'x')); });
  uint64_t start = plat::TickCount64();
  EXPECT_FALSE(RunRLogin(&term).ok);
  EXPECT_LT(ElapsedSince(start), 3000u);
  EXPECT_TRUE(term.Closed());
  client.join();
}

TEST(ReadRLogin, GivesUpAfterTheHandshakeTime) {
  TLoopback pair;
  TTerm term(pair.Release(), false, pair.peer);
  term.Waits().RLoginHandshakeMs = 300;
  pair.Write(std::string("\0bob\0", 5));
  uint64_t start = plat::TickCount64();
  EXPECT_FALSE(RunRLogin(&term).ok);
  uint64_t took = ElapsedSince(start);
  // An unfinished handshake fails after about the 300 ms handshake time.
  EXPECT_GE(took, 290u);
  EXPECT_LT(took, 1500u);
}

TEST(ReadRLogin, HangUpMidHandshakeCloses) {
  TLoopback pair;
  TTerm term(pair.Release(), false, pair.peer);
  pair.Write(std::string("\0bob\0", 5));
  pair.CloseClient();
  EXPECT_FALSE(RunRLogin(&term).ok);
  // A hang-up after half a handshake fails it and closes the terminal.
  EXPECT_TRUE(term.Closed());
}

}  // namespace
