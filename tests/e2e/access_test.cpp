// Who gets in: the connection limit and the Deny list, on both caller ports.
#include <gtest/gtest.h>

#include "e2e/harness.h"

using namespace e2e;

TEST(Access, FullServerTurnsTheNextCallerAway) {
  TServerDir srv;
  srv.Set("MaxConnections", "1");
  ASSERT_TRUE(srv.StartAndWait());

  TTelnetClient first;
  ASSERT_TRUE(first.Connect(srv.TelnetPort()));
  ASSERT_TRUE(ReachNamePrompt(first));

  for (int port : {srv.TelnetPort(), srv.RLoginPort()}) {
    SCOPED_TRACE("port " + std::to_string(port));
    TTelnetClient second(port == srv.TelnetPort());
    ASSERT_TRUE(second.Connect(port));
    EXPECT_TRUE(second.ExpectRaw("Sorry, the server is full.  Please try again later.\r\n"));
    EXPECT_TRUE(second.WaitClosed(5000)) << second.Transcript();
    EXPECT_EQ(second.Raw(), "Sorry, the server is full.  Please try again later.\r\n");
    // A telnet caller is still greeted with the option offer first.
    if (port == srv.TelnetPort()) {
      EXPECT_EQ(second.Commands(), TelnetOffer());
    }
  }
  // The turned-away callers took no slot and logged nothing of their own.
  std::string log = srv.Log();
  EXPECT_EQ(log.find("[2]"), std::string::npos) << log;
  EXPECT_EQ(log.find("[0]"), std::string::npos) << log;

  // The first caller is unaffected; when it leaves, its slot is free again.
  ASSERT_TRUE(MakeAccount(first, "Early", "early1"));
  first.Send("q");
  EXPECT_TRUE(first.WaitClosed(5000));
  ASSERT_TRUE(srv.WaitForLog("[1] Early logged off", 3000));
  TTelnetClient third;
  ASSERT_TRUE(third.Connect(srv.TelnetPort()));
  EXPECT_TRUE(ReachNamePrompt(third));
}

struct TDenyCase {
  const char* name;
  const char* deny;
  bool refused;
};

void PrintTo(const TDenyCase& k, std::ostream* os) { *os << "Deny=" << k.deny; }

class DenyList : public ::testing::TestWithParam<TDenyCase> {};

TEST_P(DenyList, AppliesToBothPorts) {
  const TDenyCase& k = GetParam();
  TServerDir srv;
  srv.Set("Deny", k.deny);
  ASSERT_TRUE(srv.StartAndWait());

  TTelnetClient tel;
  ASSERT_TRUE(tel.Connect(srv.TelnetPort()));
  if (!k.refused) {
    EXPECT_TRUE(ReachNamePrompt(tel));
    EXPECT_TRUE(srv.WaitForLog("[1] telnet connection from 127.0.0.1", 3000));
    return;
  }
  // Refused: closed at once, with not even the telnet offer sent.
  EXPECT_TRUE(tel.WaitClosed(3000));
  EXPECT_EQ(tel.TakeRaw(), "");
  EXPECT_TRUE(tel.Commands().empty()) << tel.Transcript();
  EXPECT_TRUE(srv.WaitForLog("[1] 127.0.0.1 refused (Deny)", 3000));

  TTelnetClient rl(false);
  ASSERT_TRUE(rl.Connect(srv.RLoginPort()));
  rl.Send(std::string("\0bob\0bob\0ansi/38400\0", 20));
  EXPECT_TRUE(rl.WaitClosed(3000));
  EXPECT_EQ(rl.TakeRaw(), "");
  std::string log = srv.Log();
  EXPECT_EQ(log.find("connection from"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Access, DenyList,
    ::testing::Values(TDenyCase{"ExactAddress", "127.0.0.1", true},
                      TDenyCase{"PrefixInAList", "10.9.9.9, 127.0.0.", true},
                      TDenyCase{"NoEntryMatches", "127.0.0.10,127.0.0.1.,127.0.0", false}),
    [](const ::testing::TestParamInfo<TDenyCase>& info) { return info.param.name; });
