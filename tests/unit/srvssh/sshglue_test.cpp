// The SSH gateway's own logic: the telnet conversation it holds with the
// session for the caller, PTY sizes, locales and which requests are granted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/srvssh/sshglue.h"

namespace {

const char IAC = '\xff', SB = '\xfa', SE = '\xf0', WILL = '\xfb', WONT = '\xfc', DO = '\xfd',
           DONT = '\xfe';
const char NAWS = 31, TTYPE = 24, ECHO_ = 1, SGA = 3, BINARY = 0, LINEMODE = 34;

std::string S(std::initializer_list<char> bytes) { return std::string(bytes); }

// Feeds the session's bytes whole and byte by byte; both must give the same.
struct TFeed {
  std::string caller, session;
};
TFeed Feed(TTelnetPeer& peer, const std::string& bytes) {
  TFeed f;
  peer.FromSession(bytes.data(), bytes.size(), &f.caller, &f.session);
  return f;
}
TFeed FeedBytewise(TTelnetPeer& peer, const std::string& bytes) {
  TFeed f;
  for (char c : bytes) peer.FromSession(&c, 1, &f.caller, &f.session);
  return f;
}

}  // namespace

// What the server's telnet session offers every caller, and what a terminal
// answers: the caller's share is only the text.
TEST(TelnetPeer, AnswersTheSessionsOfferAndReportsTheWindowSize) {
  const std::string offer = S({IAC, WILL, ECHO_, IAC, WILL, SGA, IAC, DO, SGA, IAC, WILL, BINARY,
                               IAC, DO, BINARY, IAC, DO, NAWS}) +
                            "Hello";
  const std::string answer = S({IAC, DO, ECHO_, IAC, DO, SGA, IAC, WILL, SGA, IAC, DO, BINARY,
                                IAC, WILL, BINARY, IAC, WILL, NAWS, IAC, SB, NAWS, 0, 100, 0, 40,
                                IAC, SE});
  for (bool bytewise : {false, true}) {
    SCOPED_TRACE(bytewise ? "byte by byte" : "whole");
    TTelnetPeer peer;
    peer.Resize(100, 40);
    TFeed f = bytewise ? FeedBytewise(peer, offer) : Feed(peer, offer);
    EXPECT_EQ(f.caller, "Hello");
    EXPECT_EQ(f.session, answer);
    // The same offer again is not answered again (no option loops).
    TFeed again = Feed(peer, offer);
    EXPECT_EQ(again.caller, "Hello");
    EXPECT_EQ(again.session, "");
  }
}

TEST(TelnetPeer, OptionsTable) {
  struct TCase {
    const char* what;
    std::string in, toSession;
  };
  const std::vector<TCase> cases = {
      {"unknown WILL declined", S({IAC, WILL, LINEMODE}), S({IAC, DONT, LINEMODE})},
      {"unknown DO declined", S({IAC, DO, LINEMODE}), S({IAC, WONT, LINEMODE})},
      {"DO ECHO declined (the session echoes)", S({IAC, DO, ECHO_}), S({IAC, WONT, ECHO_})},
      {"WONT of an option never on is not answered", S({IAC, WONT, ECHO_}), ""},
      {"DONT of an option never on is not answered", S({IAC, DONT, NAWS}), ""},
      {"WILL then WONT is acknowledged", S({IAC, WILL, SGA, IAC, WONT, SGA}),
       S({IAC, DO, SGA, IAC, DONT, SGA})},
      {"terminal type asked and told",
       S({IAC, DO, TTYPE, IAC, SB, TTYPE, 1, IAC, SE}),
       S({IAC, WILL, TTYPE, IAC, SB, TTYPE, 0}) + "xterm-256color" + S({IAC, SE})},
      {"terminal type asked without DO first: no answer", S({IAC, SB, TTYPE, 1, IAC, SE}), ""},
      {"NOP and GA dropped", S({IAC, '\xf1', IAC, '\xf9'}), ""},
  };
  for (const TCase& c : cases) {
    for (bool bytewise : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (bytewise ? " (byte by byte)" : ""));
      TTelnetPeer peer;
      peer.SetTermType("xterm-256color");
      TFeed f = bytewise ? FeedBytewise(peer, c.in) : Feed(peer, c.in);
      EXPECT_EQ(f.session, c.toSession);
      EXPECT_EQ(f.caller, "");
    }
  }
}

TEST(TelnetPeer, TextKeepsEscapedIacAndLosesOnlyCommands) {
  TTelnetPeer peer;
  // IAC IAC is one 0xFF byte of text (a CP437 character); a sub-negotiation
  // that never ends is dropped at its bound and what follows is text again.
  TFeed f = FeedBytewise(peer, S({'a', IAC, IAC, 'b'}));
  EXPECT_EQ(f.caller, S({'a', IAC, 'b'}));
  std::string runaway = S({IAC, SB, NAWS}) + std::string(TTelnetPeer::kMaxSubNeg + 10, 'x');
  TFeed r = Feed(peer, runaway + "after");
  EXPECT_NE(r.caller.find("after"), std::string::npos);
  EXPECT_LT(r.caller.size(), runaway.size());
}

TEST(TelnetPeer, CallerBytesDoubleIac) {
  const std::string typed = S({'x', IAC, '\r', '\0', IAC});
  EXPECT_EQ(TTelnetPeer::ForSession(typed.data(), typed.size()),
            S({'x', IAC, IAC, '\r', '\0', IAC, IAC}));
}

