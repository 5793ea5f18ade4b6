// Caller sessions end to end over loopback sockets: a real TConnThread per
// connection, driven by a small scripted client, with the settings, accounts
// and text screens in a temporary server folder.
#include "server/srvconn/session.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/net.h"
#include "platform/process.h"
#include "server/srvconn/slots.h"
#include "server/srvutil/log.h"
#include "server/srvutil/settings.h"
#include "server/srvutil/users.h"

namespace {

// Minutes are read once per process; a short one keeps the idle tests quick.
const bool kShortMinute = plat::SetEnvVar("KELVSRV_MINUTE_MS", "300");

// Each expected ANSI sequence is built from this escape byte, for example kEsc + "[6n" for the
// cursor-position request.
const std::string kEsc = "\x1b";

// The caller's end of one connection.
class TClient {
 public:
  // Takes the socket over: the destructor closes it, so each TClient must own its own handle.
  explicit TClient(plat::TSocketHandle sock) : sock_(sock) {}
  ~TClient() { plat::SockClose(sock_); }

  // Sends the whole buffer in one call. Tests pass several inputs at once, as "Eve\rpass\r", to
  // check that the session splits them itself.
  void Send(const std::string& bytes) { plat::SockSend(sock_, bytes.data(), bytes.size()); }
  // Closing here, while the session still runs, is how a test simulates a caller who drops the
  // line.
  void HangUp() {
    plat::SockClose(sock_);
    // Marks the handle gone so the destructor does not close the same handle a second time.
    sock_ = plat::kInvalidSocket;
  }

  // Reads until `text` shows up after what earlier waits matched.
  bool WaitFor(const std::string& text, int ms = 5000) {
    // The deadline is measured from now. Bytes already held in got_ are searched before any read,
    // so a match received earlier is found at once.
    const uint64_t end = plat::TickCount64() + ms;
    for (;;) {
      // The search starts at cursor_, so text matched by an earlier wait is never matched again.
      // For example, with got_ "abcXYZdef" and cursor_ 0, WaitFor("XYZ") sets last_ to "abcXYZ"
      // and cursor_ to 6.
      size_t at = got_.find(text, cursor_);
      if (at != std::string::npos) {
        last_ = got_.substr(cursor_, at + text.size() - cursor_);
        cursor_ = at + text.size();
        return true;
      }
      // Checked only after a failed search, so text that arrived just before the close still
      // matches.
      if (closed_ || plat::TickCount64() >= end) return false;
      // Short 50 ms polls keep the overshoot past the deadline small.
      ReadSome(50);
    }
  }
  // Keeps reading until the session closes its end, adding what it sends to got_ so All() can
  // check the full output afterwards.
  bool WaitClosed(int ms = 5000) {
    const uint64_t end = plat::TickCount64() + ms;
    while (!closed_ && plat::TickCount64() < end) ReadSome(50);
    return closed_;
  }
  // Everything received after the last match, and what the last wait read
  // up to and including its text.
  std::string Rest() const { return got_.substr(cursor_); }
  const std::string& Last() const { return last_; }
  const std::string& All() const { return got_; }

 private:
  void ReadSome(int ms) {
    // Any result other than 1, whether a timeout or an error, leaves the state untouched and lets
    // the caller's deadline decide.
    if (plat::WaitReadable(sock_, ms) != 1) return;
    char buf[4096];
    int n = plat::SockRecv(sock_, buf, sizeof buf);
    // A zero from recv (an orderly close) and a negative one (an error) both end the connection
    // for the waits.
    if (n <= 0)
      closed_ = true;
    else
      got_.append(buf, static_cast<size_t>(n));
  }

