// The caller-input decoder: telnet commands, option negotiation, window
// size, terminal type, environment, character set and line endings, fed
// whole and one byte at a time (a command may be split across receives).
// No socket: bytes go in, typed bytes and answers come out.
#include <gtest/gtest.h>

#include <string>

#include "loopback.h"
#include "server/srvnet/telnetdecoder.h"
#include "server/srvnet/terminal.h"

namespace {

// Telnet command bytes; every command starts with IAC, and SB and SE bracket a sub-negotiation.
// The option codes below are the ones these cases negotiate.
constexpr int IAC = 255, SE = 240, SB = 250, WILL = 251, WONT = 252, DO = 253, DONT = 254;
constexpr int NOP = 241, ECHO = 1, SGA = 3, BINARY = 0, TTYPE = 24, NAWS = 31, ENV = 39,
              CHARSET = 42, TM = 6;
using TState = TTelnetDecoder::TState;

// Feeds bytes; answers the typed bytes that came out.
std::string Feed(TTelnetDecoder* d, const std::string& bytes, bool byteByByte,
                 size_t room = SIZE_MAX) {
  std::string typed;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
  // Whole, the bytes go in one call; byte by byte, one call each, which shows the decoder keeps a
  // half-read command between calls. The room argument is passed on unchanged.
  if (!byteByByte) {
    d->Feed(p, bytes.size(), &typed, room);
    return typed;
  }
  for (size_t i = 0; i < bytes.size(); ++i) d->Feed(p + i, 1, &typed, room);
  return typed;
}

std::string SubNeg(std::initializer_list<int> body, const std::string& text = "",
                   std::initializer_list<int> tail = {}) {
  // Builds IAC SB, the body, the text, the tail and IAC SE; SubNeg({TTYPE, 1}) is the
  // terminal-type request the decoder itself sends.
  std::string s = Bytes({IAC, SB});
  s += Bytes(body);
  s += text;
  s += Bytes(tail);
  s += Bytes({IAC, SE});
  return s;
}

struct TTelnetCase {
  const char* name;
  std::string in;
  std::string input;    // the typed bytes that come out
  std::string answers;  // what goes back to the caller
  // 80 by 24 is what the decoder reports until a window size it accepts arrives.
  int cols = 80;
  int rows = 24;
};

// Commands, data and window sizes from a client the server has not offered
// anything to yet.
TEST(TelnetParse, CommandsOptionsAndWindowSize) {
  // Window sizes are two bytes each, high byte first: 1,144 is 400 and 1,244 is 500. Accepted
  // widths run from 40 to 400 and heights from 10 to 200; a width in range is kept even when its
  // height is not, and a doubled 255 counts as one byte.
  const TTelnetCase cases[] = {
      {"will echo is refused", Bytes({IAC, WILL, ECHO}), "", Bytes({IAC, DONT, ECHO})},
      {"will naws, binary, sga, ttype accepted",
       Bytes({IAC, WILL, NAWS, IAC, WILL, 0, IAC, WILL, SGA}), "",
       Bytes({IAC, DO, NAWS, IAC, DO, BINARY, IAC, DO, SGA})},
      {"do timing-mark is refused", Bytes({IAC, DO, TM}), "", Bytes({IAC, WONT, TM})},
      {"do naws is refused", Bytes({IAC, DO, NAWS}), "", Bytes({IAC, WONT, NAWS})},
      {"do echo, binary, sga accepted", Bytes({IAC, DO, ECHO, IAC, DO, BINARY, IAC, DO, SGA}), "",
       Bytes({IAC, WILL, ECHO, IAC, WILL, BINARY, IAC, WILL, SGA})},
      {"wont and dont of what is off are ignored", Bytes({IAC, WONT, 24, IAC, DONT, 6}), "", ""},
      {"iac iac is one data 255", Bytes({'a', IAC, IAC, 'b'}), Bytes({'a', 255, 'b'}), ""},
      {"nop and go-ahead ignored", Bytes({'a', IAC, NOP, IAC, 249, 'b'}), "ab", ""},
      {"data around a command", Bytes({'h', 'i', IAC, WILL, 99, 'y', 'o'}), "hiyo",
       Bytes({IAC, DONT, 99})},
      {"naws 132x50", Bytes({IAC, SB, NAWS, 0, 132, 0, 50, IAC, SE}), "", "", 132, 50},
      {"naws 0x0", Bytes({IAC, SB, NAWS, 0, 0, 0, 0, IAC, SE}), "", "", 80, 24},
      {"naws 500x300", Bytes({IAC, SB, NAWS, 1, 244, 1, 44, IAC, SE}), "", "", 80, 24},
      {"naws smallest", Bytes({IAC, SB, NAWS, 0, 40, 0, 10, IAC, SE}), "", "", 40, 10},
      {"naws largest", Bytes({IAC, SB, NAWS, 1, 144, 0, 200, IAC, SE}), "", "", 400, 200},
      {"naws just too small", Bytes({IAC, SB, NAWS, 0, 39, 0, 9, IAC, SE}), "", "", 80, 24},
      {"naws bad height only", Bytes({IAC, SB, NAWS, 0, 100, 0, 201, IAC, SE}), "", "", 100, 24},
      {"naws with escaped 255", Bytes({IAC, SB, NAWS, 0, IAC, IAC, 0, 50, IAC, SE}), "", "", 255,
       50},
      {"naws with stray command inside", Bytes({IAC, SB, NAWS, 0, 132, IAC, NOP, 0, 50, IAC, SE}),
       "", "", 132, 50},
      {"naws too short", Bytes({IAC, SB, NAWS, 0, 132, 0, IAC, SE}), "", "", 80, 24},
      {"unknown sub-negotiation dropped", Bytes({IAC, SB, 77, 0, 'x', 't', IAC, SE, 'z'}), "z", ""},
  };
  for (bool byteByByte : {false, true}) {
    for (const TTelnetCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (byteByByte ? " (byte by byte)" : ""));
      // A fresh decoder with no Offer, so every command here is a request the server never made.
      TTelnetDecoder d(true);
      EXPECT_EQ(Feed(&d, c.in, byteByByte), c.input);
      EXPECT_EQ(d.TakeReplies(), c.answers);
      EXPECT_EQ(d.Cols(), c.cols);
      EXPECT_EQ(d.Rows(), c.rows);
      // Whatever came, the decoder is back to reading data.
      EXPECT_EQ(Feed(&d, "k", false), "k");
    }
  }
}

