// The server's files under pressure: two consoles editing kelvsrv.ini at once,
// a kill during the very first save of users.dat, a settings file the server
// must not start on, and kelvsrv -check.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>

#include "common/text.h"
#include "e2e/door.h"
#include "e2e/harness.h"
#include "platform/clock.h"
#include "platform/fs.h"

using namespace e2e;

namespace {

int GameSections(const std::string& ini) {
  int n = 0;
  for (size_t at = ini.find("[Game "); at != std::string::npos; at = ini.find("[Game ", at + 1))
    n++;
  return n;
}

// Whole users.dat lines: eight TAB-separated fields each, CR LF ended.
::testing::AssertionResult WholeUserLines(const std::string& dat) {
  if (!dat.empty() && dat.compare(dat.size() - 2, 2, "\r\n") != 0)
    return ::testing::AssertionFailure() << "the file does not end in CR LF: " << dat;
  for (const std::string& line : SplitLines(dat)) {
    if (SplitAt(line, '\t').size() != 8)
      return ::testing::AssertionFailure() << "a torn line: \"" << line << "\"";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

// Two admin sessions change kelvsrv.ini at the same time: one adds the games
// B to M and sets PublicAddress, the other N to Z and Deny. Every change is in
// the file afterwards, and a reader in a loop never sees it cut short.
TEST(SettingsEdits, TwoConsolesAtOnceLoseNothing) {
  TServerDir srv;
  ASSERT_TRUE(srv.StartAndWait());
  const std::string iniPath = JoinPath(srv.Dir(), "kelvsrv.ini");
  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  std::string badRead;
  std::thread reader([&] {
    int lastGames = 0;
    while (!done) {
      std::string ini;
      if (!plat::ReadWholeFile(iniPath, &ini)) {
        badRead = "the file was missing";
        return;
      }
      const int games = GameSections(ini);
      // Games are only added: a file with fewer than seen before, or one
      // that stops before its end, was read half-written.
      if (ini.compare(ini.size() < 2 ? 0 : ini.size() - 2, 2, "\r\n") != 0 ||
          ini.find("[Server]") == std::string::npos || games < lastGames ||
          ini.find("Enabled=1\r\n", ini.rfind("[Game ")) == std::string::npos) {
        badRead = ini;
        return;
      }
      lastGames = games;
      reads++;
    }
  });
  auto console = [&](char first, char last, const std::string& key) {
    // Each change is confirmed in one line of words, none refused.
    auto confirmed = [](const std::vector<std::string>& answer, const std::string& start) {
      return answer.size() == 1 && answer[0].rfind(start, 0) == 0;
    };
    for (char letter = first; letter <= last; letter++) {
      const std::vector<std::string> added = AdminCommand(srv, std::string("addgame ") + letter);
      EXPECT_TRUE(confirmed(added, std::string("Added game ") + letter + " ")) << letter;
      const std::vector<std::string> set = AdminCommand(srv, "set " + key + " " + key + "-" + letter);
      EXPECT_TRUE(confirmed(set, key + " is " + key + "-" + letter + " in kelvsrv.ini now."))
          << letter;
    }
  };
  std::thread one(console, 'B', 'M', "PublicAddress");
  std::thread two(console, 'N', 'Z', "Deny");
  one.join();
  two.join();
  done = true;
  reader.join();
  EXPECT_EQ(badRead, "") << "a reader saw a cut-short kelvsrv.ini";
  EXPECT_GT(reads.load(), 0);

  const std::string ini = srv.ReadFile("kelvsrv.ini");
  // (addgame writes the folder with this system's separator)
  for (char letter = 'A'; letter <= 'Z'; letter++) {
    const std::string head = std::string("[Game ") + letter + "]\r\nName=Kelvmoor\r\nDir=games";
    EXPECT_TRUE(ini.find(head + "\\" + letter) != std::string::npos ||
                ini.find(head + "/" + letter) != std::string::npos)
        << "game " << letter << " is missing";
  }
  EXPECT_NE(ini.find("PublicAddress=PublicAddress-M\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Deny=Deny-Z\r\n"), std::string::npos) << ini;
  // No temporary file is left behind.
  for (const std::string& name : plat::ListFiles(srv.Dir()))
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

// The server is killed while it writes users.dat for the first time (a
// fresh folder, callers making accounts). Whatever the moment, the next start
// keeps no torn line, and every account it has is whole.
TEST(CrashSafety, AKillDuringTheFirstSaveLeavesNoTornLine) {
  std::random_device rd;
  std::mt19937 rng(rd());
  std::uniform_int_distribution<int> delay(0, 40);
  for (int round = 0; round < 6; round++) {
    TServerDir srv;
    ASSERT_TRUE(srv.StartAndWait());
    const int killAfter = delay(rng);
    SCOPED_TRACE("round " + std::to_string(round) + ", killed " + std::to_string(killAfter) +
                 " ms after the password");
    TTelnetClient c;
    ASSERT_TRUE(c.Connect(srv.TelnetPort()));
    ASSERT_TRUE(ReachNamePrompt(c));
    c.SendLine("NEW");
    ASSERT_TRUE(c.ExpectText("New account name: "));
    c.SendLine("First");
    ASSERT_TRUE(c.ExpectText("Choose a password (4 or more characters): "));
    c.SendLine("secret1");
    ASSERT_TRUE(c.ExpectText("Type it again: "));
    c.SendLine("secret1");
    plat::SleepMs(killAfter);
    srv.Kill();
    // A kill inside the write leaves what a torn temporary file looks like;
    // one is put there too, so that every round covers that case.
    srv.WriteFile("users.dat.tmp.999999.1", "1\tFirst\t\t0A1B\tdeadbe");
    ASSERT_TRUE(srv.StartAndWait());
    const std::string dat = srv.ReadFile("users.dat");
    EXPECT_TRUE(WholeUserLines(dat));
    EXPECT_FALSE(srv.FileExists("users.dat.tmp.999999.1"));
    EXPECT_TRUE(srv.WaitForLog("users.dat.tmp.999999.1: a save cut short, never put in place", 3000))
        << srv.Log();
    // The account is there exactly when its save completed; either way the
    // name is free or usable, never half an account.
    TTelnetClient again;
    ASSERT_TRUE(again.Connect(srv.TelnetPort()));
    ASSERT_TRUE(ReachNamePrompt(again));
    if (dat.find("\tFirst\t") != std::string::npos) {
      EXPECT_TRUE(LogIn(again, "First", "secret1"));
    } else {
      EXPECT_TRUE(MakeAccount(again, "First", "secret1"));
      EXPECT_TRUE(WholeUserLines(srv.ReadFile("users.dat")));
    }
    again.Send("q");
    EXPECT_TRUE(again.WaitClosed(3000));
    // Where file access holds (not under Wine, which forgets ACLs).
    const std::string probe = JoinPath(srv.Dir(), "probe");
    if (plat::ReplaceFileAtomic(probe, "x", nullptr, true) && plat::IsOwnerOnly(probe)) {
      EXPECT_TRUE(plat::IsOwnerOnly(JoinPath(srv.Dir(), "users.dat")));
    }
  }
}

// A settings file that is not what it was meant to be stops the start with a
// reason (exit 1) and stays as it was; -check says the same without starting.
TEST(SettingsFile, RefusedFilesAndCheck) {
  const struct {
    const char* what;
    std::string ini;
    const char* said;
  } refused[] = {
      {"section header misspelt", "[Sever]\r\nTelnetPort=2323\r\n", "has no [Server] section"},
      {"not text", std::string("\x7f" "ELF\0\0\0[Server]\r\n", 15), "is not a text file"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    TServerDir srv;
    srv.WriteFile("kelvsrv.ini", c.ini);
    ASSERT_TRUE(srv.Start(false));
    int code = -1;
    ASSERT_TRUE(srv.WaitExit(10000, &code));
    EXPECT_EQ(code, 1);
    EXPECT_NE(srv.Log().find(c.said), std::string::npos) << srv.Log();
    EXPECT_EQ(srv.ReadFile("kelvsrv.ini"), c.ini);
    EXPECT_FALSE(srv.FileExists("kelvsrv.run"));
    TRunResult check = RunToEnd(KelvsrvPath(), {"-check", "-d", srv.Dir()}, 10000);
    ASSERT_TRUE(check.finished);
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_NE(check.output.find(c.said), std::string::npos) << check.output;
  }

  TServerDir srv;
  srv.WriteIni();
  TRunResult clean = RunToEnd(KelvsrvPath(), {"-check", "-d", srv.Dir()}, 10000);
  ASSERT_TRUE(clean.finished);
  EXPECT_EQ(clean.exitCode, 0) << clean.output;
  EXPECT_NE(clean.output.find("kelvsrv.ini: no warnings"), std::string::npos) << clean.output;

  srv.Set("TelnetPort", "25x5");
  srv.Set("IdleMinuets", "5");
  srv.WriteIni();
  const std::string before = srv.ReadFile("kelvsrv.ini");
  TRunResult warned = RunToEnd(KelvsrvPath(), {"-check", "-d", srv.Dir()}, 10000);
  ASSERT_TRUE(warned.finished);
  EXPECT_EQ(warned.exitCode, 1);
  EXPECT_NE(warned.output.find("kelvsrv.ini: [Server] TelnetPort=25x5 is not a number: using 23"),
            std::string::npos)
      << warned.output;
  EXPECT_NE(warned.output.find("kelvsrv.ini: [Server] IdleMinuets is not a known setting: ignored"),
            std::string::npos)
      << warned.output;
  EXPECT_EQ(srv.ReadFile("kelvsrv.ini"), before);
  EXPECT_FALSE(srv.FileExists("kelvsrv.run"));
  EXPECT_FALSE(srv.FileExists("kelvsrv.log"));
}

// A secret is never changed without saying so: a password with letters
// outside ASCII is refused with a message, not stored without them; a name
// with such letters is refused naming them.
TEST(Passwords, LettersOutsideAsciiAreRefusedNotDropped) {
  TServerDir srv;
  ASSERT_TRUE(srv.StartAndWait());
  TTelnetClient c;
  ASSERT_TRUE(c.Connect(srv.TelnetPort()));
  ASSERT_TRUE(ReachNamePrompt(c));
  c.SendLine("NEW");
  ASSERT_TRUE(c.ExpectText("New account name: "));
  c.SendLine("J\xC3\xBCrgen");
  ASSERT_TRUE(c.ExpectText("These characters can't be in a name: \xC3\xBC"));
  ASSERT_TRUE(c.ExpectText("Your name (or NEW for a new account): "));
  c.SendLine("NEW");
  ASSERT_TRUE(c.ExpectText("New account name: "));
  c.SendLine("Jurgen");
  ASSERT_TRUE(c.ExpectText("Choose a password (4 or more characters): "));
  c.SendLine("p\xC3\xA4sswort");
  ASSERT_TRUE(c.ExpectText("Use only ASCII letters, digits and signs in a password"));
  EXPECT_EQ(UserNames(srv.ReadFile("users.dat")), std::vector<std::string>{});
  ASSERT_TRUE(c.ExpectText("Your name (or NEW for a new account): "));
  c.SendLine("NEW");
  ASSERT_TRUE(c.ExpectText("New account name: "));
  c.SendLine("Jurgen");
  ASSERT_TRUE(c.ExpectText("Choose a password (4 or more characters): "));
  c.SendLine("passwort");
  ASSERT_TRUE(c.ExpectText("Type it again: "));
  c.SendLine("passwort");
  ASSERT_TRUE(c.ExpectText("Account made.  Welcome, Jurgen."));
}
