// Crash safety of the account file: callers keep making accounts while the
// server is killed outright at a random moment. Every account whose "Account
// made." a caller saw must be there after the next start.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "e2e/harness.h"
#include "platform/clock.h"

using namespace e2e;

namespace {

struct TMade {
  std::mutex mu;
  std::vector<std::pair<std::string, std::string>> accounts;  // name, password
};

// One caller after another on the same thread, each making one account and
// quitting at once, until the server is gone.
void MakeAccountsUntilRefused(int port, const std::string& prefix, std::atomic<bool>* stop,
                              TMade* made) {
  for (int i = 0; !*stop; ++i) {
    TTelnetClient c;
    if (!c.Connect(port)) return;
    if (!ReachNamePrompt(c)) return;
    std::string name = prefix + std::to_string(i);
    std::string password = "pw" + name;
    c.SendLine("NEW");
    if (!c.ExpectText("New account name: ")) return;
    c.SendLine(name);
    if (!c.ExpectText("Choose a password (4 or more characters): ")) return;
    c.SendLine(password);
    if (!c.ExpectText("Type it again: ")) return;
    c.SendLine(password);
    if (!c.ExpectText("Account made.  Welcome, " + name + ".")) return;
    {
      std::lock_guard<std::mutex> lock(made->mu);
      made->accounts.emplace_back(name, password);
    }
    c.Send("q");
  }
}

}  // namespace

TEST(CrashSafety, AccountsSurviveAKilledServer) {
  TServerDir srv;
  // A store of some size, so that every rewrite takes long enough for the
  // kill to land inside one now and then; these accounts must survive too.
  const int kOld = 20000;
  std::string dat;
  for (int i = 1; i <= kOld; ++i) {
    dat += std::to_string(i) + "\told" + std::to_string(i) +
           "\t\t0123456789ABCDEF0123456789ABCDEF\t" + std::string(40, 'a') +
           "\t2025-01-01\t\t0\r\n";
  }
  srv.WriteFile("users.dat", dat);
  ASSERT_TRUE(srv.StartAndWait());
  std::random_device rd;
  std::mt19937 rng(rd());
  TMade made;

  for (int round = 1; round <= 2; ++round) {
    std::uniform_int_distribution<int> delay(1200, 3000);
    int killAfter = delay(rng);
    SCOPED_TRACE("round " + std::to_string(round) + ", killed after " + std::to_string(killAfter) +
                 " ms");
    std::atomic<bool> stop{false};
    std::vector<std::thread> callers;
    for (int t = 0; t < 3; ++t) {
      std::string prefix = "r" + std::to_string(round) + "t" + std::to_string(t) + "n";
      callers.emplace_back(MakeAccountsUntilRefused, srv.TelnetPort(), prefix, &stop, &made);
    }
    plat::SleepMs(killAfter);
    srv.Kill();
    stop = true;
    for (auto& th : callers) th.join();

    std::vector<std::pair<std::string, std::string>> seen;
    {
      std::lock_guard<std::mutex> lock(made.mu);
      seen = made.accounts;
    }
    ASSERT_FALSE(seen.empty()) << "no account was made before the kill";

    ASSERT_TRUE(srv.StartAndWait());
    std::vector<std::string> list = UserNames(srv.ReadFile("users.dat"));
    std::set<std::string> names(list.begin(), list.end());
    for (const auto& acc : seen) {
      EXPECT_EQ(names.count(acc.first), 1u)
          << acc.first << " was made before the kill but is not in users.dat";
    }
    int oldKept = 0;
    for (int i = 1; i <= kOld; ++i)
      oldKept += static_cast<int>(names.count("old" + std::to_string(i)));
    EXPECT_EQ(oldKept, kOld);
    // And the server itself knows the newest of them.
    TTelnetClient c;
    ASSERT_TRUE(c.Connect(srv.TelnetPort()));
    ASSERT_TRUE(ReachNamePrompt(c));
    EXPECT_TRUE(LogIn(c, seen.back().first, seen.back().second));
    c.Send("q");
    EXPECT_TRUE(c.WaitClosed(3000));
  }
}