// The server's opening offer, then every answer a client may give to each
// option, alone, repeated and out of order: the answers the server sends
// and the state of both sides afterwards.
TEST(TelnetNegotiation, EveryOptionEveryAnswer) {
  {
    // The opening offer puts every option it names into WantYes until the caller answers, so the
    // decoder is not settled yet.
    TTelnetDecoder d(true);
    EXPECT_EQ(d.Offer(),
              Bytes({IAC, WILL, ECHO,   IAC, WILL, SGA,  IAC, DO, SGA,   IAC, WILL, BINARY,
                     IAC, DO,   BINARY, IAC, DO,   NAWS, IAC, DO, TTYPE, IAC, DO,   ENV}));
    for (int o : {ECHO, SGA, BINARY}) EXPECT_EQ(d.Us(o), TState::WantYes) << o;
    for (int o : {SGA, BINARY, NAWS, TTYPE, ENV}) EXPECT_EQ(d.Him(o), TState::WantYes) << o;
    EXPECT_FALSE(d.Settled());
  }
  const std::string ttypeSend = SubNeg({TTYPE, 1});
  // The new-environ request that names LC_ALL and LANG, sent once the caller agrees to
  // new-environ.
  const std::string envSendWhole =
      Bytes({IAC, SB, ENV, 1, 0}) + "LC_ALL" + Bytes({0}) + "LANG" + Bytes({IAC, SE});
  struct TCase {
    const char* name;
    std::string in;
    std::string answers;
    bool us;  // the state looked at is ours (else the caller's)
    int option;
    TState after;
  };
  // An answer to our own request gets no reply, which keeps two peers from echoing each other;
  // only a change of mind after agreement is acknowledged.
  const TCase cases[] = {
      // Our offers, taken or refused: no answer to an answer.
      {"do echo takes our echo", Bytes({IAC, DO, ECHO}), "", true, ECHO, TState::Yes},
      {"dont echo refuses it", Bytes({IAC, DONT, ECHO}), "", true, ECHO, TState::No},
      {"do echo twice", Bytes({IAC, DO, ECHO, IAC, DO, ECHO}), "", true, ECHO, TState::Yes},
      {"dont echo twice", Bytes({IAC, DONT, ECHO, IAC, DONT, ECHO}), "", true, ECHO, TState::No},
      {"do then dont echo: acknowledged", Bytes({IAC, DO, ECHO, IAC, DONT, ECHO}),
       Bytes({IAC, WONT, ECHO}), true, ECHO, TState::No},
      {"dont then do echo: taken on again", Bytes({IAC, DONT, ECHO, IAC, DO, ECHO}),
       Bytes({IAC, WILL, ECHO}), true, ECHO, TState::Yes},
      {"do sga", Bytes({IAC, DO, SGA}), "", true, SGA, TState::Yes},
      {"dont binary", Bytes({IAC, DONT, BINARY}), "", true, BINARY, TState::No},
      // What we asked the caller for.
      {"will sga", Bytes({IAC, WILL, SGA}), "", false, SGA, TState::Yes},
      {"wont binary", Bytes({IAC, WONT, BINARY}), "", false, BINARY, TState::No},
      {"will naws", Bytes({IAC, WILL, NAWS}), "", false, NAWS, TState::Yes},
      {"will naws twice", Bytes({IAC, WILL, NAWS, IAC, WILL, NAWS}), "", false, NAWS, TState::Yes},
      {"wont naws", Bytes({IAC, WONT, NAWS}), "", false, NAWS, TState::No},
      {"will then wont naws: acknowledged", Bytes({IAC, WILL, NAWS, IAC, WONT, NAWS}),
       Bytes({IAC, DONT, NAWS}), false, NAWS, TState::No},
      {"will ttype asks for the type", Bytes({IAC, WILL, TTYPE}), ttypeSend, false, TTYPE,
       TState::Yes},
      {"will ttype twice asks once", Bytes({IAC, WILL, TTYPE, IAC, WILL, TTYPE}), ttypeSend, false,
       TTYPE, TState::Yes},
      {"wont ttype", Bytes({IAC, WONT, TTYPE}), "", false, TTYPE, TState::No},
      {"will new-environ asks for the locale", Bytes({IAC, WILL, ENV}), envSendWhole, false, ENV,
       TState::Yes},
      // Requests nobody offered.
      {"will echo from the caller is refused once", Bytes({IAC, WILL, ECHO, IAC, WILL, ECHO}),
       Bytes({IAC, DONT, ECHO}), false, ECHO, TState::No},
      {"do timing-mark refused once", Bytes({IAC, DO, TM, IAC, DO, TM, IAC, DO, TM}),
       Bytes({IAC, WONT, TM}), true, TM, TState::No},
      {"do ttype (we have none) refused", Bytes({IAC, DO, TTYPE}), Bytes({IAC, WONT, TTYPE}), true,
       TTYPE, TState::No},
      {"do charset: agreed, and the sets offered", Bytes({IAC, DO, CHARSET}),
       Bytes({IAC, WILL, CHARSET}) + SubNeg({CHARSET, 1}, ";UTF-8;IBM437"), true, CHARSET,
       TState::Yes},
      {"will charset: agreed", Bytes({IAC, WILL, CHARSET}), Bytes({IAC, DO, CHARSET}), false,
       CHARSET, TState::Yes},
      {"wont timing-mark never asked: ignored", Bytes({IAC, WONT, TM}), "", false, TM, TState::No},
  };
  for (bool byteByByte : {false, true}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (byteByByte ? " (byte by byte)" : ""));
      TTelnetDecoder d(true);
      // The offer goes first so the caller's bytes meet requests still waiting for an answer.
      d.Offer();
      EXPECT_EQ(Feed(&d, c.in, byteByByte), "");
      EXPECT_EQ(d.TakeReplies(), c.answers);
      EXPECT_EQ(c.us ? d.Us(static_cast<uint8_t>(c.option)) : d.Him(static_cast<uint8_t>(c.option)),
                c.after);
      // The same bytes again change nothing and are answered by nothing.
      Feed(&d, c.in.substr(c.in.size() - 3), byteByByte);
      EXPECT_EQ(d.TakeReplies(), "");
    }
  }
}

