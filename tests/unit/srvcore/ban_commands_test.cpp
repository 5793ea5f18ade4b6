// The console's ban, unban and bans commands.
#include <gtest/gtest.h>

#include "command_run.h"
#include "server/srvconn/addrguard.h"
#include "unit/srvcore/srvcore_fixture.h"

namespace {

// The address guard holds bans in memory that would otherwise carry over from one test to the
// next, so it is cleared on both sides of each test.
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
  // A successful ban prints one line and logs one line with the "console: " prefix.
  TRun ban = RunCommand("ban 203.0.113.9 25");
  EXPECT_EQ(ban.out, TLines{"203.0.113.9 is banned for 25 minutes."});
  EXPECT_EQ(ban.log, TLines{"console: ban 203.0.113.9 for 25 minutes"});
  // Without minutes: BanMinutes (10 by default).
  EXPECT_EQ(RunCommand("ban 203.0.113.10").out, TLines{"203.0.113.10 is banned for 10 minutes."});
  // AdmitAddress is given the current settings and must refuse the banned address.
  EXPECT_EQ(AdmitAddress("203.0.113.9", *CurrentCfg()), TAdmit::Banned);

  // Listed in address order (by number, not by text).
  EXPECT_EQ(RunCommand("BANS").out, (TLines{"  Address          Minutes left  Why",
                                            "  203.0.113.9                25  console",
                                            "  203.0.113.10               10  console"}));

  TRun unban = RunCommand("unban 203.0.113.9");
  EXPECT_EQ(unban.out, TLines{"203.0.113.9 may connect again."});
  EXPECT_EQ(unban.log, TLines{"console: unban 203.0.113.9"});
  EXPECT_EQ(AdmitAddress("203.0.113.9", *CurrentCfg()), TAdmit::Ok);
  EXPECT_EQ(RunCommand("unban 203.0.113.9").out, TLines{"203.0.113.9 is not banned."});
  // "unban all" clears everything. On a list that is already empty it says so instead.
  EXPECT_EQ(RunCommand("unban all").out, TLines{"Every ban is lifted."});
  EXPECT_EQ(RunCommand("unban all").out, TLines{"No address is banned."});
}

TEST_F(BanCommandsTest, BadArgumentsGetTheUsage) {
  const char* const banUsage = "ban <address> [minutes 1..10080]";
  // Each line fails on one rule: no address, a host name, minutes outside 1..10080 or not a
  // number, "all", an IPv4 prefix over 32 or an IPv6 prefix over 128, a zone index, or two "::".
  // None of them logs.
  for (const char* line : {"ban", "ban example.com", "ban 1.2.3.4 0", "ban 1.2.3.4 x",
                           "ban 1.2.3.4 99999", "ban all", "ban 1.2.3.4/33", "ban ::1/129",
                           "ban fe80::1%eth0", "ban 1::2::3"}) {
    SCOPED_TRACE(line);
    TRun run = RunCommand(line);
    EXPECT_EQ(run.out, TLines{banUsage});
    EXPECT_TRUE(run.log.empty());
  }
  for (const char* line : {"unban", "unban 1.2.3", "unban fe80::1%1", "unban 10.0.0.0/33"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(RunCommand(line).out, TLines{"unban <address|all>"});
  }
  // No refused line may leave a ban behind.
  EXPECT_TRUE(BanList().empty());
}

// Every written form of an address is the one address: what is listed is
// what is refused, and unban takes any form of it.
TEST_F(BanCommandsTest, AddressesAndPrefixesOfBothKindsAreCanonical) {
  const struct {
    const char* typed;
    const char* shown;
    const char* refused;  // a caller the ban holds
    const char* let;      // one it does not
  } cases[] = {
      {"127.0.0.010", "127.0.0.10", "127.0.0.10", "127.0.0.8"},
      {"198.51.100.0/24", "198.51.100.0/24", "198.51.100.77", "198.51.101.1"},
      {"198.51.100.9/16", "198.51.0.0/16", "198.51.7.7", "198.52.0.1"},
      {"2001:DB8:0:0:0:0:0:5", "2001:db8::/64", "2001:db8::ffff:1", "2001:db8:0:1::5"},
      {"[2001:db8:1::5]", "", "", ""},
      {"2001:db8:2::/48", "2001:db8:2::/48", "2001:db8:2:7::1", "2001:db8:3::1"},
      {"2001:db8:3::9/128", "2001:db8:3::9", "2001:db8:3::9", "2001:db8:3::a"},
      {"::ffff:192.0.2.4", "192.0.2.4", "192.0.2.4", "192.0.2.5"},
  };
  // AdmitAddress is given this copy with GuardLoopback set, not the published settings.
  TServerCfg cfg = *CurrentCfg();
  cfg.GuardLoopback = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    TRun ban = RunCommand(std::string("ban ") + c.typed + " 5");
    if (!*c.shown) {
      EXPECT_EQ(ban.out, TLines{"ban <address> [minutes 1..10080]"});
      continue;
    }
    EXPECT_EQ(ban.out, TLines{std::string(c.shown) + " is banned for 5 minutes."});
    EXPECT_EQ(AdmitAddress(c.refused, cfg), TAdmit::Banned);
    EXPECT_EQ(AdmitAddress(c.let, cfg), TAdmit::Ok);
    // Each AdmitAddress that returns Ok is followed by LeaveAddress for the same address.
    LeaveAddress(c.let);
    // Row 1 is the first row after the header. It must start with two spaces and the shown form.
    EXPECT_EQ(RunCommand(std::string("bans")).out.at(1).find(std::string("  ") + c.shown + " "),
              0u);
    // Unban in another form of the same thing: here the refused caller's
    // own address, which lifts the network that holds it.
    EXPECT_EQ(RunCommand(std::string("unban ") + c.refused).out.size(), 1u);
    EXPECT_EQ(AdmitAddress(c.refused, cfg), TAdmit::Ok);
    LeaveAddress(c.refused);
    EXPECT_EQ(RunCommand("bans").out, TLines{"No address is banned."});
  }
  // A ban typed with a leading zero is lifted by the decimal form.
  RunCommand("ban 127.0.0.010 5");
  EXPECT_EQ(RunCommand("unban 127.0.0.10").out, TLines{"127.0.0.10 may connect again."});
}

TEST_F(BanCommandsTest, HelpNamesTheCommands) {
  TLines help = RunCommand("help").out;
  bool found = false;
  // Looks for the ban usage on any line of the help text, not on a set line.
  for (const std::string& l : help)
    found = found || l.find("ban <address> [minutes]") != std::string::npos;
  EXPECT_TRUE(found);
}

}  // namespace
