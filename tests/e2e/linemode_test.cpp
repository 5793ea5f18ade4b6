// Callers whose clients send whole lines (nc, a telnet client in line mode),
// terminals whose cursor report comes late, and the character set a caller's
// terminal is written in.
#include <gtest/gtest.h>

#include "e2e/harness.h"

using namespace e2e;

namespace {

// A server with one account made by an ordinary telnet caller.
class LineModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    srv_.WriteFile("text/welcome.ans", "\xC9\xCD\xBB welcome\r\n");
    ASSERT_TRUE(srv_.StartAndWait());
    ASSERT_TRUE(AddAccount(srv_.TelnetPort(), "Lena", "secret1"));
  }
  TServerDir srv_;
};

TEST_F(LineModeTest, RawLineClientReachesTheMenu) {
  // No telnet, no cursor report: every answer is a line ended by LF alone.
  TTelnetClient c(false, false);
  ASSERT_TRUE(c.Connect(srv_.TelnetPort()));
  ASSERT_TRUE(c.ExpectText("Does your terminal show ANSI colour? (Y/n) ", 8000));
  c.Send("n\n");
  ASSERT_TRUE(c.ExpectText("Your name (or NEW for a new account): ")) << c.Transcript();
  c.Send("Lena\n");
  ASSERT_TRUE(c.ExpectText("Password: ")) << c.Transcript();
  c.Send("secret1\n");
  ASSERT_TRUE(c.ExpectText("Your choice: ")) << c.Transcript();
  EXPECT_TRUE(srv_.WaitForLog("Lena logged on", 3000));
  // The menu key's line end does not reach the next screen either.
  c.Send("w\n");
  ASSERT_TRUE(c.ExpectText("Who's on"));
  ASSERT_TRUE(c.ExpectText("<Press any key>"));
  c.Send("x\n");
  ASSERT_TRUE(c.ExpectText("Your choice: "));
  c.Send("q\n");
  EXPECT_TRUE(c.WaitClosed(5000)) << c.Transcript();
}

TEST_F(LineModeTest, LateCursorReportDoesNotShowInTheName) {
  TTelnetClient c(true, false);
  ASSERT_TRUE(c.Connect(srv_.TelnetPort()));
  ASSERT_TRUE(c.ExpectText("Does your terminal show ANSI colour? (Y/n) ", 8000));
  c.Send("n\r\n");
  ASSERT_TRUE(c.ExpectText("Your name (or NEW for a new account): "));
  // The report to the request made at the start arrives only now, in the
  // same packet as the name.
  c.Send("\x1b[2;1Rnewbie\r\n");
  ASSERT_TRUE(c.ExpectText("No account called newbie.  Make a new one? (Y/n) "))
      << c.Transcript();
  EXPECT_EQ(c.Raw().find("[2;1R"), std::string::npos) << c.Transcript();
  // The late report showed an ANSI terminal: the rest comes in colour.
  c.Send("n\r\n");
  ASSERT_TRUE(c.ExpectRaw("\x1b[1;37mYour name (or NEW for a new account): ")) << c.Transcript();
}

// A terminal that answers every cursor request with the column it would be
// in: one further for each character written since the last request, where a
// UTF-8 terminal counts the two bytes of U+00E9 as one character.
class TColumnCounter {
 public:
  explicit TColumnCounter(bool utf8) : utf8_(utf8) {}
  ::testing::AssertionResult Answer(TTelnetClient& c) {
    auto r = c.ExpectRaw("\x1b[6n", 8000);  // ANSI detection
    if (!r) return r;
    c.Send("\x1b[1;1R");
    if (!(r = c.ExpectRaw("\x1b[6n\xC3\xA9\x1b[6n"))) return r;
    c.Send(utf8_ ? "\x1b[1;1R\x1b[1;2R" : "\x1b[1;1R\x1b[1;3R");
    return r;
  }

 private:
  bool utf8_;
};

TEST_F(LineModeTest, Utf8TerminalGetsBoxDrawingAsUtf8) {
  for (bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8 ? "UTF-8 terminal" : "CP437 terminal");
    TTelnetClient c(true, false);
    ASSERT_TRUE(c.Connect(srv_.TelnetPort()));
    ASSERT_TRUE(TColumnCounter(utf8).Answer(c));
    ASSERT_TRUE(c.ExpectText("Your name (or NEW for a new account): ")) << c.Transcript();
    if (utf8) {
      EXPECT_NE(c.Raw().find("\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 welcome"), std::string::npos)
          << c.Transcript();
      EXPECT_EQ(c.Raw().find('\xC9'), std::string::npos);
    } else {
      EXPECT_NE(c.Raw().find("\xC9\xCD\xBB welcome"), std::string::npos) << c.Transcript();
    }
    c.Close();
  }
}

TEST(CallerCharset, SettingForcesEitherWay) {
  for (const char* mode : {"utf8", "cp437"}) {
    SCOPED_TRACE(mode);
    TServerDir srv;
    srv.Set("CallerCharset", mode);
    srv.WriteFile("text/welcome.ans", "\xC9 forced\r\n");
    ASSERT_TRUE(srv.StartAndWait());
    // The client answers 24;80 to every request: no column moves, so the
    // probe alone would find CP437.
    TTelnetClient c;
    ASSERT_TRUE(c.Connect(srv.TelnetPort()));
    ASSERT_TRUE(ReachNamePrompt(c));
    const bool utf8 = std::string(mode) == "utf8";
    EXPECT_NE(c.Raw().find(utf8 ? "\xE2\x95\x94 forced" : "\xC9 forced"), std::string::npos)
        << c.Transcript();
    // A forced set asks the terminal nothing beyond the ANSI request.
    EXPECT_EQ(c.CursorRequests(), 1);
  }
}

}  // namespace
