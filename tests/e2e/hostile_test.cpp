// Hostile callers against the real server, on loopback: callers who never
// read, callers who drip one key at a time, one address taking many slots,
// password guessing, and idle connections to the admin port. In every test a
// legitimate caller must still get in and reach the menu while the attack
// runs. Attackers come from 127.0.0.2 where the test needs two addresses.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e/door.h"
#include "e2e/harness.h"
#include "e2e/rlogin_client.h"
#include "platform/clock.h"
#include "platform/net.h"

using namespace e2e;

namespace {

const char kAttacker[] = "127.0.0.2";

int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A caller who keeps trying while the server says it is full, then logs in
// as a new account and reaches the menu. Bounded by `ms`.
::testing::AssertionResult GetInWhenASlotFrees(TTelnetClient& c, TServerDir& srv,
                                               const std::string& name, int ms) {
  const uint64_t deadline = plat::TickCount64() + static_cast<uint64_t>(ms);
  while (MsLeft(deadline) > 0) {
    if (!c.Connect(srv.TelnetPort())) return ::testing::AssertionFailure() << "cannot connect";
    std::string first = c.TakePlainFor(800);
    if (first.find("Sorry, the server is full.") == std::string::npos && !c.PeerClosed()) {
      if (first.find("Your name (or NEW for a new account): ") == std::string::npos) {
        auto r = c.ExpectText("Your name (or NEW for a new account): ", 8000);
        if (!r) return r;
      }
      return MakeAccount(c, name, "secret1");
    }
    c.Close();
    plat::SleepMs(200);
  }
  return ::testing::AssertionFailure() << "no free slot within " << ms << " ms:\n" << srv.Log();
}

TEST(Hostile, CallersWhoNeverReadAreGoneWithinTheSendBound) {
  TServerDir srv;
  srv.Set("MaxConnections", "3");
  srv.SetSendStallMs(1500);
  // ANSI callers get a welcome screen far larger than the socket buffers of
  // both ends; the plain one stays small, so the test's own caller (who
  // says no to ANSI) reads little.
  srv.WriteFile("text/welcome.ans", std::string(8 * 1024 * 1024, '#'));
  srv.WriteFile("text/welcome.asc", "Plain welcome\r\n");
  ASSERT_TRUE(srv.StartAndWait());

  std::vector<std::unique_ptr<TTelnetClient>> sleepers;
  for (int i = 0; i < 3; ++i) {
    sleepers.push_back(std::make_unique<TTelnetClient>(true, false));
    ASSERT_TRUE(sleepers.back()->Connect(srv.TelnetPort()));
  }
  // After the telnet offer's settle time: "y" answers the ANSI question.
  plat::SleepMs(700);
  for (auto& s : sleepers) s->Send("y");
  // They hold every slot and read nothing from here on.
  ASSERT_TRUE(srv.WaitForLog("[3] telnet connection from 127.0.0.1", 5000));

  TTelnetClient me(true, false);
  const uint64_t start = plat::TickCount64();
  const uint64_t deadline = start + 30000;
  bool in = false;
  while (!in && MsLeft(deadline) > 0) {
    ASSERT_TRUE(me.Connect(srv.TelnetPort()));
    std::string first = me.TakePlainFor(800);
    if (first.find("Sorry, the server is full.") != std::string::npos || me.PeerClosed()) {
      me.Close();
      plat::SleepMs(200);
      continue;
    }
    in = true;
  }
  ASSERT_TRUE(in) << srv.Log();
  ASSERT_TRUE(ReachNamePrompt(me, false));
  ASSERT_TRUE(MakeAccount(me, "Reader", "secret1"));
  const std::string log = srv.Log();
  EXPECT_EQ(CountOf(log, "127.0.0.1 disconnected at log-in"), 3) << log;
  // The sleepers are still connected on their side: nothing else freed the
  // slots.
  for (auto& s : sleepers) EXPECT_FALSE(s->PeerClosed());
}

TEST(Hostile, SlowDripLogInsEndAtTheLogInDeadline) {
  TServerDir srv;
  srv.Set("MaxConnections", "2");
  srv.SetLoginMs(3000);
  ASSERT_TRUE(srv.StartAndWait());

  std::vector<std::unique_ptr<TTelnetClient>> drippers;
  for (int i = 0; i < 2; ++i) {
    drippers.push_back(std::make_unique<TTelnetClient>());
    ASSERT_TRUE(drippers.back()->Connect(srv.TelnetPort()));
    ASSERT_TRUE(ReachNamePrompt(*drippers.back()));
  }
  // One key every 250 ms each: every key is in time, the log-in never ends.
  // Bounded: 60 rounds, far beyond the deadline.
  bool allClosed = false;
  for (int round = 0; round < 60 && !allClosed; ++round) {
    allClosed = true;
    for (auto& d : drippers) {
      if (d->PeerClosed()) continue;
      allClosed = false;
      d->Send("a");
      d->TakePlainFor(125);
    }
  }
  EXPECT_TRUE(allClosed) << srv.Log();
  EXPECT_TRUE(srv.WaitForLog("[1] 127.0.0.1 took too long to log in", 3000)) << srv.Log();
  EXPECT_TRUE(srv.WaitForLog("[2] 127.0.0.1 took too long to log in", 3000)) << srv.Log();

  TTelnetClient me;
  ASSERT_TRUE(GetInWhenASlotFrees(me, srv, "Prompt", 10000));
}

TEST(Hostile, OneAddressCannotTakeMoreThanMaxPerAddress) {
  TServerDir srv;
  srv.Set("MaxConnections", "4");
  srv.Set("MaxPerAddress", "2");  // set, so loopback callers count too
  ASSERT_TRUE(srv.StartAndWait());

  std::vector<std::unique_ptr<TTelnetClient>> hogs;
  for (int i = 0; i < 2; ++i) {
    hogs.push_back(std::make_unique<TTelnetClient>());
    ASSERT_TRUE(hogs.back()->ConnectFrom(kAttacker, srv.TelnetPort()));
    ASSERT_TRUE(ReachNamePrompt(*hogs.back()));
  }
  TTelnetClient third;
  ASSERT_TRUE(third.ConnectFrom(kAttacker, srv.TelnetPort()));
  EXPECT_TRUE(third.ExpectText("Too many connections from your address.\r\n"));
  EXPECT_TRUE(third.WaitClosed(3000));
  EXPECT_TRUE(srv.WaitForLog("127.0.0.2 refused (more than 2 connections from the address)", 3000));

  // Two slots are still free for everyone else.
  TTelnetClient me;
  ASSERT_TRUE(NewCaller(me, srv, "Neighbour"));
  // The refused one took no slot: the who list shows the two hogs and me.
  std::vector<std::string> who = AdminCommand(srv, "who");
  EXPECT_EQ(who.size(), 4u) << ::testing::PrintToString(who);
}

TEST(Hostile, PlayersOfOneBBSAreNotHeldToMaxPerAddress) {
  TServerDir srv;
  srv.Set("MaxPerAddress", "1");
  srv.WriteFile("bbses.dat", BBSLine("FOO", "Foo BBS", kFooKey));
  ASSERT_TRUE(srv.StartAndWait());
  // Every player of a BBS comes from the BBS's address.
  TTelnetClient bob(false), carol(false);
  ASSERT_TRUE(RLoginConnect(bob, srv.RLoginPort(), "Bob", kFooKey));
  ASSERT_TRUE(ExpectMenu(bob));
  ASSERT_TRUE(RLoginConnect(carol, srv.RLoginPort(), "Carol", kFooKey));
  ASSERT_TRUE(ExpectMenu(carol));
  // A door without a key from there is held to the limit.
  TTelnetClient keyless(false);
  ASSERT_TRUE(RLoginConnect(keyless, srv.RLoginPort(), "Dora", "Dora"));
  EXPECT_TRUE(keyless.ExpectText("Too many connections from your address.\r\n"));
  EXPECT_TRUE(keyless.WaitClosed(5000));
  EXPECT_TRUE(srv.WaitForLog("127.0.0.1 refused (more than 1 connections from the address)", 3000));
}

TEST(Hostile, PasswordGuessingEndsInABanThatTheConsoleLifts) {
  TServerDir srv;
  srv.Set("BanFailures", "3");
  srv.Set("BanMinutes", "10");
  ASSERT_TRUE(srv.StartAndWait());
  TTelnetClient owner;
  ASSERT_TRUE(NewCaller(owner, srv, "Alice"));

  TTelnetClient guesser;
  ASSERT_TRUE(guesser.ConnectFrom(kAttacker, srv.TelnetPort()));
  ASSERT_TRUE(ReachNamePrompt(guesser));
  for (int i = 0; i < 3; ++i) {
    guesser.SendLine("Alice");
    ASSERT_TRUE(guesser.ExpectText("Password: "));
    guesser.SendLine("guess" + std::to_string(i));
    ASSERT_TRUE(guesser.ExpectText("Wrong password."));
  }
  EXPECT_TRUE(guesser.WaitClosed(5000));
  EXPECT_TRUE(srv.WaitForLog("127.0.0.2 banned for 10 minutes (3 wrong passwords in 10 minutes)", 3000));

  TTelnetClient again;
  ASSERT_TRUE(again.ConnectFrom(kAttacker, srv.TelnetPort()));
  EXPECT_TRUE(again.ExpectText("Your address is locked out for a while.  Please try again later."));
  EXPECT_TRUE(again.WaitClosed(3000));

  // The account's owner, from another address, logs in during the ban.
  TTelnetClient owner2;
  ASSERT_TRUE(owner2.Connect(srv.TelnetPort()));
  ASSERT_TRUE(ReachNamePrompt(owner2));
  ASSERT_TRUE(LogIn(owner2, "Alice", "secret1"));

  std::vector<std::string> bans = AdminCommand(srv, "bans");
  ASSERT_EQ(bans.size(), 2u) << ::testing::PrintToString(bans);
  EXPECT_NE(bans[1].find("127.0.0.2"), std::string::npos);
  EXPECT_NE(bans[1].find("wrong passwords"), std::string::npos);
  EXPECT_EQ(AdminCommand(srv, "unban 127.0.0.2"),
            std::vector<std::string>{"127.0.0.2 may connect again."});
  TTelnetClient back;
  ASSERT_TRUE(back.ConnectFrom(kAttacker, srv.TelnetPort()));
  EXPECT_TRUE(ReachNamePrompt(back));
}

TEST(Hostile, IdleAdminConnectionsDoNotLockTheConsoleOut) {
  TServerDir srv;
  ASSERT_TRUE(srv.StartAndWait());
  std::vector<plat::TSocketHandle> idle;
  for (int i = 0; i < 20; ++i) {
    plat::TSocketHandle s = plat::TcpConnect("127.0.0.1", srv.AdminPort());
    ASSERT_NE(s, plat::kInvalidSocket);
    idle.push_back(s);
  }
  // The console attaches and works while they sit there, and so does a caller.
  EXPECT_EQ(AdminCommand(srv, "who"), std::vector<std::string>{"No one is connected."});
  TTelnetClient me;
  ASSERT_TRUE(NewCaller(me, srv, "Watcher"));
  std::vector<std::string> who = AdminCommand(srv, "who");
  EXPECT_EQ(who.size(), 2u) << ::testing::PrintToString(who);
  for (plat::TSocketHandle s : idle) plat::SockClose(s);
}

}  // namespace
