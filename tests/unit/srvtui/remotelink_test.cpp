// TRemoteLink against a stand-in admin port: the reasons a console cannot
// attach, the reply blocks, and a reply that does not finish.
#include "server/srvtui/remotelink.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/net.h"
#include "server/srvnet/linesock.h"

namespace {

// One connection's worth of an admin port on 127.0.0.1: accepts once, then
// runs the test's conversation on the line socket.
class TFakeAdminPort {
 public:
  // Listening on port 0 makes the system choose a port, which SockLocalPort reads back for the key
  // file. The thread accepts one connection with a 5000 ms wait, then runs the conversation.
  explicit TFakeAdminPort(std::function<void(TLineSock&)> talk) {
    listener_ = ListenOn("127.0.0.1", 0);
    port_ = plat::SockLocalPort(listener_);
    // The conversation function is captured by value, so the thread keeps its own copy after the
    // constructor returns.
    thread_ = std::thread([this, talk] {
      std::string peer;
      TSocketHandle s = AcceptFrom(listener_, 5000, &peer);
      // If no console connects within the wait, the thread ends without talking.
      if (!IsValidSocket(s)) return;
      TLineSock sock(s);
      talk(sock);
    });
  }
  ~TFakeAdminPort() {
    // Joining first means the destructor waits for the conversation to finish, including any
    // ReadLine still waiting out its timeout. Only after that is the listener closed.
    thread_.join();
    CloseSocket(listener_);
  }
  int Port() const { return port_; }

 private:
  TSocketHandle listener_;
  int port_ = 0;
  std::thread thread_;
};

class RemoteLinkTest : public testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a fresh folder. A trailing separator is added so file names can be appended
    // directly.
    dir_ = plat::MakeTempDir("kelv-remotelink");
    if (dir_.back() != plat::kPathSep) dir_ += plat::kPathSep;
  }
  void TearDown() override { plat::RemoveTree(dir_); }
  // The key files that work in these tests hold "<port> <key>", with LF or CRLF at the end.
  void WriteKey(const std::string& text) { plat::WriteWholeFile(dir_ + "kelvsrv.key", text); }
  // Why Connect refuses (it must), with no link made.
  std::string Refusal() {
    // Refusal and Link both read the key from the test folder. Refusal also checks that a failed
    // Connect leaves the link pointer empty.
    std::unique_ptr<TRemoteLink> link;
    const TResult connected = TRemoteLink::Connect(dir_, &link);
    EXPECT_FALSE(connected.ok());
    EXPECT_EQ(link, nullptr);
    return connected.message;
  }
  // A link that must be made.
  std::unique_ptr<TRemoteLink> Link() {
    std::unique_ptr<TRemoteLink> link;
    const TResult connected = TRemoteLink::Connect(dir_, &link);
    EXPECT_TRUE(connected.ok()) << connected.message;
    return link;
  }

  std::string dir_;
};

// Answers AUTH with the right key, then each request from the table.
std::function<void(TLineSock&)> Server(std::vector<std::pair<std::string, std::string>> replies) {
  // Answers "OK" only to the exact line "AUTH 0123456789ABCDEF" and "NO" to anything else. It then
  // reads each request in table order, checks it, and sends the reply text exactly as given.
  return [replies](TLineSock& sock) {
    std::string line;
    if (!sock.ReadLine(5000, &line)) return;
    sock.WriteLine(line == "AUTH 0123456789ABCDEF" ? "OK" : "NO");
    for (const auto& r : replies) {
      if (!sock.ReadLine(5000, &line)) return;
      EXPECT_EQ(line, r.first);
      // SendAll is used instead of WriteLine because each reply already carries its own newlines
      // and closing ".".
      SendAll(sock.Sock(), r.second);
    }
    // Stays until the console hangs up.
    sock.ReadLine(5000, &line);
  };
}

