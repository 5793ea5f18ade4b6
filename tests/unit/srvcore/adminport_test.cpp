/*
 * These tests exercise the admin port: a line-based TCP protocol on loopback through which a
 * console attaches to the running server. Each fixture publishes a settings copy with a free port,
 * opens the port, and reads the 32-character key that the opening writes to the key file. A client
 * must first send AUTH with that key and gets OK or NO. After that it may send STATUS, LOG, CMD
 * and the NODE requests, and each reply is a block of lines ended by a lone "." with dot-stuffing.
 * Other tests cover the limits on waiting and authenticated connections, the time allowed to
 * authenticate, the key file's form and mode, and the node channels, where each console reaches
 * only the channels it opened.
 */
#include "server/srvcore/adminport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/text.h"
#include "server/srvconn/nodetap.h"
#include "server/srvconn/slots.h"
#include "server/srvcore/lifecycle.h"
#include "server/srvnet/linesock.h"
#include "unit/srvcore/srvcore_fixture.h"

namespace {

// Every command line that CannedRunner receives, in order. Cleared in SetUp.
std::vector<std::string> gSeenCommands;
// The lines CannedRunner hands back for every command until a test changes them.
std::vector<std::string> gCannedReply;

// Takes the place of the command interpreter once passed to SetAdminCommandRunner. It records the
// argument and answers with gCannedReply.
void CannedRunner(const std::string& commandLine, std::vector<std::string>& out) {
  gSeenCommands.push_back(commandLine);
  out = gCannedReply;
}

class AdminPortTest : public TServerDirTest {
 protected:
  void SetUp() override {
    TServerDirTest::SetUp();
    TServerCfg cfg;
    cfg.Name = "Test Server";
    // MaxConnections and Name come back verbatim as STATUS fields 6 and 0.
    cfg.MaxConnections = 7;
    // A free port is used so that the test does not collide with a running server or with another
    // test's listener.
    cfg.AdminPort = FreePort();
    PublishCfg(cfg);
    SetSlotCount(0);
    ASSERT_TRUE(OpenAdminPort());
    key_ = AdminKey();
    // The key is what every AUTH in these tests must send. Its length is checked here so that a
    // key that was not read surfaces at once.
    ASSERT_EQ(key_.size(), 32u);
    gSeenCommands.clear();
    gCannedReply.clear();
  }
  void TearDown() override {
    CloseAdminPort();
    SetAdminCommandRunner(nullptr);
    SetAdminAuthMs(0);
    // Waits up to 3000 ms for the server to drop every session, so that the next test starts with
    // none alive.
    EXPECT_TRUE(WaitUntil([] { return LiveAdminSessionCount() == 0; }, 3000));
    TServerDirTest::TearDown();
  }

  // Copies the current settings, changes only the admin port and publishes the copy, so that the
  // next OpenAdminPort uses that port.
  static void UseAdminPort(int port) {
    TServerCfg cfg = *CurrentCfg();
    cfg.AdminPort = port;
    PublishCfg(cfg);
  }

  std::unique_ptr<TLineSock> Connect() {
    TSocketHandle s = ConnectTo("127.0.0.1", CurrentCfg()->AdminPort);
    EXPECT_TRUE(IsValidSocket(s));
    return std::make_unique<TLineSock>(s);
  }
  // A connection that has already proved the key. Any reply other than "OK" within 3000 ms fails
  // the calling test.
  std::unique_ptr<TLineSock> Authed() {
    auto link = Connect();
    link->WriteLine("AUTH " + key_);
    std::string line;
    EXPECT_TRUE(link->ReadLine(3000, &line));
    EXPECT_EQ(line, "OK");
    return link;
  }
  // Reads one reply block, undoing the dot-stuffing. Fails on a time-out.
  std::vector<std::string> Request(TLineSock& link, const std::string& request) {
    // Each line gets its own 3000 ms. The block ends at a line that is exactly ".". A line that
    // starts with a dot had one dot added by the sender, so that dot is removed. Empty lines are
    // kept as they are.
    link.WriteLine(request);
    std::vector<std::string> lines;
    std::string line;
    for (;;) {
      if (!link.ReadLine(3000, &line)) {
        ADD_FAILURE() << "no end line for " << request;
        return lines;
      }
      if (line == ".") return lines;
      lines.push_back(!line.empty() && line[0] == '.' ? line.substr(1) : line);
    }
  }
  // The server closed the connection without sending anything more.
  void ExpectClosedSilently(TLineSock& link) {
    std::string line;
    // A false ReadLine alone could just mean a 3000 ms time-out. Dead() tells a real close apart
    // from silence.
    EXPECT_FALSE(link.ReadLine(3000, &line)) << "got: " << line;
    EXPECT_TRUE(link.Dead()) << "still open (a time-out, not a close)";
  }