TEST(TelnetNegotiation, EchoFollowsTheClientsWord) {
  TTelnetDecoder d(true);
  d.Offer();
  EXPECT_TRUE(d.ServerEchoes());  // not answered yet: a raw client echoes nothing itself
  Feed(&d, Bytes({IAC, DONT, ECHO}), false);
  EXPECT_FALSE(d.ServerEchoes());
  // Asked again (for a password) and taken, then put back.
  d.RequestUs(ECHO, true);
  EXPECT_EQ(d.TakeReplies(), Bytes({IAC, WILL, ECHO}));
  Feed(&d, Bytes({IAC, DO, ECHO}), false);
  EXPECT_TRUE(d.ServerEchoes());
  // Switching off sends WONT and stops echoing at once; the client's DONT that follows only
  // confirms, so it gets no reply.
  d.RequestUs(ECHO, false);
  EXPECT_EQ(d.TakeReplies(), Bytes({IAC, WONT, ECHO}));
  EXPECT_FALSE(d.ServerEchoes());
  Feed(&d, Bytes({IAC, DONT, ECHO}), false);
  EXPECT_EQ(d.TakeReplies(), "");
  EXPECT_EQ(d.Us(ECHO), TState::No);
  // On and off asked while the first request is unanswered: one request
  // on the wire, then the queued opposite once the answer comes.
  d.RequestUs(ECHO, true);
  d.RequestUs(ECHO, false);
  EXPECT_EQ(d.TakeReplies(), Bytes({IAC, WILL, ECHO}));
  Feed(&d, Bytes({IAC, DO, ECHO}), false);
  EXPECT_EQ(d.TakeReplies(), Bytes({IAC, WONT, ECHO}));
  // The queued off request goes out once DO arrives, and the state stays WantNo until the client's
  // DONT comes.
  EXPECT_EQ(d.Us(ECHO), TState::WantNo);
}