TEST_F(RemoteLinkTest, WhyAConsoleCannotAttach) {
  // With no key file and no ini either, the console is told that the server has no admin port.
  EXPECT_EQ(Refusal(),
            "the server has no admin port (kelvsrv.key is missing): set AdminPort in kelvsrv.ini");
  // Each entry is unusable: empty, no port, port 0, a port with no key, and a negative port. Each
  // one gives the same "can't be read" message.
  for (const char* bad : {"", "garbage", "0 0123456789ABCDEF", "2399", "2399   \r\n", "-5 KEY"}) {
    SCOPED_TRACE(bad);
    WriteKey(bad);
    EXPECT_EQ(Refusal(), "kelvsrv.key can't be read");
  }
  // A port nobody listens on.
  TSocketHandle l = ListenOn("127.0.0.1", 0);
  int port = plat::SockLocalPort(l);
  CloseSocket(l);
  WriteKey(std::to_string(port) + " 0123456789ABCDEF\r\n");
  EXPECT_EQ(Refusal(), "can't connect to the admin port (" + std::to_string(port) + ")");
}

TEST_F(RemoteLinkTest, AMissingKeyFileWithAnAdminPortSetMeansThePortWasTaken) {
  const struct {
    const char* ini;
    std::string reason;
  } cases[] = {
      {"[Server]\r\nAdminPort=2455\r\n",
       "the admin port 2455 is in use by another program (kelvsrv.key is missing): set another "
       "AdminPort in kelvsrv.ini and restart the server"},
      // Missing from the file: the default port.
      {"[Server]\r\nName=X\r\n",
       "the admin port 2399 is in use by another program (kelvsrv.key is missing): set another "
       "AdminPort in kelvsrv.ini and restart the server"},
      {"[Server]\r\nAdminPort=0\r\n",
       "the server has no admin port (kelvsrv.key is missing): set AdminPort in kelvsrv.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini);
    // The ini goes in the same folder as the missing key. Each case rewrites it.
    ASSERT_TRUE(plat::WriteWholeFile(dir_ + "kelvsrv.ini", c.ini));
    EXPECT_EQ(Refusal(), c.reason);
  }
}

TEST_F(RemoteLinkTest, TheServersOwnReasonIsShown) {
  TFakeAdminPort server([](TLineSock& sock) {
    std::string line;
    if (sock.ReadLine(5000, &line))
      sock.WriteLine("NO 16 consoles are attached already; close one first");
  });
  WriteKey(std::to_string(server.Port()) + " 0123456789ABCDEF\r\n");
  EXPECT_EQ(Refusal(),
            "the server refused the console: 16 consoles are attached already; close one first");
}

TEST_F(RemoteLinkTest, AServerThatClosesAtOnceIsNotTakenForAnOldKey) {
  // The conversation returns at once, without reading the AUTH line or answering it.
  TFakeAdminPort server([](TLineSock&) {});
  WriteKey(std::to_string(server.Port()) + " 0123456789ABCDEF\r\n");
  EXPECT_EQ(Refusal(),
            "the server closed the connection at once (too many connections to its admin port?)");
}

TEST_F(RemoteLinkTest, AnOldKeyIsRefused) {
  TFakeAdminPort server(Server({}));
  // This key does not match the line the conversation accepts, so the reply is "NO".
  WriteKey(std::to_string(server.Port()) + " 00000000000000000000000000000000\r\n");
  EXPECT_EQ(Refusal(), "the server refused the console (old kelvsrv.key?)");
}

TEST_F(RemoteLinkTest, RepliesAreBlocksEndedByAFullStop) {
  TFakeAdminPort server(Server({
      {"STATUS", "KELV\t1.4.2\t23\t513\t5\t1\t32\tconsole\n  1  bob\n.\n"},
      {"LOG 0", "1502\nfirst\n..dotted\n...\n.\n"},
      {"LOG 1502", "1502\n.\n"},
      {"CMD who", ".\n"},
      {"CMD bad", "not a number\nline\n.\n"},
  }));
  // Spaces around the port and the key are still accepted.
  WriteKey(std::to_string(server.Port()) + "  0123456789ABCDEF  \r\n");
  std::unique_ptr<TRemoteLink> link = Link();
  ASSERT_NE(link, nullptr);
  std::vector<std::string> lines;
  ASSERT_TRUE(link->Status(&lines));
  EXPECT_EQ(lines,
            (std::vector<std::string>{"KELV\t1.4.2\t23\t513\t5\t1\t32\tconsole", "  1  bob"}));
  int64_t next = 0;
  // FetchLog sends "LOG <next>". The first reply line, 1502, becomes the new next number and is
  // not returned. A leading dot is removed from each line, so "..dotted" becomes ".dotted" and
  // "..." becomes "..".
  EXPECT_EQ(link->FetchLog(&next), (std::vector<std::string>{"first", ".dotted", ".."}));
  EXPECT_EQ(next, 1502);
  // The second request is "LOG 1502". A reply holding only the number gives no lines and leaves
  // next at 1502.
  EXPECT_TRUE(link->FetchLog(&next).empty());
  EXPECT_EQ(next, 1502);
  std::vector<std::string> out{"kept"};
  link->Command("who", out);
  // An empty command reply leaves the output as it was.
  EXPECT_EQ(out, std::vector<std::string>{"kept"});
  // A log block whose first line is no number leaves the number alone.
  link->Request("CMD bad", &lines, link->LineWaitMs);
  EXPECT_EQ(lines, (std::vector<std::string>{"not a number", "line"}));
  // After a run of complete replies the link is still up.
  EXPECT_TRUE(link->Alive());
  EXPECT_FALSE(link->Stopping());
}

TEST_F(RemoteLinkTest, AReplyThatDoesNotFinishEndsTheLink) {
  TFakeAdminPort server([](TLineSock& sock) {
    std::string line;
    sock.ReadLine(5000, &line);
    sock.WriteLine("OK");
    sock.ReadLine(5000, &line);
    // Sends one line of the reply but holds back the closing "." for up to 3 seconds.
    sock.WriteLine("half a reply");
    // The rest would come late, and pass for the answer to the next request.
    sock.ReadLine(3000, &line);
    sock.WriteLine(".");
  });
  WriteKey(std::to_string(server.Port()) + " 0123456789ABCDEF\n");
  std::unique_ptr<TRemoteLink> link = Link();
  ASSERT_NE(link, nullptr);
  // A short command wait makes Command give up long before the "." comes.
  link->CommandWaitMs = 200;
  std::vector<std::string> out;
  link->Command("who", out);
  EXPECT_EQ(out, std::vector<std::string>{"The server did not answer."});
  // Once a reply is cut short the link is marked as not alive, and later requests such as Status
  // fail without filling anything.
  EXPECT_FALSE(link->Alive());
  std::vector<std::string> status;
  EXPECT_FALSE(link->Status(&status));
  EXPECT_TRUE(status.empty());
  // Closing the link ends the 3-second ReadLine early, so the destructor's join does not wait the
  // full time.
  link.reset();  // hangs up, which ends the stand-in
}

TEST_F(RemoteLinkTest, AClosedConnectionIsNotAlive) {
  TFakeAdminPort server([](TLineSock& sock) {
    std::string line;
    sock.ReadLine(5000, &line);
    sock.WriteLine("OK");
  });
  WriteKey(std::to_string(server.Port()) + " 0123456789ABCDEF\n");
  std::unique_ptr<TRemoteLink> link = Link();
  ASSERT_NE(link, nullptr);
  std::vector<std::string> status;
  // The conversation returns right after "OK", so the STATUS request gets no block and the link is
  // no longer alive.
  EXPECT_FALSE(link->Status(&status));
  EXPECT_FALSE(link->Alive());
}

}  // namespace