  plat::TSocketHandle sock_;
  // Every byte received in this connection, never trimmed.
  std::string got_;
  // Index just past the end of the last match.
  size_t cursor_ = 0;
  // Slice from the previous cursor to the end of the last match.
  std::string last_;
  bool closed_ = false;
};

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reading the flag makes the variable set before any session reads the minute length. It also
    // stops the test if the variable could not be set.
    ASSERT_TRUE(kShortMinute);
    ASSERT_TRUE(plat::NetStartup());
    dir_ = plat::MakeTempDir("kelvconn");
    ASSERT_FALSE(dir_.empty());
    // Trailing separator, so file and folder names can be appended directly.
    ServerDir = dir_ + plat::kPathSep;
    cfg_ = TServerCfg{};
    cfg_.Name = "Test Server";
    cfg_.IdleMinutes = 10;
    cfg_.TextDir = ServerDir + "text" + plat::kPathSep;
    ASSERT_TRUE(plat::CreateDirs(cfg_.TextDir));
    TGameCfg open, closed;
    open.Letter = 'A';
    open.Name = "Open Game";
    // One node only: a single other slot in game A makes it busy.
    open.MaxNodes = 1;
    closed.Letter = 'B';
    closed.Name = "Shut Game";
    // A disabled game is listed as "closed" and refuses callers.
    closed.Enabled = false;
    cfg_.Games = {open, closed};
    // Must succeed before callers log on, since the tests look accounts up by name.
    ASSERT_TRUE(LoadUsers().ok());
    SetConsoleEcho(false);
    ResetLogForTests();
    // Four slots. Log lines carry the slot index plus one, so the first session logs as "[1]".
    SetSlotCount(4);
    // Port 0 lets the system pick a free port; Connect reads it back with SockLocalPort.
    listener_ = plat::TcpListen("127.0.0.1", 0, 8);
    ASSERT_NE(listener_, plat::kInvalidSocket);
  }

  void TearDown() override {
    // Sessions run on their own threads and may still be closing after the test body ends, so this
    // waits up to ten seconds.
    const uint64_t end = plat::TickCount64() + 10000;
    while (LiveSessionCount() > 0 && plat::TickCount64() < end) plat::SleepMs(20);
    EXPECT_EQ(LiveSessionCount(), 0);
    // Only slots the test claimed itself, without a session, may still be in use.
    EXPECT_EQ(ConnectionCount(), fakeSlots_);
    // Every slot is freed first because SetSlotCount leaves a table with a used slot at its old
    // size.
    for (int i = 0; i < SlotCount(); ++i) ReleaseSlot(i);
    SetSlotCount(0);
    plat::SockClose(listener_);
    // Log-on counters still waiting for their group commit go to this
    // test's folder now, not to the next test's later.
    EXPECT_TRUE(FlushUsers().ok());
    plat::RemoveTree(dir_);
  }

  // Connects a caller and starts its session. A telnet caller that `ansi`
  // answers the cursor-position request at once.
  std::unique_ptr<TClient> Connect(bool telnet = true, bool ansi = true) {
    // Connecting before accepting works because the listen backlog holds the pending connection.
    plat::TSocketHandle c = plat::TcpConnect("127.0.0.1", plat::SockLocalPort(listener_));
    std::string peer;
    plat::TSocketHandle s = plat::TcpAccept(listener_, 2000, &peer);
    EXPECT_NE(s, plat::kInvalidSocket);
    // Published here and not in SetUp, so changes a test makes to cfg_ before connecting take
    // effect.
    PublishCfg(cfg_);  // a session reads the settings it starts with
    TConnThread::Create(s, telnet, peer);
    auto client = std::make_unique<TClient>(c);
    // A real ANSI terminal answers ESC[6n with its cursor position; here row 12, column 40.
    // Without that answer the session asks about colour after a delay.
    if (telnet && ansi) {
      EXPECT_TRUE(client->WaitFor(kEsc + "[6n"));
      client->Send(kEsc + "[12;40R");
    }
    return client;
  }

  void WriteText(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(plat::WriteWholeFile(cfg_.TextDir + name, bytes));
  }

  // Whether a log line holding `text` is written within a few seconds.
  static bool Logged(const std::string& text, int ms = 5000) {
    const uint64_t end = plat::TickCount64() + ms;
    for (;;) {
      int64_t next = 0;
      for (const std::string& line : LogSince(0, &next))
        if (line.find(text) != std::string::npos) return true;
      if (plat::TickCount64() >= end) return false;
      plat::SleepMs(20);
    }
  }

  static TSlotInfo SlotCopy(int index) { return Slots().SlotCopy(index); }

  // Logs a new caller in through the account-making steps.
  static void MakeAccount(TClient& c, const std::string& name, const std::string& password) {
    // The mixed-case "NeW" and the "\r\n" ending check that the keyword ignores case and that
    // either line ending is taken.
    ASSERT_TRUE(c.WaitFor("Your name (or NEW for a new account): "));
    c.Send("NeW\r\n");
    ASSERT_TRUE(c.WaitFor("New account name: "));
    c.Send(name + "\r");
    ASSERT_TRUE(c.WaitFor("Choose a password (4 or more characters): "));
    c.Send(password + "\r");
    ASSERT_TRUE(c.WaitFor("Type it again: "));
    c.Send(password + "\r");
  }

  std::string dir_;
  TServerCfg cfg_;  // published as each caller connects
  plat::TSocketHandle listener_ = plat::kInvalidSocket;
  int fakeSlots_ = 0;  // slots claimed by the test itself, still in use at the end
};

