#include "server/srvcore/lifecycle.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <memory>
#include <string>
#include <thread>

#include "common/text.h"
#include "platform/runfile.h"
#include "server/srvcore/adminport.h"
#include "server/srvnet/linesock.h"
#include "unit/srvcore/srvcore_fixture.h"

namespace {

class LifecycleTest : public TServerDirTest {
 protected:
  void SetUp() override {
    TServerDirTest::SetUp();
    saved_ = LifecycleTimes();
    LifecycleTimes().StopRequestWaitMs = 50;
    LifecycleTimes().StopWatchMs = 100;
  }
  void TearDown() override {
    LifecycleTimes() = saved_;
    TServerDirTest::TearDown();
  }

  void StartRestartAndStopFileSequence();
  void WriteSettings(const std::string& serverLines) {
    std::string text = "[Server]\r\n" + serverLines + "LogFile=\r\n" +
                       "[Game A]\r\nName=Test Game\r\nDir=games\\A\r\n";
    ASSERT_TRUE(plat::WriteWholeFile(ServerDir + "kelvsrv.ini", text));
  }
  std::string ReadKey() {
    std::string content;
    plat::ReadWholeFile(KeyFilePath(), &content);
    return content;
  }
  static bool PortTaken(int port) {
    TSocketHandle s = ListenOn("", port);
    if (!IsValidSocket(s)) return true;
    CloseSocket(s);
    return false;
  }

  TLifecycleTimes saved_;
};

TEST_F(LifecycleTest, IsRunningFollowsTheHeldRunFile) {
  EXPECT_FALSE(IsServerRunning(ServerDir));
  EXPECT_FALSE(plat::FileExists(RunFilePath()));

  // Left by a process that died: nobody holds it, so it is deleted.
  ASSERT_TRUE(plat::WriteWholeFile(RunFilePath(), ""));
  EXPECT_FALSE(IsServerRunning(ServerDir));
  EXPECT_FALSE(plat::FileExists(RunFilePath()));

  plat::TRunFile server;
  ASSERT_TRUE(server.Acquire(RunFilePath()));
  EXPECT_TRUE(IsServerRunning(ServerDir));
  EXPECT_TRUE(IsServerRunning(ServerDir));
  EXPECT_TRUE(plat::FileExists(RunFilePath()));
  server.Release();
  EXPECT_FALSE(IsServerRunning(ServerDir));
}

TEST_F(LifecycleTest, StopRequestWithoutServer) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(StopRequest(false), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "KELV Server is not running.\n");
  EXPECT_FALSE(plat::FileExists(StopFilePath()));
}

TEST_F(LifecycleTest, StopRequestForAMissingFolderSaysSoAtOnce) {
  // Many waits of a minute each: an answer that came only after them would
  // hang this test far beyond its time-out.
  LifecycleTimes().StopRequestWaits = 100000;
  LifecycleTimes().StopRequestWaitMs = 60000;
  const std::string kept = ServerDir;
  ServerDir = kept + "no-such-folder" + plat::kPathSep;
  testing::internal::CaptureStdout();
  const int code = StopRequest(false);
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 1);
  EXPECT_EQ(said, "The folder " + ServerDir + " does not exist.\n");
  EXPECT_FALSE(plat::DirExists(ServerDir));
  ServerDir = kept;
}