  std::string key_;
};

TEST_F(AdminPortTest, AuthInAnyCaseThenStatus) {
  auto link = Connect();
  // "auth" in lower case is accepted. Only the key itself is compared by case.
  link->WriteLine("auth " + key_);
  std::string line;
  ASSERT_TRUE(link->ReadLine(3000, &line));
  EXPECT_EQ(line, "OK");

  // The request word is upper-cased too.
  std::vector<std::string> status = Request(*link, "status");
  ASSERT_EQ(status.size(), 1u);
  std::vector<std::string> fields = SplitAt(status[0], '\t');
  // The eight fields of the protocol, then the web port (0: off).
  ASSERT_EQ(fields.size(), 9u) << status[0];
  EXPECT_EQ(fields[0], "Test Server");
  EXPECT_EQ(fields[1], "1.4.2");
  EXPECT_EQ(fields[2], std::to_string(TelnetPortInUse()));
  EXPECT_EQ(fields[3], std::to_string(RLoginPortInUse()));
  int32_t uptime = -1;
  EXPECT_TRUE(TryParseInt(fields[4], &uptime));
  EXPECT_GE(uptime, 0);
  EXPECT_EQ(fields[5], "0");
  EXPECT_EQ(fields[6], "7");
  EXPECT_EQ(fields[7], "console");
  EXPECT_EQ(fields[8], std::to_string(WebPortInUse()));

  // An unknown request word gets a one-line block and the session goes on. "CMDX" is not taken as
  // CMD.
  EXPECT_EQ(Request(*link, "FROB nicate"), std::vector<std::string>{"unknown request"});
  EXPECT_EQ(Request(*link, "CMDX"), std::vector<std::string>{"unknown request"});
}

TEST_F(AdminPortTest, WrongKeyIsRefusedAndClosed) {
  std::string lower = LowerAscii(key_);
  const std::vector<std::string> attempts = {
      "AUTH " + lower,           // the key compares case-sensitively
      "AUTH " + key_ + "0",      // longer
      "AUTH " + key_.substr(1),  // shorter
      "AUTH  " + key_,           // the argument is everything after one space
      "AUTH",                    // no key at all
  };
  for (const std::string& attempt : attempts) {
    SCOPED_TRACE(attempt);
    // A new connection for each attempt, since every NO closes the one before.
    auto link = Connect();
    link->WriteLine(attempt);
    std::string line;
    ASSERT_TRUE(link->ReadLine(3000, &line));
    EXPECT_EQ(line, "NO");
    ExpectClosedSilently(*link);
  }
}

TEST_F(AdminPortTest, RequestsBeforeAuthCloseWithoutReply) {
  // Before AUTH, any request, even an empty line, closes the connection without even a NO.
  for (const char* request : {"STATUS", "LOG 0", "CMD who", "HELLO", ""}) {
    SCOPED_TRACE(request);
    auto link = Connect();
    link->WriteLine(request);
    ExpectClosedSilently(*link);
  }
}

TEST_F(AdminPortTest, SecondWrongAuthEndsAnAuthenticatedSession) {
  auto link = Authed();
  // After a successful AUTH, a later AUTH with a wrong key still gets NO and ends the session.
  link->WriteLine("AUTH not-the-key");
  std::string line;
  ASSERT_TRUE(link->ReadLine(3000, &line));
  EXPECT_EQ(line, "NO");
  ExpectClosedSilently(*link);
}

TEST_F(AdminPortTest, LogBlockFollowsTheRing) {
  auto link = Authed();
  // The log is reset after the AUTH so that entry i carries number i, as the LOG 1498 check below
  // relies on.
  ResetLogForTests();
  for (int i = 0; i < 1500; ++i) Logf("entry %d", i);

  // From 0 after 1500 lines: the next number, then the kept lines 500..1499.
  std::vector<std::string> block = Request(*link, "LOG 0");
  ASSERT_EQ(block.size(), 1001u);
  EXPECT_EQ(block[0], "1500");
  std::regex stamped(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  entry 500$)");
  EXPECT_TRUE(std::regex_match(block[1], stamped)) << block[1];
  EXPECT_TRUE(block[1000].size() > 10 &&
              block[1000].compare(block[1000].size() - 10, 10, "entry 1499") == 0)
      << block[1000];

  // Not a number, or negative: the same as 0.
  EXPECT_EQ(Request(*link, "LOG abc"), block);
  EXPECT_EQ(Request(*link, "LOG -7"), block);
  EXPECT_EQ(Request(*link, "LOG"), block);

  // LOG n returns the kept lines numbered n or more. For 1498 that is two lines after the number.
  std::vector<std::string> tail = Request(*link, "LOG 1498");
  ASSERT_EQ(tail.size(), 3u);
  EXPECT_EQ(tail[0], "1500");
  EXPECT_NE(tail[1].find("entry 1498"), std::string::npos);
  EXPECT_NE(tail[2].find("entry 1499"), std::string::npos);

  // At or past the next number, only the number comes back.
  EXPECT_EQ(Request(*link, "LOG 1500"), std::vector<std::string>{"1500"});
  EXPECT_EQ(Request(*link, "LOG 99999"), std::vector<std::string>{"1500"});
}

TEST_F(AdminPortTest, CommandRepliesAreDotStuffed) {
  SetAdminCommandRunner(&CannedRunner);
  gCannedReply = {".", "..x", "plain", "", ".end", "two\n.lines"};
  auto link = Authed();
  // The raw lines are read here instead of through Request, so that the wire form is checked
  // before any un-stuffing. The double space and the trailing space are deliberate.
  link->WriteLine("CMD  kick all ");
  std::vector<std::string> wire;
  std::string line;
  while (link->ReadLine(3000, &line)) {
    wire.push_back(line);
    if (line == ".") break;
  }
  // Each line that starts with a dot gets one more dot. The one reply line holding "\n" is split
  // into two lines, and each part is stuffed on its own. Empty lines pass through unchanged, and
  // the block ends with ".".
  const std::vector<std::string> expected = {"..",    "...x", "plain",   "",
                                             "..end", "two",  "..lines", "."};
  EXPECT_EQ(wire, expected);
  // The argument reaches the interpreter exactly as sent.
  ASSERT_EQ(gSeenCommands.size(), 1u);
  // The argument is everything after the first space. Here that keeps the leading and trailing
  // spaces.
  EXPECT_EQ(gSeenCommands[0], " kick all ");

  gCannedReply = {};
  // An empty reply is just the end line, which Request turns into no lines.
  EXPECT_TRUE(Request(*link, "CMD nothing").empty());
  EXPECT_EQ(gSeenCommands.back(), "nothing");
}

TEST_F(AdminPortTest, CommandReachesTheInterpreter) {
  // No runner is set in this test, so the request reaches the interpreter itself.
  auto link = Authed();
  EXPECT_EQ(Request(*link, "CMD frobnicate"),
            std::vector<std::string>{"Unknown command; type help."});
}

TEST_F(AdminPortTest, KeyFileFormAndMode) {
  std::string content;
  ASSERT_TRUE(plat::ReadWholeFile(KeyFilePath(), &content));
  std::smatch m;
  // The key file holds the port, one space, and the key as 32 characters of upper-case hex, then
  // CR LF.
  ASSERT_TRUE(std::regex_match(content, m, std::regex("^([0-9]+) ([0-9A-F]{32})\r\n$"))) << content;
  EXPECT_EQ(m[1].str(), std::to_string(CurrentCfg()->AdminPort));
  EXPECT_EQ(m[2].str(), key_);

  // A '/' separator is taken to mean a POSIX system. There, only the owner may read or write the
  // key file.
  if (plat::kPathSep == '/') {
    namespace fs = std::filesystem;
    fs::perms p = fs::status(KeyFilePath()).permissions();
    EXPECT_EQ(p & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  }

  // Each opening makes a new key; the old one stops working.
  CloseAdminPort();
  EXPECT_FALSE(plat::FileExists(KeyFilePath()));
  EXPECT_EQ(AdminKey(), "");
  ASSERT_TRUE(OpenAdminPort());
  EXPECT_NE(AdminKey(), key_);
  auto link = Connect();
  link->WriteLine("AUTH " + key_);
  ASSERT_TRUE(link->ReadLine(3000, &content));
  EXPECT_EQ(content, "NO");
}

// A console that starts while the server opens its port may find the key
// file at any moment: whenever the file is there, the key is in it.
TEST_F(AdminPortTest, AKeyFileThatIsThereIsNeverEmptyOrPartWritten) {
  std::atomic<bool> done{false};
  std::atomic<int> seen{0};
  std::vector<std::string> bad;
  // Polls the key file for as long as the loop below runs. Failed reads, such as while the file is
  // absent, are skipped. Every successful read must match the whole form, and at most 5 bad
  // contents are kept for the failure message.
  std::thread reader([&] {
    const std::regex form("^[0-9]+ [0-9A-F]{32}\r\n$");
    std::string content;
    while (!done) {
      if (!plat::ReadWholeFile(KeyFilePath(), &content)) continue;
      ++seen;
      if (!std::regex_match(content, form) && bad.size() < 5) bad.push_back(content);
    }
  });
  bool opened = true;
  // 300 close-and-open cycles give the reader many chances to catch the file during a write. The
  // loop stops early if an opening fails.
  for (int i = 0; i < 300 && opened; ++i) {
    CloseAdminPort();
    opened = OpenAdminPort();
  }
  done = true;
  // bad is read only after the join, once the reader has stopped adding to it.
  reader.join();
  EXPECT_TRUE(opened);
  // seen must be above zero, so the check is not passed merely because the reader never found a
  // file.
  EXPECT_GT(seen.load(), 0);
  EXPECT_EQ(bad, std::vector<std::string>{});
}

TEST_F(AdminPortTest, ClosingEndsTheListenerAndTheKeyFile) {
  CloseAdminPort();
  EXPECT_FALSE(plat::FileExists(KeyFilePath()));
  // After closing, nothing listens on the port, so the connect fails.
  TSocketHandle s = ConnectTo("127.0.0.1", CurrentCfg()->AdminPort);
  EXPECT_FALSE(IsValidSocket(s));
  CloseSocket(s);
}

TEST_F(AdminPortTest, NoPortMeansNoKeyFile) {
  CloseAdminPort();
  // A port of 0 or -1 means no admin port. Opening fails and no key file is written.
  for (int port : {0, -1}) {
    UseAdminPort(port);
    EXPECT_FALSE(OpenAdminPort());
    EXPECT_FALSE(plat::FileExists(KeyFilePath()));
  }

  // A port another program holds: a log line, no key file, no key.
  TSocketHandle holder = ListenOn("127.0.0.1", 0);
  ASSERT_TRUE(IsValidSocket(holder));
  UseAdminPort(plat::SockLocalPort(holder));
  EXPECT_FALSE(OpenAdminPort());
  EXPECT_TRUE(
      LogHas(Format("unable to open the admin port %d: the console can't attach", CurrentCfg()->AdminPort)));
  EXPECT_FALSE(plat::FileExists(KeyFilePath()));
  EXPECT_EQ(AdminKey(), "");
  CloseSocket(holder);
}

TEST_F(AdminPortTest, AttachedConsolesAreLimitedAndTheNextIsToldWhy) {
  std::vector<std::unique_ptr<TLineSock>> links;
  // Fills every console place with an authenticated session.
  for (int i = 0; i < kMaxAdminSessions; ++i) links.push_back(Authed());
  EXPECT_EQ(AuthedAdminSessionCount(), kMaxAdminSessions);

  // The next console has the right key and is still refused. The NO line gives the limit, then the
  // connection closes.
  auto extra = Connect();
  extra->WriteLine("AUTH " + key_);
  std::string line;
  ASSERT_TRUE(extra->ReadLine(3000, &line));
  EXPECT_EQ(line,
            Format("NO %d consoles are attached already; close one first", kMaxAdminSessions));
  ExpectClosedSilently(*extra);

  // Dropping one link frees a place. WaitUntil gives the server up to 3000 ms to count it gone
  // before a new console authenticates.
  links.pop_back();
  ASSERT_TRUE(WaitUntil([] { return AuthedAdminSessionCount() < kMaxAdminSessions; }, 3000));
  auto again = Authed();
  EXPECT_EQ(Request(*again, "LOG 0").empty(), false);
}

TEST_F(AdminPortTest, IdleConnectionsWithoutTheKeyNeitherCountNorStay) {
  // Connections that have not authenticated get 2000 ms to do so.
  SetAdminAuthMs(2000);
  // More idle connections than consoles may attach: they do not count.
  std::vector<std::unique_ptr<TLineSock>> idle;
  for (int i = 0; i < kMaxAdminSessions + 4; ++i) idle.push_back(Connect());
  auto console = Authed();
  EXPECT_EQ(AuthedAdminSessionCount(), 1);
  EXPECT_FALSE(Request(*console, "STATUS").empty());
  // Without the key they are closed once their time is up; the console
  // that proved it stays.
  for (auto& link : idle) ExpectClosedSilently(*link);
  EXPECT_TRUE(WaitUntil([] { return LiveAdminSessionCount() == 1; }, 3000));
  EXPECT_FALSE(Request(*console, "STATUS").empty());
}

TEST_F(AdminPortTest, TooManyWaitingConnectionsAreClosedAtOnce) {
  std::vector<std::unique_ptr<TLineSock>> idle;
  // Fills every waiting place with connections that never send anything.
  for (int i = 0; i < kMaxAdminPending; ++i) idle.push_back(Connect());
  // The connects only count once the server has accepted them, so the test waits up to 5000 ms for
  // that.
  ASSERT_TRUE(WaitUntil([] { return LiveAdminSessionCount() == kMaxAdminPending; }, 5000));
  auto extra = Connect();
  // One connection over the waiting limit is closed at once, with no reply.
  ExpectClosedSilently(*extra);
  // Those that prove the key still get in and stop counting as waiting.
  idle[0]->WriteLine("AUTH " + key_);
  std::string line;
  ASSERT_TRUE(idle[0]->ReadLine(3000, &line));
  EXPECT_EQ(line, "OK");
  auto next = Authed();
  EXPECT_FALSE(Request(*next, "STATUS").empty());
}

}  // namespace

namespace {

// The node channels over the port: a console reaches only what it opened,
// bytes travel exactly, and a console that goes away ends its chats.
class AdminNodeTest : public AdminPortTest {
 protected:
  // Attaches a terminal tap at index 0. The requests below name node 1, and the key checks read
  // TakeNodeWork(0, ...).
  void SetUp() override {
    AdminPortTest::SetUp();
    tap_ = AttachNodeTap(0);
    ASSERT_NE(tap_, nullptr);
  }
  void TearDown() override {
    // The tap is detached before the base TearDown closes the port and waits for the sessions to
    // end.
    DetachNodeTap(0);
    AdminPortTest::TearDown();
  }
  // Reads the channel id from a first line of the form "OK <id> <n> <n>". On any other form it
  // records a failure and returns 0.
  static int OpenedId(const std::vector<std::string>& reply) {
    std::vector<std::string> f = reply.empty() ? std::vector<std::string>() : SplitAt(reply[0], ' ');
    int32_t id = 0;
    EXPECT_TRUE(f.size() == 4 && f[0] == "OK" && TryParseInt(f[1], &id)) << (reply.empty() ? "" : reply[0]);
    return id;
  }
  TTermTap* tap_ = nullptr;
};

TEST_F(AdminNodeTest, ASpyStreamsExactBytesToItsOwnConsoleOnly) {
  // The two numbers given to Copy come back after the id in the NODEOPEN reply and at the start of
  // each NODEREAD header.
  tap_->Copy("\x1b[2J\x1b[Hmenu", 25, 90);
  auto mine = Authed();
  std::vector<std::string> opened = Request(*mine, "NODEOPEN spy 1");
  const int id = OpenedId(opened);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], Format("OK %d 25 90", id));
  // The screen bytes travel as one line. The escape bytes show as %1B, and printable bytes are
  // left as they are.
  EXPECT_EQ(opened[1], "%1B[2J%1B[Hmenu");

