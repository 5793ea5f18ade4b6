// The console's ban, unban and bans commands.
#include <gtest/gtest.h>

#include "command_run.h"
#include "server/srvconn/addrguard.h"
#include "unit/srvcore/srvcore_fixture.h"

namespace {

class BanCommandsTest : public TServerDirTest {
 protected:
  void SetUp() override {
    TServerDirTest::SetUp();
    ResetAddressGuard();
  }
  void TearDown() override {
    ResetAddressGuard();
    TServerDirTest::TearDown();
  }
};

TEST_F(BanCommandsTest, BanListAndUnban) {
  EXPECT_EQ(RunCommand("bans").out, TLines{"No address is banned."});
  TRun ban = RunCommand("ban 203.0.113.9 25");
  EXPECT_EQ(ban.out, TLines{"203.0.113.9 is banned for 25 minutes."});
  EXPECT_EQ(ban.log, TLines{"console: ban 203.0.113.9 for 25 minutes"});
  // Without minutes: BanMinutes (10 by default).
  EXPECT_EQ(RunCommand("ban 203.0.113.10").out, TLines{"203.0.113.10 is banned for 10 minutes."});
  EXPECT_EQ(AdmitAddress("203.0.113.9", *CurrentCfg()), TAdmit::Banned);

  EXPECT_EQ(RunCommand("BANS").out, (TLines{"  Address          Minutes left  Why",
                                            "  203.0.113.10               10  console",
                                            "  203.0.113.9                25  console"}));

  TRun unban = RunCommand("unban 203.0.113.9");
  EXPECT_EQ(unban.out, TLines{"203.0.113.9 may connect again."});
  EXPECT_EQ(unban.log, TLines{"console: unban 203.0.113.9"});
  EXPECT_EQ(AdmitAddress("203.0.113.9", *CurrentCfg()), TAdmit::Ok);
  EXPECT_EQ(RunCommand("unban 203.0.113.9").out, TLines{"203.0.113.9 is not banned."});
  EXPECT_EQ(RunCommand("unban all").out, TLines{"Every ban is lifted."});
  EXPECT_EQ(RunCommand("unban all").out, TLines{"No address is banned."});
}

TEST_F(BanCommandsTest, BadArgumentsGetTheUsage) {
  const char* const banUsage = "ban <address> [minutes 1..10080]";
  for (const char* line : {"ban", "ban example.com", "ban 1.2.3.4 0", "ban 1.2.3.4 x",
                           "ban 1.2.3.4 99999", "ban all"}) {
    SCOPED_TRACE(line);
    TRun run = RunCommand(line);
    EXPECT_EQ(run.out, TLines{banUsage});
    EXPECT_TRUE(run.log.empty());
  }
  for (const char* line : {"unban", "unban 1.2.3"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(RunCommand(line).out, TLines{"unban <address|all>"});
  }
  EXPECT_TRUE(BanList().empty());
}

TEST_F(BanCommandsTest, HelpNamesTheCommands) {
  TLines help = RunCommand("help").out;
  bool found = false;
  for (const std::string& l : help)
    found = found || l.find("ban <address> [minutes]") != std::string::npos;
  EXPECT_TRUE(found);
}

}  // namespace