TEST(TelnetNegotiation, AFloodOfOneRequestGetsOneAnswer) {
  for (int cmd : {DO, WILL}) {
    TTelnetDecoder d(true);
    std::string flood;
    // Two thousand copies of one unasked request get a single refusal: the decoder remembers its
    // answer instead of answering each copy.
    for (int i = 0; i < 2000; ++i) flood += Bytes({IAC, cmd, cmd == DO ? TTYPE : 99});
    EXPECT_EQ(Feed(&d, flood, false), "");
    EXPECT_EQ(d.TakeReplies(), cmd == DO ? Bytes({IAC, WONT, TTYPE}) : Bytes({IAC, DONT, 99}));
  }
  // Taken options, asked again and again, are answered once too.
  TTelnetDecoder d(true);
  std::string flood;
  for (int i = 0; i < 2000; ++i) flood += Bytes({IAC, WILL, TTYPE, IAC, DO, ECHO});
  Feed(&d, flood, false);
  // WILL TTYPE brings DO TTYPE and the type request once; DO ECHO brings WILL ECHO once.
  EXPECT_EQ(d.TakeReplies(),
            Bytes({IAC, DO, TTYPE}) + SubNeg({TTYPE, 1}) + Bytes({IAC, WILL, ECHO}));
}

// Two decoders answering each other (each agrees to what it can) come to
// rest: the conversation ends, whatever the first words.
TEST(TelnetNegotiation, TwoPeersNeverLoop) {
  const std::string openings[] = {
      "", Bytes({IAC, WILL, ECHO, IAC, DO, ECHO}), Bytes({IAC, WONT, ECHO, IAC, DONT, NAWS}),
      Bytes({IAC, DO, CHARSET, IAC, WILL, CHARSET, IAC, DO, TTYPE, IAC, WILL, TTYPE})};
  for (const std::string& opening : openings) {
    TTelnetDecoder server(true), client(true);
    std::string toClient = server.Offer(), toServer = opening;
    int rounds = 0;
    // Each round delivers what the other side said last; the 50-round cap stops a loop, and fewer
    // than 10 rounds means both came to rest.
    while ((!toClient.empty() || !toServer.empty()) && rounds < 50) {
      Feed(&client, toClient, false);
      Feed(&server, toServer, false);
      toServer = client.TakeReplies();
      toClient = server.TakeReplies();
      ++rounds;
    }
    EXPECT_LT(rounds, 10) << testing::PrintToString(opening);
  }
}