  tap_->Copy(".dot first\r\n%\xFF", 25, 90);
  EXPECT_EQ(Request(*mine, Format("NODEREAD %d 200", id)),
            (std::vector<std::string>{"25 90 0 -", ".dot first%0D%0A%25%FF"}));

  auto other = Authed();
  const std::vector<std::string> notOpen = {"ERR That channel is not open."};
  EXPECT_EQ(Request(*other, Format("NODEREAD %d 0", id)), notOpen);
  EXPECT_EQ(Request(*other, Format("NODESEND %d x", id)), notOpen);
  // Closing a channel that this console does not own answers with an empty block and changes
  // nothing.
  EXPECT_TRUE(Request(*other, Format("NODECLOSE %d", id)).empty());

  // The other console's close did nothing: the channel still carries keys.
  EXPECT_TRUE(Request(*mine, Format("NODESEND %d exit 7%%0D", id)).empty());
  EXPECT_EQ(TakeNodeWork(0, true).Keys, "exit 7\r");
  // "%G1" is not a valid hex escape, so the text is refused with the usage line.
  EXPECT_EQ(Request(*mine, Format("NODESEND %d bad%%G1", id)),
            std::vector<std::string>{"ERR NODESEND <id> <text>"});
  EXPECT_TRUE(Request(*mine, Format("NODECLOSE %d", id)).empty());
  EXPECT_EQ(Request(*mine, Format("NODEREAD %d 0", id)), notOpen);
}