TEST_F(SessionTest, FullServerTurnsTheCallerAway) {
  // No slot is in use yet, so the count really drops to zero.
  SetSlotCount(0);
  auto c = Connect(true, false);
  EXPECT_TRUE(c->WaitFor("Sorry, the server is full.  Please try again later.\r\n"));
  EXPECT_TRUE(c->WaitClosed());
  // A full server answers before the ANSI probe is sent.
  EXPECT_EQ(c->All().find(kEsc + "[6n"), std::string::npos);  // no log-in was begun
}

TEST_F(SessionTest, DeniedAddressIsClosedWithoutAWord) {
  cfg_.Deny = {"10.", "127.0.0."};
  auto c = Connect(true, false);
  EXPECT_TRUE(c->WaitClosed());
  EXPECT_EQ(c->All(), "");
  EXPECT_TRUE(Logged("[1] 127.0.0.1 refused (Deny)"));
  // A single check with ms 0: the refusal is logged in place of the usual connection line.
  EXPECT_FALSE(Logged("connection from", 0));
}

TEST_F(SessionTest, NewCallerMakesAnAccountSeesTheMenuAndQuits) {
  WriteText("welcome.ans", "ANSI WELCOME\r\n");
  WriteText("welcome.asc", "PLAIN WELCOME\r\n");
  // Only the part before the \x1a byte is sent; the end of the test checks that the SAUCE record
  // never reaches the caller.
  WriteText("goodbye.ans", "Bye now\r\n\x1aSAUCE00 record");
  auto c = Connect();
  ASSERT_TRUE(c->WaitFor("ANSI WELCOME\r\n\r\n" + kEsc + "[1;31m  Test Server" + kEsc +
                         "[0;37m\r\n" + kEsc + "[0;31m  Kelvmoor game server 1.4.2" + kEsc +
                         "[0m\r\n\r\n"));
  MakeAccount(*c, "Carol", "abcd");
  ASSERT_TRUE(c->WaitFor("Account made.  Welcome, Carol."));
  EXPECT_TRUE(Logged("[1] new account Carol (127.0.0.1)"));
  EXPECT_TRUE(Logged("[1] Carol logged on (127.0.0.1)"));

  // The menu: a game line each, with its count or "closed", then the options.
  ASSERT_TRUE(c->WaitFor(kEsc + "[0;31m  " + std::string(11, '-') + kEsc + "[0;37m\r\n\r\n"));
  const std::string bracket = kEsc + "[0;36m[" + kEsc + "[1;37m";
  const std::string close = kEsc + "[0;36m]";
  // Each game name is padded to 40 columns: nine characters plus 31 spaces.
  EXPECT_TRUE(c->WaitFor("  " + bracket + "A" + close + kEsc + "[1;32m " + "Open Game" +
                         std::string(31, ' ') + kEsc + "[0;32m0 on now" + kEsc + "[0;37m\r\n"));
  EXPECT_TRUE(c->WaitFor("B" + close + kEsc + "[1;32m Shut Game" + std::string(31, ' ') + kEsc +
                         "[0;31mclosed" + kEsc + "[0;37m\r\n"));
  EXPECT_TRUE(c->WaitFor("\r\n  " + bracket + "W" + close + kEsc + "[0;37m Who's on\r\n"));
  EXPECT_TRUE(c->WaitFor("P" + close + kEsc + "[0;37m Change your password\r\n"));
  ASSERT_TRUE(c->WaitFor(kEsc + "[1;37m  Your choice: " + kEsc + "[0;37m"));
  // The sysop option is hidden from a caller who is not a sysop.
  EXPECT_EQ(c->All().find("Sysop: set up a game"), std::string::npos);

  TUser carol;
  ASSERT_TRUE(FindUser("carol", &carol));
  EXPECT_EQ(carol.Calls, 1);
  std::vector<std::string> who = WhoList();
  ASSERT_EQ(who.size(), 1u);
  // A five-letter name plus 16 spaces fills the 20-character name column and its separating space.
  const std::string start = "  1  Carol" + std::string(16, ' ') + "telnet 127.0.0.1 ";
  EXPECT_EQ(who[0].substr(0, start.size()), start);
  EXPECT_NE(who[0].find("-     menu"), std::string::npos);

  c->Send("w");
  ASSERT_TRUE(c->WaitFor("W\r\n"));
  // The echo is the only thing sent between the prompt and the who list heading.
  EXPECT_EQ(c->Last(), "W\r\n");  // the key is echoed upper-cased
  EXPECT_TRUE(c->WaitFor("  Who's on"));
  EXPECT_TRUE(c->WaitFor("  Carol" + std::string(25, ' ') + " menu\r\n\r\n" + kEsc +
                         "[0;36m<Press any key>"));
  c->Send("x");
  // Spaces between two carriage returns blank out the "<Press any key>" prompt in place.
  ASSERT_TRUE(c->WaitFor("\r" + std::string(16, ' ') + "\r"));
  ASSERT_TRUE(c->WaitFor("Your choice: "));
  c->Send("q");
  // The goodbye screen is followed by a colour reset before the close.
  EXPECT_TRUE(c->WaitFor("Q\r\nBye now\r\n" + kEsc + "[0m\r\n"));
  EXPECT_TRUE(c->WaitClosed());
  EXPECT_EQ(c->All().find("SAUCE"), std::string::npos);
  EXPECT_TRUE(Logged("[1] Carol logged off"));
}