TEST(TelnetNegotiation, TerminalTypeEnvironmentAndCharsetAreRead) {
  struct TCase {
    const char* name;
    std::string in;
    std::string termType, lang, charset, answers;
    TCharsetHint hint;
  };
  // A terminal-type name gives a hint; a LANG ending in UTF-8 beats an ansi type; LC_ALL beats
  // LANG, and "C" says nothing. A charset request is answered by choosing UTF-8 or IBM437,
  // recorded as CP437, and that choice beats an xterm type; a list with neither gets a rejection.
  const TCase cases[] = {
      {"ttype xterm", SubNeg({TTYPE, 0}, "XTERM-256COLOR"), "XTERM-256COLOR", "", "", "",
       TCharsetHint::Utf8},
      {"ttype ansi-bbs", SubNeg({TTYPE, 0}, "ansi-bbs"), "ansi-bbs", "", "", "",
       TCharsetHint::Cp437},
      {"ttype vt100 settles nothing", SubNeg({TTYPE, 0}, "vt100"), "vt100", "", "", "",
       TCharsetHint::Unknown},
      {"ttype with control bytes kept clean", SubNeg({TTYPE, 0}, "an\x1b[2Jsi"), "an[2Jsi", "", "",
       "", TCharsetHint::Unknown},
      {"lang utf-8 beats ttype ansi",
       SubNeg({TTYPE, 0}, "ansi") + Bytes({IAC, SB, ENV, 0, 0}) + "LANG" + Bytes({1}) +
           "en_GB.UTF-8" + Bytes({IAC, SE}),
       "ansi", "en_GB.UTF-8", "", "", TCharsetHint::Utf8},
      {"lc_all beats lang",
       Bytes({IAC, SB, ENV, 0, 0}) + "LC_ALL" + Bytes({1}) + "C" + Bytes({0}) + "LANG" +
           Bytes({1}) + "de_DE.utf8" + Bytes({IAC, SE}),
       "", "C", "", "", TCharsetHint::Unknown},
      {"escaped bytes in a value",
       Bytes({IAC, SB, ENV, 2, 0}) + "LANG" + Bytes({1}) + "x" + Bytes({2, 1}) + ".UTF-8" +
           Bytes({IAC, SE}),
       "", "x.UTF-8", "", "", TCharsetHint::Utf8},
      {"charset request: utf-8 chosen", SubNeg({CHARSET, 1}, ";ISO-8859-1;UTF-8"), "", "", "UTF-8",
       SubNeg({CHARSET, 2}, "UTF-8"), TCharsetHint::Utf8},
      {"charset request: cp437 chosen over ttype xterm",
       SubNeg({TTYPE, 0}, "xterm") + SubNeg({CHARSET, 1}, " IBM437 ISO-8859-1"), "xterm", "",
       "CP437", SubNeg({CHARSET, 2}, "IBM437"), TCharsetHint::Cp437},
      {"charset request: nothing known", SubNeg({CHARSET, 1}, ";KOI8-R"), "", "", "",
       SubNeg({CHARSET, 3}), TCharsetHint::Unknown},
      {"charset accepted answer", SubNeg({CHARSET, 2}, "utf-8"), "", "", "UTF-8", "",
       TCharsetHint::Utf8},
  };
  for (bool byteByByte : {false, true}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (byteByByte ? " (byte by byte)" : ""));
      TTelnetDecoder d(true);
      // The "k" after the sub-negotiations must come out as typed data, showing the decoder went
      // back to reading data.
      EXPECT_EQ(Feed(&d, c.in + "k", byteByByte), "k");
      EXPECT_EQ(d.TermType(), c.termType);
      EXPECT_EQ(d.Lang(), c.lang);
      EXPECT_EQ(d.Charset(), c.charset);
      EXPECT_EQ(d.TakeReplies(), c.answers);
      EXPECT_EQ(d.Hint(), c.hint);
    }
  }
}

