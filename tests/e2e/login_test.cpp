// Telnet log-in over real sockets: new accounts, returning callers, wrong
// passwords, and a users.dat written by hand with the documented hash.
#include <gtest/gtest.h>

#include "platform/clock.h"

#include "common/text.h"
#include "e2e/harness.h"
#include "platform/crypto.h"

using namespace e2e;

namespace {

// The stored password hash: SHA-1 of salt, NUL and password, then SHA-1 of
// the 20 raw bytes 4999 more times, as 40 lower-case hex digits.
std::string PasswordHash(const std::string& salt, const std::string& password) {
  std::string first = salt + std::string(1, '\0') + password;
  plat::TSha1Digest d = plat::Sha1(first.data(), first.size());
  for (int i = 1; i < 5000; ++i) d = plat::Sha1(d.data(), d.size());
  return HexLower(d.data(), d.size());
}

bool IsHex(const std::string& s, bool upper) {
  for (char c : s) {
    bool digit = c >= '0' && c <= '9';
    bool letter = upper ? (c >= 'A' && c <= 'F') : (c >= 'a' && c <= 'f');
    if (!digit && !letter) return false;
  }
  return true;
}

}  // namespace

TEST(Login, NewAccountThenReturningCaller) {
  TServerDir srv;
  ASSERT_TRUE(srv.StartAndWait());
  {
    TTelnetClient c;
    ASSERT_TRUE(c.Connect(srv.TelnetPort()));
    ASSERT_TRUE(ReachNamePrompt(c));
    EXPECT_EQ(c.Commands(), TelnetOffer());
    // The ANSI request, then the two of the UTF-8 probe.
    EXPECT_EQ(c.CursorRequests(), 3);
    ASSERT_TRUE(MakeAccount(c, "Mary Ann", "secret1"));
    // An ANSI caller gets the success line in bright green, and the game
    // line with its letter highlighted.
    EXPECT_TRUE(c.ExpectRaw("\x1b[1;32mAccount made.  Welcome, Mary Ann.\x1b[0m\r\n"));
    EXPECT_TRUE(c.ExpectRaw("  \x1b[0;36m[\x1b[1;37mA\x1b[0;36m]\x1b[1;32m Kelvmoor" +
                            std::string(32, ' ') + "\x1b[0;32m0 on now\x1b[0;37m\r\n"));
    EXPECT_TRUE(srv.WaitForLog("[1] new account Mary Ann (127.0.0.1)", 3000));
    EXPECT_TRUE(srv.WaitForLog("[1] Mary Ann logged on (127.0.0.1)", 3000));
    c.Send("q");
    EXPECT_TRUE(c.WaitClosed(5000)) << c.Transcript();
    EXPECT_TRUE(srv.WaitForLog("[1] Mary Ann logged off", 3000));
  }

  // users.dat: Id, name, no flags, salt, hash, created, last call, calls.
  // The log-on's counters are written by the next group commit, within a
  // second or so of the log-on.
  std::string dat = srv.ReadFile("users.dat");
  for (uint64_t until = plat::TickCount64() + 5000;
       dat.find("\t1\r\n") == std::string::npos && plat::TickCount64() < until;
       dat = srv.ReadFile("users.dat"))
    plat::SleepMs(50);
  ASSERT_GE(dat.size(), 2u) << "users.dat is missing or empty";
  EXPECT_EQ(dat.substr(dat.size() - 2), "\r\n");
  std::vector<std::string> lines = SplitLines(dat);
  ASSERT_EQ(lines.size(), 1u) << Visible(dat);
  std::vector<std::string> f = SplitAt(lines[0], '\t');
  ASSERT_EQ(f.size(), 8u) << Visible(lines[0]);
  EXPECT_EQ(f[0], "1");
  EXPECT_EQ(f[1], "Mary Ann");
  EXPECT_EQ(f[2], "");
  EXPECT_EQ(f[3].size(), 32u);
  EXPECT_TRUE(IsHex(f[3], true)) << f[3];
  EXPECT_EQ(f[4], PasswordHash(f[3], "secret1"));
  EXPECT_EQ(f[5].size(), 10u) << f[5];  // yyyy-mm-dd
  EXPECT_EQ(f[6].size(), 16u) << f[6];  // yyyy-mm-dd hh:nn
  EXPECT_EQ(f[7], "1");

  // The same caller again, this time without ANSI, typing the name in
  // another case: the menu arrives without any escape bytes.
  TTelnetClient c(true, false);
  ASSERT_TRUE(c.Connect(srv.TelnetPort()));
  ASSERT_TRUE(ReachNamePrompt(c, false));
  ASSERT_TRUE(LogIn(c, "MARY ANN", "secret1"));
  // The name is echoed as typed, the password as stars.
  EXPECT_TRUE(
      c.ExpectRaw("Your name (or NEW for a new account): MARY ANN\r\nPassword: *******\r\n"));
  EXPECT_TRUE(c.ExpectRaw("\r\n  KELV Test\r\n  ---------\r\n\r\n  [A] Kelvmoor" +
                          std::string(32, ' ') + "0 on now\r\n"));
  EXPECT_TRUE(
      c.ExpectRaw("\r\n  [W] Who's on\r\n  [P] Change your password\r\n  [Q] Quit\r\n"
                  "\r\n  Your choice: "));
  EXPECT_EQ(c.TakeRaw(), "");
  EXPECT_TRUE(
      srv.WaitForLog("[1] Mary Ann logged on (127.0.0.1)", 3000, srv.Log().find("logged off")));
}