TEST_F(SessionTest, WrongPasswordThenPasswordChangeThenKickAtTheMenu) {
  WriteText("goodbye.asc", "Bye now\r\n");
  TUser dave;
  ASSERT_TRUE(AddUser("Dave", "secret", false, &dave).ok());
  auto c = Connect();
  ASSERT_TRUE(c->WaitFor("Your name (or NEW for a new account): "));
  c->Send("dave\r");
  ASSERT_TRUE(c->WaitFor("Password: "));
  c->Send("nope\r");
  // The password is echoed as stars, one per character: four for "nope".
  EXPECT_TRUE(c->WaitFor("****\r\n" + kEsc + "[1;31mWrong password." + kEsc + "[0m\r\n"));
  EXPECT_TRUE(Logged("[1] bad password for Dave (127.0.0.1)"));
  ASSERT_TRUE(c->WaitFor("Your name (or NEW for a new account): "));
  // Typed as "dave" earlier, the account was still found, so names are looked up regardless of
  // case.
  c->Send("Dave\r");
  ASSERT_TRUE(c->WaitFor("Password: "));
  c->Send("secret\r");
  ASSERT_TRUE(c->WaitFor("Your choice: "));

  // A refused change leaves the password alone; a good one replaces it.
  const struct {
    std::vector<std::string> typed;
    std::string answer;
  } changes[] = {
      {{"wrong"}, "Wrong password."},
      {{"secret", "abc"}, "Too short; not changed."},
      {{"secret", "abcd", "abce"}, "They don't match; not changed."},
      {{"secret", "s3cret!", "s3cret!"}, "Password changed."},
  };
  const char* prompts[] = {
      "Current password: ", "New password (4 or more characters): ", "Type it again: "};
  for (const auto& change : changes) {
    c->Send("P");
    for (size_t i = 0; i < change.typed.size(); ++i) {
      ASSERT_TRUE(c->WaitFor(prompts[i])) << change.answer;
      c->Send(change.typed[i] + "\r");
    }
    ASSERT_TRUE(c->WaitFor(change.answer + kEsc + "[0m\r\n")) << change.answer;
    ASSERT_TRUE(c->WaitFor("<Press any key>"));
    c->Send(" ");
    ASSERT_TRUE(c->WaitFor("Your choice: "));
    TUser now;
    ASSERT_TRUE(FindUser("Dave", &now));
    bool changed = change.answer == "Password changed.";
    // Only the last row changes the password, so "secret" must keep working for every row before
    // it.
    EXPECT_EQ(CheckPassword(now, "secret"), !changed) << change.answer;
    EXPECT_EQ(CheckPassword(now, "s3cret!"), changed) << change.answer;
  }

  // The caller is at the menu, so the kick closes its terminal and no goodbye screen is shown.
  KickSlot(0);
  EXPECT_TRUE(c->WaitClosed());
  EXPECT_EQ(c->Rest().find("Bye now"), std::string::npos);
  EXPECT_TRUE(Logged("[1] Dave logged off"));
}