TEST_F(AdminNodeTest, BadOpensAreRefusedWithAReason) {
  auto link = Authed();
  const struct {
    const char* request;
    const char* answer;
  } cases[] = {
      {"NODEOPEN", "ERR NODEOPEN SPY|CHAT <node>"},
      {"NODEOPEN SPY", "ERR NODEOPEN SPY|CHAT <node>"},
      {"NODEOPEN LOOK 1", "ERR NODEOPEN SPY|CHAT <node>"},
      {"NODEOPEN SPY one", "ERR NODEOPEN SPY|CHAT <node>"},
      {"NODEOPEN SPY 9", "ERR No caller on node 9."},
      {"NODEREAD", "ERR That channel is not open."},
      {"NODEFROB 1", "unknown request"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Request(*link, c.request), std::vector<std::string>{c.answer}) << c.request;
}

TEST_F(AdminNodeTest, AConsoleThatGoesAwayEndsItsChat) {
  {
    auto link = Authed();
    OpenedId(Request(*link, "NODEOPEN CHAT 1"));
    EXPECT_TRUE(TakeNodeWork(0, true).ChatWanted);
  }
  // The session ends with its socket; the node is free for a new chat.
  EXPECT_TRUE(WaitUntil([] { return LiveAdminSessionCount() == 0; }, 3000));
  EXPECT_FALSE(TakeNodeWork(0, true).ChatWanted);
  auto again = Authed();
  OpenedId(Request(*again, "NODEOPEN CHAT 1"));
}

}  // namespace
