// The address guard: sessions per address, bans after wrong passwords or a
// burst of connections, the console's bans, and loopback left alone unless
// the settings name one of the guard's keys.
#include "server/srvconn/addrguard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "server/srvutil/log.h"
#include "server/srvutil/settings.h"

namespace {

class AddrGuardTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetAddressGuard(); }
  void TearDown() override { ResetAddressGuard(); }

  static TServerCfg Cfg(int maxPer, int banMinutes, int failures, int connects) {
    TServerCfg c;
    c.MaxPerAddress = maxPer;
    c.BanMinutes = banMinutes;
    c.BanFailures = failures;
    c.BanConnects = connects;
    return c;
  }
  static bool Logged(const std::string& text) {
    int64_t next = 0;
    for (const std::string& line : LogSince(0, &next))
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(AddrGuardTest, SessionsPerAddressAreLimitedAndGivenBack) {
  const TServerCfg cfg = Cfg(2, 10, 5, 1000);
  EXPECT_EQ(AdmitAddress("10.1.1.1", cfg), TAdmit::Ok);
  EXPECT_EQ(AdmitAddress("10.1.1.1", cfg), TAdmit::Ok);
  EXPECT_EQ(AdmitAddress("10.1.1.1", cfg), TAdmit::TooMany);
  EXPECT_TRUE(Logged("10.1.1.1 refused (more than 2 connections from the address)"));
  // Another address is someone else.
  EXPECT_EQ(AdmitAddress("10.1.1.10", cfg), TAdmit::Ok);
  EXPECT_EQ(SessionsFrom("10.1.1.1"), 2);
  LeaveAddress("10.1.1.1");
  EXPECT_EQ(AdmitAddress("10.1.1.1", cfg), TAdmit::Ok);
  // Giving back more than was taken never goes below zero.
  for (int i = 0; i < 5; ++i) LeaveAddress("10.1.1.1");
  EXPECT_EQ(SessionsFrom("10.1.1.1"), 0);
}

TEST_F(AddrGuardTest, AnRLoginCallerIsJudgedAfterItsHandshake) {
  const TServerCfg cfg = Cfg(2, 10, 5, 1000);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(AdmitAddress("10.1.2.3", cfg, false), TAdmit::Ok) << i;
  EXPECT_EQ(SessionsFrom("10.1.2.3"), 3);
  EXPECT_TRUE(OverAddressLimit("10.1.2.3", cfg));
  LeaveAddress("10.1.2.3");
  EXPECT_FALSE(OverAddressLimit("10.1.2.3", cfg));
  EXPECT_FALSE(OverAddressLimit("10.9.9.9", cfg));
  EXPECT_FALSE(OverAddressLimit("10.1.2.3", Cfg(0, 10, 5, 1000)));
}

TEST_F(AddrGuardTest, ZeroMeansNoLimit) {
  const TServerCfg cfg = Cfg(0, 10, 5, 1000);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(AdmitAddress("10.2.2.2", cfg), TAdmit::Ok) << i;
}

TEST_F(AddrGuardTest, LoopbackIsLeftAloneUnlessTheGuardIsSet) {
  TServerCfg cfg = Cfg(1, 10, 2, 3);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(AdmitAddress("127.0.0.1", cfg), TAdmit::Ok) << i;
  EXPECT_FALSE(NoteBadPassword("127.0.0.1", cfg));
  EXPECT_FALSE(NoteBadPassword("127.0.0.1", cfg));
  cfg.GuardLoopback = true;
  EXPECT_EQ(AdmitAddress("127.0.0.2", cfg), TAdmit::Ok);
  EXPECT_EQ(AdmitAddress("127.0.0.2", cfg), TAdmit::TooMany);
}

TEST_F(AddrGuardTest, WrongPasswordsWithinTheWindowBanWhateverLogsInBetween) {
  const TServerCfg cfg = Cfg(0, 10, 3, 1000);
  EXPECT_FALSE(NoteBadPassword("10.3.3.3", cfg));
  // The guesser's own good log-in forgives nothing.
  NoteGoodLogin("10.3.3.3");
  EXPECT_FALSE(NoteBadPassword("10.3.3.3", cfg));
  NoteGoodLogin("10.3.3.3");
  EXPECT_TRUE(NoteBadPassword("10.3.3.3", cfg));
  EXPECT_TRUE(Logged("10.3.3.3 banned for 10 minutes (3 wrong passwords in 10 minutes)"));
  EXPECT_EQ(AdmitAddress("10.3.3.3", cfg), TAdmit::Banned);
  EXPECT_EQ(AdmitAddress("10.3.3.3", cfg), TAdmit::Banned);
  EXPECT_EQ(AdmitAddress("10.3.3.4", cfg), TAdmit::Ok);
  std::vector<TBanInfo> bans = BanList();
  ASSERT_EQ(bans.size(), 1u);
  EXPECT_EQ(bans[0].address, "10.3.3.3");
  EXPECT_EQ(bans[0].minutesLeft, 10);
  EXPECT_EQ(bans[0].why, "wrong passwords");

  EXPECT_TRUE(UnbanAddress("10.3.3.3"));
  EXPECT_FALSE(UnbanAddress("10.3.3.3"));
  EXPECT_EQ(AdmitAddress("10.3.3.3", cfg), TAdmit::Ok);
  // After an unban the count starts from nothing.
  EXPECT_FALSE(NoteBadPassword("10.3.3.3", cfg));
}

uint64_t gFakeNow = 5000000;
uint64_t FakeNow() { return gFakeNow; }

TEST_F(AddrGuardTest, OnlyWrongPasswordsOfTheLastTenMinutesCount) {
  SetAddressGuardClockForTests(&FakeNow);
  const TServerCfg cfg = Cfg(0, 10, 3, 1000);
  const uint64_t minute = static_cast<uint64_t>(MinuteMs());
  // Two misses, then a long wait: the first drops out of the window, the
  // second is still in it (9 minutes old) when two more come.
  EXPECT_FALSE(NoteBadPassword("10.6.6.6", cfg));
  gFakeNow += 2 * minute;
  EXPECT_FALSE(NoteBadPassword("10.6.6.6", cfg));
  gFakeNow += 9 * minute;
  EXPECT_FALSE(NoteBadPassword("10.6.6.6", cfg));
  EXPECT_TRUE(NoteBadPassword("10.6.6.6", cfg));
  // One miss every 11 minutes never adds up.
  for (int i = 0; i < 6; ++i) {
    gFakeNow += 11 * minute;
    EXPECT_FALSE(NoteBadPassword("10.6.6.7", cfg)) << i;
  }
  SetAddressGuardClockForTests(nullptr);
}

TEST_F(AddrGuardTest, KeyedConnectionsDoNotCountTowardTheConnectionBan) {
  const TServerCfg cfg = Cfg(0, 5, 5, 4);
  // A BBS sends 20 players in a row: each proves its key after the accept.
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(AdmitAddress("10.7.7.7", cfg, false), TAdmit::Ok) << i;
    NoteKeyedConnection("10.7.7.7");
    LeaveAddress("10.7.7.7");
  }
  // Keyless connections from there are still counted, and still ban.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(AdmitAddress("10.7.7.7", cfg), TAdmit::Ok) << i;
    LeaveAddress("10.7.7.7");
  }
  EXPECT_EQ(AdmitAddress("10.7.7.7", cfg), TAdmit::Banned);
  // A note for an address never seen changes nothing.
  NoteKeyedConnection("10.7.7.8");
  EXPECT_EQ(SessionsFrom("10.7.7.8"), 0);
}