TEST_F(LifecycleTest, StopRequestGivesUpWhenTheServerStays) {
  LifecycleTimes().StopRequestWaits = 3;
  plat::TRunFile server;
  ASSERT_TRUE(server.Acquire(RunFilePath()));
  testing::internal::CaptureStdout();
  EXPECT_EQ(StopRequest(false), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Stopping KELV Server...\nKELV Server did not stop.\n");
  // Left for the server, which still acts on it when it sees it.
  EXPECT_TRUE(plat::FileExists(StopFilePath()));
}

TEST_F(LifecycleTest, StopRequestWaitsForTheServerToGo) {
  LifecycleTimes().StopRequestWaits = 200;
  auto server = std::make_unique<plat::TRunFile>();
  ASSERT_TRUE(server->Acquire(RunFilePath()));
  // A server that takes a while to notice and that leaves the stop file.
  std::thread fake([&] {
    WaitUntil([] { return plat::FileExists(StopFilePath()); }, 5000);
    plat::SleepMs(300);
    server->Release();
  });
  testing::internal::CaptureStdout();
  int rc = StopRequest(false);
  std::string out = testing::internal::GetCapturedStdout();
  fake.join();
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out, "Stopping KELV Server...\nStopped.\n");
  EXPECT_FALSE(plat::FileExists(StopFilePath()));

  // The quiet variant says nothing, whatever happens.
  ASSERT_TRUE(server->Acquire(RunFilePath()));
  LifecycleTimes().StopRequestWaits = 1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(StopRequest(true), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  server->Release();
  testing::internal::CaptureStdout();
  EXPECT_EQ(StopRequest(true), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(LifecycleTest, StartFailsAndReleasesTheRunFile) {
  // Nothing to listen on.
  WriteSettings("TelnetEnabled=0\r\nRLoginEnabled=0\r\nAdminPort=0\r\n");
  EXPECT_FALSE(StartServer());
  EXPECT_TRUE(LogHas("nothing to listen on - stopping"));
  EXPECT_FALSE(plat::FileExists(RunFilePath()));
  EXPECT_FALSE(IsServerRunning(ServerDir));

  // users.dat that cannot be read (a folder of that name).
  ResetLogForTests();
  WriteSettings(Format("TelnetPort=%d\r\nRLoginEnabled=0\r\nAdminPort=0\r\n", FreePort()));
  ASSERT_TRUE(plat::CreateDirs(ServerDir + "users.dat"));
  EXPECT_FALSE(StartServer());
  EXPECT_TRUE(LogHas("unable to read users.dat: "));
  EXPECT_FALSE(IsServerRunning(ServerDir));
  plat::RemoveTree(ServerDir + "users.dat");

  // Another server holds the folder.
  ResetLogForTests();
  plat::TRunFile other;
  ASSERT_TRUE(other.Acquire(RunFilePath()));
  EXPECT_FALSE(StartServer());
  EXPECT_TRUE(LogHas("KELV Server is already running in " + ServerDir));
  EXPECT_FALSE(LogHas("starting in"));
  other.Release();
}

// Start, restart and the stop file, in one process-wide sequence: the stop
// event is set once for good, and the server stays "shutting down" after its
// final stop, so the sequence runs in a child process of its own and leaves
// nothing behind for the tests that follow.
TEST_F(LifecycleTest, StartRestartAndStopFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        StartRestartAndStopFileSequence();
        const bool failed = ::testing::Test::HasFailure();
        plat::RemoveTree(dir_);
        std::exit(failed ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

void LifecycleTest::StartRestartAndStopFileSequence() {
  const int telnet = FreePort();
  const int rlogin = FreePort();
  const int admin = FreePort();
  WriteSettings(
      Format("TelnetPort=%d\r\nRLoginPort=%d\r\nAdminPort=%d\r\nGameExe=kelv-missing.exe\r\n",
             telnet, rlogin, admin));
  // A request left from an earlier run must not stop the new server.
  ASSERT_TRUE(plat::WriteWholeFile(StopFilePath(), ""));

  ASSERT_TRUE(StartServer());
  EXPECT_FALSE(plat::FileExists(StopFilePath()));
  EXPECT_TRUE(IsServerRunning(ServerDir));
  EXPECT_EQ(TelnetPortInUse(), telnet);
  EXPECT_EQ(RLoginPortInUse(), rlogin);
  EXPECT_TRUE(PortTaken(telnet));
  EXPECT_TRUE(PortTaken(rlogin));
  EXPECT_TRUE(plat::DirExists(ServerDir + "games" + plat::kPathSep + "A"));
  EXPECT_TRUE(LogHas("KELV Server 1.4.2 starting in " + ServerDir));
  EXPECT_TRUE(LogHas(Format("listening for telnet on port %d", telnet)));
  EXPECT_TRUE(LogHas(Format("listening for rlogin on port %d", rlogin)));
  EXPECT_TRUE(LogHas("game A: Test Game (" + ServerDir + "games" + plat::kPathSep + "A" +
                     plat::kPathSep + ")"));
  EXPECT_TRUE(LogHas("warning: " + ServerDir + "kelv-missing.exe not found"));
  EXPECT_TRUE(LogHas("note: RLoginAllow is blank"));
  const std::string firstKey = ReadKey();
  EXPECT_FALSE(firstKey.empty());
  plat::SleepMs(400);
  EXPECT_FALSE(StopEvent().IsSet());

  // Two requests in a row: one restart.
  RequestRestart();
  RequestRestart();
  ASSERT_TRUE(WaitUntil([] { return !Restarting(); }, 10000));
  RequestRestart();  // a third, after the first has ended, runs again
  ASSERT_TRUE(WaitUntil([] { return !Restarting(); }, 10000));
  EXPECT_EQ(LogCount("restarting"), 2);
  EXPECT_EQ(LogCount("starting in"), 3);
  EXPECT_FALSE(ShuttingDown());
  EXPECT_TRUE(IsServerRunning(ServerDir));
  EXPECT_EQ(TelnetPortInUse(), telnet);
  EXPECT_TRUE(PortTaken(telnet));
  const std::string secondKey = ReadKey();
  EXPECT_FALSE(secondKey.empty());
  EXPECT_NE(secondKey, firstKey);

  // The stop file signals stop; the stop sequence then frees everything.
  ASSERT_TRUE(plat::WriteWholeFile(StopFilePath(), ""));
  ASSERT_TRUE(StopEvent().Wait(3000));
  EXPECT_TRUE(LogHas("kelvsrv.stop found"));
  EXPECT_FALSE(plat::FileExists(StopFilePath()));
  StopServer();
  EXPECT_TRUE(ShuttingDown());
  EXPECT_FALSE(plat::FileExists(RunFilePath()));
  EXPECT_FALSE(plat::FileExists(KeyFilePath()));
  EXPECT_FALSE(IsServerRunning(ServerDir));
  EXPECT_FALSE(PortTaken(telnet));
  EXPECT_FALSE(PortTaken(rlogin));
  EXPECT_FALSE(PortTaken(admin));
  EXPECT_EQ(TelnetPortInUse(), 0);

  // After the stop a restart request does nothing, and a second stop too.
  int stopped = LogCount("stopped");
  RequestRestart();
  EXPECT_FALSE(Restarting());
  StopServer();
  EXPECT_EQ(LogCount("stopped"), stopped);
}

}  // namespace