TEST_F(SessionTest, PlainTerminalWithoutNewAccountsGetsThreeTries) {
  // With new accounts off, the name prompt drops its "(or NEW...)" part.
  cfg_.AllowNewUsers = false;
  WriteText("welcome.ans", "ANSI WELCOME\r\n");
  auto c = Connect(true, false);
  // No cursor answer is sent, so the session asks the question after its own wait; 8000 ms leaves
  // room for it.
  ASSERT_TRUE(c->WaitFor("\r\nDoes your terminal show ANSI colour? (Y/n) ", 8000));
  c->Send("n");
  ASSERT_TRUE(c->WaitFor("\r\n"));
  // No welcome.asc: no screen at all, and no colour codes from here on.
  ASSERT_TRUE(c->WaitFor(kEsc + "[2J" + kEsc +
                         "[H\r\n  Test Server\r\n"
                         "  Kelvmoor game server 1.4.2\r\n\r\n"));
  // Three unknown names end the connection, even when a name repeats.
  for (const char* name : {"Nobody", "ghost", "Nobody"}) {
    ASSERT_TRUE(c->WaitFor("Your name: "));
    c->Send(std::string(name) + "\r");
    ASSERT_TRUE(c->WaitFor(std::string(name) + "\r\nNo account by that name.\r\n"));
  }
  EXPECT_TRUE(c->WaitClosed());
  EXPECT_EQ(c->All().find("ANSI WELCOME"), std::string::npos);
  EXPECT_EQ(c->All().find(kEsc + "[0"), std::string::npos);
  EXPECT_EQ(c->All().find(kEsc + "[1"), std::string::npos);
  EXPECT_TRUE(Logged("[1] 127.0.0.1 disconnected at log-in"));
}

TEST_F(SessionTest, IdleCallerAtTheMenuIsSentAway) {
  cfg_.IdleMinutes = 1;  // 300 ms in this test program
  TUser eve;
  ASSERT_TRUE(AddUser("Eve", "pass", false, &eve).ok());
  auto c = Connect();
  ASSERT_TRUE(c->WaitFor("Your name (or NEW for a new account): "));
  // Name and password arrive in one send; the session must take them apart.
  c->Send("Eve\rpass\r");
  ASSERT_TRUE(c->WaitFor("Your choice: "));
  EXPECT_TRUE(c->WaitFor(kEsc + "[0;37m\r\nIdle too long - goodbye.\r\n", 3000));
  EXPECT_TRUE(c->WaitClosed());
  EXPECT_TRUE(Logged("[1] Eve logged off"));
}