// A window change goes to the session only after it asked for NAWS and only
// when the size changed; sizes holding 0xFF bytes are escaped inside the
// sub-negotiation.
TEST(TelnetPeer, ResizeAfterNawsOnlyAndEscaped) {
  TTelnetPeer peer;
  EXPECT_EQ(peer.Resize(120, 50), "");
  TFeed f = Feed(peer, S({IAC, DO, NAWS}));
  EXPECT_EQ(f.session, S({IAC, WILL, NAWS, IAC, SB, NAWS, 0, 120, 0, 50, IAC, SE}));
  EXPECT_EQ(peer.Resize(120, 50), "");
  EXPECT_EQ(peer.Resize(255, 511),
            S({IAC, SB, NAWS, 0, IAC, IAC, 1, IAC, IAC, IAC, SE}));
  // After DONT NAWS, sizes stop.
  Feed(peer, S({IAC, DONT, NAWS}));
  EXPECT_EQ(peer.Resize(90, 30), "");
}

TEST(SshGlue, PtySizesLocalesAndTermTypes) {
  struct TSize {
    int64_t in;
    int cols, rows;
  };
  for (const TSize& c : std::vector<TSize>{{0, 80, 24},
                                            {-5, 80, 24},
                                            {1, 1, 1},
                                            {132, 132, 132},
                                            {65535, 65535, 65535},
                                            {65536, 65535, 65535},
                                            {INT64_C(4294967295), 65535, 65535}}) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(SshPtyCols(c.in), c.cols);
    EXPECT_EQ(SshPtyRows(c.in), c.rows);
  }
  struct TLocale {
    const char* value;
    int says;
  };
  for (const TLocale& c : std::vector<TLocale>{{"en_GB.UTF-8", 1},
                                                {"de_DE.utf8", 1},
                                                {"C.UTF-8", 1},
                                                {"sv_SE.UTF-8@euro", 1},
                                                {"en_US.ISO-8859-1", 0},
                                                {"ru_RU.KOI8-R", 0},
                                                {"C", -1},
                                                {"POSIX", -1},
                                                {"en_US", -1},
                                                {"", -1}}) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(LocaleSaysUtf8(c.value), c.says);
  }
  EXPECT_EQ(CleanTermType("xterm-256color"), "xterm-256color");
  EXPECT_EQ(CleanTermType("ans\x1b[2Ji\r\n"), "ans2Ji");
  EXPECT_EQ(CleanTermType(std::string(100, 'v')).size(), 40u);
}

TEST(SshChannelRules, OnlyAShellWithItsPtyAndLocale) {
  TSshChannelRules r;
  EXPECT_TRUE(r.Env("LANG", "fr_FR.ISO-8859-1"));
  EXPECT_TRUE(r.Env("LC_CTYPE", "fr_FR.UTF-8"));  // comes before LANG
  EXPECT_TRUE(r.Env("LC_MESSAGES", "C"));
  EXPECT_FALSE(r.Env("LD_PRELOAD", "/tmp/x.so"));
  EXPECT_FALSE(r.Env("LANG", std::string(TSshChannelRules::kMaxEnvValue + 1, 'a')));
  EXPECT_EQ(r.Utf8Hint(), 1);
  EXPECT_TRUE(r.Env("LC_ALL", "en_US.ISO-8859-15"));  // comes before both
  EXPECT_EQ(r.Utf8Hint(), 0);
  EXPECT_TRUE(r.Pty("xterm\x01", 0, 0));
  EXPECT_EQ(r.TermType(), "xterm");
  EXPECT_EQ(r.Peer().Cols(), 80);
  EXPECT_EQ(r.Peer().Rows(), 24);
  EXPECT_FALSE(r.Pty("vt100", 100, 30));  // one PTY only
  for (TSshRequest k : {TSshRequest::Exec, TSshRequest::Subsystem, TSshRequest::X11,
                        TSshRequest::Agent, TSshRequest::Other})
    EXPECT_TRUE(r.Refused(k));
  EXPECT_FALSE(r.ShellStarted());
  EXPECT_TRUE(r.Shell());
  EXPECT_FALSE(r.Shell());  // once
  EXPECT_FALSE(r.Env("LANG", "en_US.UTF-8"));  // too late
  EXPECT_FALSE(r.Pty("vt100", 100, 30));
}

TEST(SshChannelRules, EnvValuesAreBounded) {
  TSshChannelRules r;
  int taken = 0;
  for (int i = 0; i < 100; ++i) taken += r.Env("LC_X" + std::to_string(i), "v") ? 1 : 0;
  EXPECT_EQ(taken, TSshChannelRules::kMaxEnvValues);
}

TEST(SshLogin, SignUpNameAndTriesTally) {
  for (const char* n : {"new", "NEW", "New", "nEw"}) EXPECT_TRUE(IsSignUpName(n)) << n;
  for (const char* n : {"news", " new", "", "ne"}) EXPECT_FALSE(IsSignUpName(n)) << n;
  TSshAuthTally t;
  for (int i = 0; i < TSshAuthTally::kMaxTries - 1; ++i) {
    t.Wrong();
    EXPECT_FALSE(t.Exhausted());
  }
  t.Wrong();
  EXPECT_TRUE(t.Exhausted());
  TSshAuthTally many;
  for (int i = 0; i < TSshAuthTally::kMaxRequests - 1; ++i) many.Request();
  EXPECT_FALSE(many.Exhausted());
  many.Request();
  EXPECT_TRUE(many.Exhausted());
}