TEST_F(AddrGuardTest, ABurstOfConnectionsBans) {
  const TServerCfg cfg = Cfg(0, 5, 5, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(AdmitAddress("10.4.4.4", cfg), TAdmit::Ok) << i;
    LeaveAddress("10.4.4.4");
  }
  EXPECT_EQ(AdmitAddress("10.4.4.4", cfg), TAdmit::Banned);
  EXPECT_TRUE(Logged("10.4.4.4 banned for 5 minutes (more than 4 connections in a minute)"));
  EXPECT_EQ(SessionsFrom("10.4.4.4"), 0);
}

TEST_F(AddrGuardTest, BanMinutesZeroTurnsAutomaticBansOff) {
  const TServerCfg cfg = Cfg(0, 0, 1, 1);
  for (int i = 0; i < 10; ++i) {
    EXPECT_FALSE(NoteBadPassword("10.5.5.5", cfg));
    EXPECT_EQ(AdmitAddress("10.5.5.5", cfg), TAdmit::Ok);
  }
  EXPECT_TRUE(BanList().empty());
}

TEST_F(AddrGuardTest, ConsoleBansAndUnbanAll) {
  const TServerCfg cfg = Cfg(0, 10, 5, 1000);
  BanAddress("10.6.6.1", 30, "console");
  BanAddress("10.6.6.2", 0, "console");  // the BanMinutes in force (default 10)
  EXPECT_EQ(AdmitAddress("10.6.6.1", cfg), TAdmit::Banned);
  std::vector<TBanInfo> bans = BanList();
  ASSERT_EQ(bans.size(), 2u);
  EXPECT_EQ(bans[0].minutesLeft, 30);
  EXPECT_EQ(bans[1].minutesLeft, CurrentCfg()->BanMinutes);
  EXPECT_TRUE(UnbanAddress("all"));
  EXPECT_TRUE(BanList().empty());
  EXPECT_FALSE(UnbanAddress("ALL"));
}