TEST(Login, WrongPasswordThreeTimesEndsTheCall) {
  TServerDir srv;
  const std::string salt = "0123456789ABCDEF0123456789ABCDEF";
  srv.WriteFile("users.dat",
                "7\tBob\t\t" + salt + "\t" + PasswordHash(salt, "right") + "\t2025-03-01\t\t0\r\n");
  ASSERT_TRUE(srv.StartAndWait());

  {
    // One wrong try, then the right one: the stored hash is accepted.
    TTelnetClient c;
    ASSERT_TRUE(c.Connect(srv.TelnetPort()));
    ASSERT_TRUE(ReachNamePrompt(c));
    c.SendLine("Bob");
    ASSERT_TRUE(c.ExpectText("Password: "));
    c.SendLine("wrong");
    ASSERT_TRUE(c.ExpectText("Wrong password."));
    ASSERT_TRUE(c.ExpectText("Your name (or NEW for a new account): ", 4000));
    ASSERT_TRUE(LogIn(c, "Bob", "right"));
    EXPECT_TRUE(srv.WaitForLog("[1] bad password for Bob (127.0.0.1)", 3000));
    EXPECT_TRUE(srv.WaitForLog("[1] Bob logged on (127.0.0.1)", 3000));
    c.Send("Q");
    EXPECT_TRUE(c.WaitClosed(5000));
  }

  size_t mark = srv.LogMark();
  TTelnetClient c;
  ASSERT_TRUE(c.Connect(srv.TelnetPort()));
  ASSERT_TRUE(ReachNamePrompt(c));
  for (int attempt = 1; attempt <= 3; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    c.SendLine("Bob");
    ASSERT_TRUE(c.ExpectText("Password: "));
    c.SendLine("guess" + std::to_string(attempt));
    ASSERT_TRUE(c.ExpectText("Wrong password."));
    if (attempt < 3) {
      ASSERT_TRUE(c.ExpectText("Your name (or NEW for a new account): ", 4000));
    }
  }
  EXPECT_TRUE(c.WaitClosed(5000)) << c.Transcript();
  EXPECT_EQ(c.TakePlainFor(0).find("Your name"), std::string::npos);
  EXPECT_TRUE(srv.WaitForLog("[1] 127.0.0.1 disconnected at log-in", 3000, mark));
  std::string log = srv.Log().substr(mark);
  size_t count = 0;
  for (size_t at = log.find("[1] bad password for Bob (127.0.0.1)"); at != std::string::npos;
       at = log.find("[1] bad password for Bob (127.0.0.1)", at + 1))
    ++count;
  EXPECT_EQ(count, 3u) << log;
  EXPECT_EQ(log.find("logged on"), std::string::npos) << log;
}

TEST(Login, NoNewAccountsWhenTurnedOff) {
  TServerDir srv;
  srv.Set("AllowNewUsers", "0");
  ASSERT_TRUE(srv.StartAndWait());
  TTelnetClient c;
  ASSERT_TRUE(c.Connect(srv.TelnetPort()));
  for (int attempt = 1; attempt <= 3; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    ASSERT_TRUE(c.ExpectText("Your name: ", 8000));
    c.SendLine(attempt == 2 ? "new" : "Stranger");
    ASSERT_TRUE(c.ExpectText("No account by that name."));
  }
  EXPECT_TRUE(c.WaitClosed(5000)) << c.Transcript();
  EXPECT_TRUE(srv.WaitForLog("[1] 127.0.0.1 disconnected at log-in", 3000));
  EXPECT_FALSE(srv.FileExists("users.dat"));
}

TEST(Login, NewAccountRefusals) {
  TServerDir srv;
  ASSERT_TRUE(srv.StartAndWait());
  TTelnetClient first;
  ASSERT_TRUE(first.Connect(srv.TelnetPort()));
  ASSERT_TRUE(ReachNamePrompt(first));
  ASSERT_TRUE(MakeAccount(first, "Taken", "pass1"));

  // Each refusal costs one of the three attempts of the second caller.
  TTelnetClient c;
  ASSERT_TRUE(c.Connect(srv.TelnetPort()));
  ASSERT_TRUE(ReachNamePrompt(c));
  c.SendLine("NEW");
  ASSERT_TRUE(c.ExpectText("New account name: "));
  c.SendLine("-Bob");
  ASSERT_TRUE(c.ExpectText("That name can't be used."));
  ASSERT_TRUE(c.ExpectText("Your name (or NEW for a new account): "));
  c.SendLine("NeW");
  ASSERT_TRUE(c.ExpectText("New account name: "));
  c.SendLine("taken");
  ASSERT_TRUE(c.ExpectText("That name is taken."));
  ASSERT_TRUE(c.ExpectText("Your name (or NEW for a new account): "));
  // An unknown name offers a new account under that name; a 3-character
  // password is too short and ends the last attempt.
  c.SendLine("Zed");
  ASSERT_TRUE(c.ExpectText("No account called Zed.  Make a new one? (Y/n) "));
  c.Send("y");
  ASSERT_TRUE(c.ExpectText("Choose a password (4 or more characters): "));
  c.SendLine("abc");
  ASSERT_TRUE(c.ExpectText("Too short."));
  EXPECT_TRUE(c.WaitClosed(5000)) << c.Transcript();
  EXPECT_TRUE(srv.WaitForLog("[2] 127.0.0.1 disconnected at log-in", 3000));
  EXPECT_EQ(UserNames(srv.ReadFile("users.dat")), std::vector<std::string>{"Taken"});
}