TEST_F(SessionTest, ClosedAndBusyGamesAndTheSysopChoice) {
  cfg_.Sysops = {"SYSOP"};
  // Programs that do not exist: each run ends at once, telling the caller.
  cfg_.Games[0].Dir = ServerDir + "gameA" + plat::kPathSep;
  cfg_.GameExe = ServerDir + "no-such-game";
  cfg_.ConfigExe = ServerDir + "no-such-setup";
  const std::string cannotStart = kEsc + "[1;31mThe game could not be started.  Tell the sysop." +
                                  kEsc + "[0m\r\n" + kEsc + "[0;36m<Press any key>";
  TUser sysop;
  ASSERT_TRUE(AddUser("Sysop", "pass", false, &sysop).ok());
  // Someone else holds game A's only node.
  int other = ClaimSlot(nullptr, "10.1.1.1", true);
  ASSERT_EQ(other, 0);
  fakeSlots_ = 1;
  // Holds node 1 of game A, its only node.
  SetSlotState(other, "playing", 'A', 1);

  auto c = Connect();
  ASSERT_TRUE(c->WaitFor("Your name (or NEW for a new account): "));
  c->Send("Sysop\rpass\r");
  ASSERT_TRUE(c->WaitFor("1 on now"));  // the other caller in game A
  ASSERT_TRUE(c->WaitFor("]" + kEsc + "[0;37m Sysop: set up a game (kelvcfg)\r\n"));
  ASSERT_TRUE(c->WaitFor("Your choice: "));

  c->Send("b");
  EXPECT_TRUE(c->WaitFor("B\r\n" + kEsc + "[1;31m  That game is closed." + kEsc + "[0m\r\n" + kEsc +
                         "[0;36m<Press any key>"));
  c->Send(" ");
  ASSERT_TRUE(c->WaitFor("Your choice: "));
  c->Send("A");
  EXPECT_TRUE(c->WaitFor(kEsc + "[1;31m  All of that game's nodes are busy.  Try again soon." +
                         kEsc + "[0m\r\n"));
  // The refused caller stays at the menu in its own slot.
  EXPECT_EQ(SlotCopy(1).state, "menu");
  c->Send(" ");
  ASSERT_TRUE(c->WaitFor("Your choice: "));

  ReleaseSlot(other);
  // Back to zero so TearDown expects no connections left.
  fakeSlots_ = 0;
  c->Send("a");  // node 1 is free now: the visit takes it and gives it back
  ASSERT_TRUE(c->WaitFor(cannotStart));
  c->Send(" ");
  ASSERT_TRUE(c->WaitFor("Your choice: "));
  EXPECT_EQ(c->Last().find("Try again soon"), std::string::npos);
  // A run that failed to start gives its node back.
  EXPECT_EQ(PlayersInGame('A'), 0);

  // "z" names no game and returns to the menu; "a" tries the missing setup program.
  for (const char* letter : {"z", "a"}) {
    c->Send("!");
    ASSERT_TRUE(c->WaitFor("  Which game? "));
    c->Send(letter);
    ASSERT_TRUE(c->WaitFor(std::string(1, static_cast<char>(toupper(*letter))) + "\r\n"));
    if (*letter == 'a') {
      ASSERT_TRUE(c->WaitFor(cannotStart));
      c->Send(" ");
    }
    ASSERT_TRUE(c->WaitFor("Your choice: "));
    TSlotInfo s = SlotCopy(1);
    EXPECT_EQ(s.state, "menu");
    EXPECT_EQ(s.game, ' ');
  }
  // Dropping the line makes the session log off; TearDown then waits for its thread to end.
  c->HangUp();
  EXPECT_TRUE(Logged("[2] Sysop logged off"));
}

// The rlogin log-in itself is tested end to end (tests/e2e/rlogin_login_test.cpp).
TEST_F(SessionTest, KeylessRLoginCallerOutsideRLoginAllowIsAcknowledgedAndRefused) {
  // Only "none" is allowed, so the loopback caller is not in the list.
  cfg_.RLoginAllow = {"none"};
  auto c = Connect(false);
  // rlogin's opening: NUL, client user, NUL, server user, NUL, terminal/speed, NUL. The explicit
  // length of 20 keeps the embedded NULs.
  c->Send(std::string("\0bob\0bob\0ansi/38400\0", 20));
  // The single NUL byte is the rlogin acknowledgement; the refusal text follows it.
  EXPECT_TRUE(c->WaitFor(std::string("\0", 1) + "KELV Server: this BBS has no key for " + cfg_.Name +
                         ".\r\n"));
  EXPECT_TRUE(c->WaitClosed());
  EXPECT_TRUE(Logged("[1] rlogin connection from 127.0.0.1"));
  EXPECT_TRUE(Logged("[1] rlogin from 127.0.0.1 refused (no BBS key, not in RLoginAllow)"));
  EXPECT_TRUE(Logged("[1] 127.0.0.1 disconnected at log-in"));
}

}  // namespace