TEST(TelnetNegotiation, TerminalTypeNames) {
  struct TCase {
    const char* type;
    TCharsetHint hint;
  };
  // Names match by family and without regard to case: "ansi/38400" counts as ansi but "ansi-x"
  // does not, and vt100, vt220, dumb and an empty name give no hint.
  const TCase cases[] = {
      {"ansi", TCharsetHint::Cp437},         {"ANSI-BBS", TCharsetHint::Cp437},
      {"pcansi", TCharsetHint::Cp437},       {"syncterm", TCharsetHint::Cp437},
      {"cterm", TCharsetHint::Cp437},        {"scoansi", TCharsetHint::Cp437},
      {"ansi/38400", TCharsetHint::Cp437},   {"xterm", TCharsetHint::Utf8},
      {"xterm-color", TCharsetHint::Utf8},   {"rxvt-256color", TCharsetHint::Utf8},
      {"linux", TCharsetHint::Utf8},         {"screen.xterm", TCharsetHint::Utf8},
      {"tmux-256color", TCharsetHint::Utf8}, {"vt100", TCharsetHint::Unknown},
      {"vt220", TCharsetHint::Unknown},      {"", TCharsetHint::Unknown},
      {"dumb", TCharsetHint::Unknown},       {"ansi-x", TCharsetHint::Unknown},
  };
  for (const TCase& c : cases) EXPECT_EQ(CharsetOfTermType(c.type), c.hint) << c.type;
}

TEST(TelnetParse, RLoginBytesAreAllData) {
  // With false the decoder reads rlogin: every byte, 255 included, is data, and it neither
  // answers, offers nor takes a window size.
  TTelnetDecoder d(false);
  const std::string raw = Bytes({'a', IAC, IAC, 'b', IAC, WILL, 24, IAC, SB, NAWS, 0, 132});
  EXPECT_EQ(Feed(&d, raw, false), raw);
  EXPECT_EQ(d.TakeReplies(), "");
  EXPECT_EQ(d.Offer(), "");
  EXPECT_EQ(d.Cols(), 80);
}

