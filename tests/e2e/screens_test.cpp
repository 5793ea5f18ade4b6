// The welcome and goodbye screens from the text folder: .ans for ANSI callers,
// .asc otherwise (and as the fall-back), cut at the first Ctrl-Z so that a
// SAUCE record after it never reaches the caller.
#include <gtest/gtest.h>

#include "e2e/harness.h"

using namespace e2e;

namespace {

class Screens : public ::testing::Test {
 protected:
  void SetUp() override {
    srv_.WriteFile("text/welcome.ans",
                   "\x1b[1;33mANSI welcome\x1b[0m\r\n\x1aSAUCE00 ans record\r\n");
    srv_.WriteFile("text/welcome.asc", "Plain welcome\r\n\x1aSAUCE00 asc record\r\n");
    srv_.WriteFile("text/goodbye.asc", "Farewell\r\n\x1aHIDDEN\r\n");
    ASSERT_TRUE(srv_.StartAndWait());
  }
  TServerDir srv_;
};

}  // namespace

TEST_F(Screens, AnsiCallerGetsTheAnsFileUpToCtrlZ) {
  TTelnetClient c;
  ASSERT_TRUE(c.Connect(srv_.TelnetPort()));
  ASSERT_TRUE(ReachNamePrompt(c));
  // Everything the caller saw, telnet negotiation aside.
  const std::string expected =
      "\x1b[6n"
      // The UTF-8 probe: a two-byte character between two cursor requests,
      // then wiped.
      "\x1b[6n\xC3\xA9\x1b[6n\r\x1b[K"
      "\x1b[0m\x1b[2J\x1b[H"
      "\x1b[1;33mANSI welcome\x1b[0m\r\n"
      "\r\n"
      "\x1b[1;31m  KELV Test\x1b[0;37m\r\n"
      "\x1b[0;31m  Kelvmoor game server 1.4.2\x1b[0m\r\n"
      "\r\n"
      "\x1b[1;37mYour name (or NEW for a new account): \x1b[0;37m";
  EXPECT_TRUE(c.ExpectRaw(expected));
  c.TakePlainFor(200);
  EXPECT_EQ(Visible(c.Raw()), Visible(expected));
}

TEST_F(Screens, PlainCallerGetsTheAscFileUpToCtrlZ) {
  TTelnetClient c(true, false);
  ASSERT_TRUE(c.Connect(srv_.TelnetPort()));
  ASSERT_TRUE(ReachNamePrompt(c, false));
  const std::string expected =
      "\x1b[6n"
      "\r\nDoes your terminal show ANSI colour? (Y/n) "
      "\r\n"
      "\x1b[2J\x1b[H"
      "Plain welcome\r\n"
      "\r\n"
      "  KELV Test\r\n"
      "  Kelvmoor game server 1.4.2\r\n"
      "\r\n"
      "Your name (or NEW for a new account): ";
  EXPECT_TRUE(c.ExpectRaw(expected));
  c.TakePlainFor(200);
  EXPECT_EQ(Visible(c.Raw()), Visible(expected));
}

TEST_F(Screens, GoodbyeFallsBackToAscForAnsiCallers) {
  TTelnetClient c;
  ASSERT_TRUE(c.Connect(srv_.TelnetPort()));
  ASSERT_TRUE(ReachNamePrompt(c));
  ASSERT_TRUE(MakeAccount(c, "Leaver", "bye12"));
  c.TakeRaw();
  c.Send("q");
  EXPECT_TRUE(c.ExpectRaw("Farewell\r\n\x1b[0m\r\n"));
  EXPECT_TRUE(c.WaitClosed(3000));
  EXPECT_EQ(c.Raw().find("HIDDEN"), std::string::npos) << Visible(c.Raw());
  EXPECT_EQ(c.TakeRaw(), "");
}