TEST_F(AddrGuardTest, ManyAddressesDoNotGrowTheTableWithoutEnd) {
  const TServerCfg cfg = Cfg(4, 10, 5, 1000);
  // One that holds a session and one that is banned must survive the pruning.
  ASSERT_EQ(AdmitAddress("10.7.0.1", cfg), TAdmit::Ok);
  BanAddress("10.7.0.2", 10, "console");
  for (int i = 0; i < static_cast<int>(kMaxGuardedAddresses) * 2; ++i) {
    std::string a = Format("10.8.%d.%d", i / 250, i % 250);
    AdmitAddress(a, cfg);
    LeaveAddress(a);
  }
  EXPECT_EQ(SessionsFrom("10.7.0.1"), 1);
  EXPECT_EQ(AdmitAddress("10.7.0.2", cfg), TAdmit::Banned);
}

TEST_F(AddrGuardTest, BanAddressesAreIPv4OrIPv6AddressesOrPrefixes) {
  for (const char* good : {"192.0.2.1", "192.0.2.0/24", "2001:db8::1", "2001:db8::/32", "::1"})
    EXPECT_TRUE(ValidBanAddress(good)) << good;
  for (const char* bad : {"", "all", "example.com", "1.2.3", "1.2.3.4.5", "10.0.0.1 ",
                          "fe80::1%1", "10.0.0.0/33", "2001:db8::/"})
    EXPECT_FALSE(ValidBanAddress(bad)) << bad;
}

// A home is given a /64 and picks any address in it: every count of the
// guard holds the network, whatever address the caller shows next.
TEST_F(AddrGuardTest, AnIPv6CallerIsCountedByItsNetwork) {
  TServerCfg cfg = Cfg(2, 10, 3, 1000);
  EXPECT_EQ(AdmitAddress("2001:db8:1:2::a", cfg), TAdmit::Ok);
  EXPECT_EQ(AdmitAddress("2001:db8:1:2:ffff::b", cfg), TAdmit::Ok);
  EXPECT_EQ(AdmitAddress("2001:db8:1:2::c", cfg), TAdmit::TooMany);
  EXPECT_EQ(AdmitAddress("2001:db8:1:3::a", cfg), TAdmit::Ok);  // the next /64
  EXPECT_EQ(SessionsFrom("2001:DB8:1:2:0:0:0:77"), 2);
  EXPECT_EQ(GuardKey("2001:db8:1:2::a"), "2001:db8:1:2::/64");
  EXPECT_EQ(GuardKey("::ffff:10.0.0.1"), "10.0.0.1");
  LeaveAddress("2001:db8:1:2::99");
  EXPECT_EQ(SessionsFrom("2001:db8:1:2::a"), 1);

  // Wrong passwords from three addresses of one /64 ban the /64 only.
  EXPECT_FALSE(NoteBadPassword("2001:db8:1:2::1", cfg));
  EXPECT_FALSE(NoteBadPassword("2001:db8:1:2::2", cfg));
  EXPECT_TRUE(NoteBadPassword("2001:db8:1:2::3", cfg));
  EXPECT_TRUE(Logged("2001:db8:1:2::/64 banned for 10 minutes"));
  EXPECT_EQ(AdmitAddress("2001:db8:1:2:dead:beef::1", cfg), TAdmit::Banned);
  EXPECT_EQ(AdmitAddress("2001:db8:1:3::b", cfg), TAdmit::Ok);
  ASSERT_EQ(BanList().size(), 1u);
  EXPECT_EQ(BanList()[0].address, "2001:db8:1:2::/64");

  // IPv6PrefixLength widens or narrows the network.
  ResetAddressGuard();
  cfg.IPv6PrefixLength = 48;
  EXPECT_EQ(AdmitAddress("2001:db8:1:2::a", cfg), TAdmit::Ok);
  EXPECT_EQ(AdmitAddress("2001:db8:1:ff::a", cfg), TAdmit::Ok);
  EXPECT_EQ(AdmitAddress("2001:db8:1:ee::a", cfg), TAdmit::TooMany);
  EXPECT_EQ(GuardKey("2001:db8:1:2::a"), "2001:db8:1::/48");
  ResetAddressGuard();
  cfg.IPv6PrefixLength = 128;
  EXPECT_EQ(AdmitAddress("2001:db8::1", cfg), TAdmit::Ok);
  EXPECT_EQ(AdmitAddress("2001:db8::1", cfg), TAdmit::Ok);
  EXPECT_EQ(AdmitAddress("2001:db8::2", cfg), TAdmit::Ok);
  EXPECT_EQ(AdmitAddress("2001:db8::1", cfg), TAdmit::TooMany);
}