namespace {

// A command such as a game reset may think for longer than a status or log
// request may: its answer still arrives.
TEST_F(RemoteLinkTest, ASlowCommandIsWaitedForLongerThanOtherRequests) {
  TFakeAdminPort server([](TLineSock& sock) {
    std::string line;
    sock.ReadLine(5000, &line);
    sock.WriteLine("OK");
    sock.ReadLine(5000, &line);
    // The 600 ms delay is longer than LineWaitMs (200) but shorter than CommandWaitMs (5000). The
    // answer still arrives, so Command waits with the command time, not the line time.
    plat::SleepMs(600);
    sock.WriteLine("Disconnecting 1 player(s) in game A...");
    sock.WriteLine(".");
    sock.ReadLine(3000, &line);
  });
  WriteKey(std::to_string(server.Port()) + " 0123456789ABCDEF\n");
  std::unique_ptr<TRemoteLink> link = Link();
  ASSERT_NE(link, nullptr);
  link->LineWaitMs = 200;
  link->CommandWaitMs = 5000;
  std::vector<std::string> out;
  link->Command("reset A", out);
  EXPECT_EQ(out, std::vector<std::string>{"Disconnecting 1 player(s) in game A..."});
  EXPECT_TRUE(link->Alive());
  // The link is closed first so the conversation's last ReadLine returns before the server's
  // destructor joins.
  link.reset();
}

}  // namespace