TEST(TelnetParse, EndlessSubNegotiationEndsAtItsBoundAndInputGoesOn) {
  // An unfinished sub-negotiation, plain or with an undoubled IAC inside,
  // must not swallow what the caller types after it.
  const std::string heads[] = {
      Bytes({IAC, SB, NAWS, 0, 132, 0, 50}),
      Bytes({IAC, SB, 24, 0, 'v', 't', IAC, 'x', 'y'}),
  };
  for (bool byteByByte : {false, true}) {
    for (const std::string& head : heads) {
      SCOPED_TRACE(byteByByte ? "byte by byte" : "whole");
      TTelnetDecoder d(true);
      std::string typed = Feed(&d, head, byteByByte);
      EXPECT_EQ(typed, "");
      // kMaxSubNeg filler bytes are enough to reach the bound whatever the head already took,
      // after which the rest comes out as typed data.
      typed += Feed(&d, std::string(TTelnetDecoder::kMaxSubNeg, '-') + "hello\r", byteByByte);
      ASSERT_GE(typed.size(), 6u) << typed;
      EXPECT_EQ(typed.substr(typed.size() - 6), "hello\r");
      // Only the bound's worth went to the sub-negotiation, not more.
      EXPECT_EQ(typed.find_first_not_of('-'), typed.size() - 6);
      // The cut one counted for nothing; a proper one afterwards still does.
      EXPECT_EQ(d.Cols(), 80);
      EXPECT_EQ(d.TermType(), "");
      Feed(&d, Bytes({IAC, SB, NAWS, 0, 100, 0, 40, IAC, SE}), byteByByte);
      EXPECT_EQ(d.Cols(), 100);
      EXPECT_EQ(d.Rows(), 40);
    }
  }
}

TEST(TelnetParse, LongestSubNegotiationStillCounts) {
  // A window size whose every byte is an escaped 255 is the longest one a
  // caller sends: well inside the bound.
  TTelnetDecoder d(true);
  // Both width bytes arrive as doubled 255s, which read as one byte each and give a width of 255.
  EXPECT_EQ(Feed(&d, Bytes({IAC, SB, NAWS, 0, IAC, IAC, 0, 60, IAC, SE, 'k'}), false), "k");
  EXPECT_EQ(d.Cols(), 255);
}

TEST(TelnetParse, TypeAheadIsBounded) {
  for (bool telnet : {true, false}) {
    TLoopback pair;
    TTerm term(pair.Release(), telnet, pair.peer);
    const std::string keys(100000, 'k');
    term.Parse(reinterpret_cast<const uint8_t*>(keys.data()), keys.size());
    // Of 100000 parsed keys only kMaxInput are kept waiting, in telnet and rlogin alike.
    EXPECT_EQ(term.PendingInput().size(), TTerm::kMaxInput);
    // Once keys are taken there is room again.
    term.TakeInput(3);
    term.Parse(reinterpret_cast<const uint8_t*>("xyz"), 3);
    // Taking three keys frees room for exactly three, so "xyz" fills the queue back up and ends
    // it.
    EXPECT_EQ(term.PendingInput().size(), TTerm::kMaxInput);
    EXPECT_EQ(term.PendingInput().substr(term.PendingInput().size() - 3), "xyz");
  }
}

TEST(TelnetParse, LineEndingsFoldIntoOneCarriageReturn) {
  struct TCase {
    std::string in, out;
  };
  // CR LF, CR NUL, a lone CR and a lone LF each become one CR; a NUL with no CR before it is data,
  // and a NUL after a CR whose line end is complete is kept as data.
  const TCase cases[] = {
      {"a\r\nb", "a\rb"},
      {std::string("a\r\0b", 4), "a\rb"},
      {"a\rb", "a\rb"},
      {"a\nb", "a\rb"},
      {"\r\n\r\n", "\r\r"},
      {"\n\n", "\r\r"},
      {"\r\r\n", "\r\r"},
      {"\n\r\n", "\r\r"},
      {std::string("\0x", 2), std::string("\0x", 2)},
      {std::string("\r\0\0", 3), std::string("\r\0", 2)},
      {std::string("\r\n\0", 3), std::string("\r\0", 2)},
  };
  for (bool telnet : {true, false}) {
    for (bool byteByByte : {false, true}) {
      for (const TCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.in) + (telnet ? " telnet" : " rlogin") +
                     (byteByByte ? " byte by byte" : ""));
        TTelnetDecoder d(telnet);
        // Byte by byte, a CR that ends one call must still fold with the LF or NUL that starts the
        // next.
        EXPECT_EQ(Feed(&d, c.in, byteByByte), c.out);
      }
    }
  }
}

}  // namespace