TEST_F(AddrGuardTest, IPv6LoopbackIsLoopbackAndAMappedAddressIsItsIPv4) {
  TServerCfg cfg = Cfg(1, 10, 5, 1000);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(AdmitAddress("::1", cfg), TAdmit::Ok) << i;
  cfg.GuardLoopback = true;
  EXPECT_EQ(AdmitAddress("::1", cfg), TAdmit::TooMany);
  // 192.0.2.8 reaching a dual-stack socket is the same caller.
  EXPECT_EQ(AdmitAddress("192.0.2.8", cfg), TAdmit::Ok);
  EXPECT_EQ(AdmitAddress("::ffff:192.0.2.8", cfg), TAdmit::TooMany);
}

TEST_F(AddrGuardTest, SlowOrMalformedWebRequestsBan) {
  const TServerCfg cfg = Cfg(4, 10, 3, 1000);
  EXPECT_FALSE(NoteBadRequest("198.51.100.4", cfg));
  EXPECT_FALSE(IsBanned("198.51.100.4", cfg));
  EXPECT_FALSE(NoteBadRequest("198.51.100.4", cfg));
  EXPECT_TRUE(NoteBadRequest("198.51.100.4", cfg));
  EXPECT_TRUE(IsBanned("198.51.100.4", cfg));
  EXPECT_FALSE(IsBanned("198.51.100.5", cfg));
  EXPECT_TRUE(Logged("198.51.100.4 banned for 10 minutes (3 slow or malformed web requests)"));
  // Loopback is left alone as for every other count.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(NoteBadRequest("127.0.0.3", cfg));
  EXPECT_FALSE(IsBanned("127.0.0.3", cfg));
}

// Many bans keep the table bounded: the oldest go first, the log counts
// them, and the newest still hold.
TEST_F(AddrGuardTest, TheBanTableIsBoundedOldestFirst) {
  const TServerCfg cfg = Cfg(4, 10, 5, 1000);
  const int extra = 25;
  for (int i = 0; i < static_cast<int>(kMaxBans) + extra; ++i)
    BanAddress(Format("10.%d.%d.%d", i / 65536, (i / 256) % 256, i % 256), 10, "console");
  EXPECT_EQ(BanCount(), kMaxBans);
  EXPECT_EQ(BanList().size(), kMaxBans);
  EXPECT_EQ(AdmitAddress("10.0.0.0", cfg), TAdmit::Ok);  // the oldest went
  EXPECT_EQ(AdmitAddress(Format("10.0.0.%d", extra - 1), cfg), TAdmit::Ok);
  EXPECT_EQ(AdmitAddress(Format("10.0.0.%d", extra), cfg), TAdmit::Banned);
  const int last = static_cast<int>(kMaxBans) + extra - 1;
  EXPECT_EQ(AdmitAddress(Format("10.%d.%d.%d", last / 65536, (last / 256) % 256, last % 256), cfg),
            TAdmit::Banned);
  EXPECT_TRUE(Logged(Format("ban table full (%zu bans): 1 oldest ban(s) dropped", kMaxBans)));
  // A prefix ban holds its network besides the single addresses.
  BanAddress("172.16.0.0/12", 10, "console");
  EXPECT_EQ(AdmitAddress("172.20.1.1", cfg), TAdmit::Banned);
  EXPECT_EQ(AdmitAddress("172.32.0.1", cfg), TAdmit::Ok);
}

}  // namespace
