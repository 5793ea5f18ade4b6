#include "server/srvutil/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "common/text.h"
#include "fixture.h"

namespace {

using TLogTest = TServerDirTest;

// "yyyy-mm-dd hh:nn:ss" and two spaces in front of the message.
void ExpectStamped(const std::string& line, const std::string& message) {
  ASSERT_EQ(line.size(), 21 + message.size()) << line;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18}) {
    EXPECT_TRUE(line[i] >= '0' && line[i] <= '9') << line;
  }
  EXPECT_EQ(line[4], '-');
  EXPECT_EQ(line[7], '-');
  EXPECT_EQ(line[10], ' ');
  EXPECT_EQ(line[13], ':');
  EXPECT_EQ(line[16], ':');
  EXPECT_EQ(line.substr(19), "  " + message);
}

TEST_F(TLogTest, RingKeepsTheLastThousandLines) {
  for (int i = 0; i < 1005; i++) Logf("line %d", i);
  int64_t next = -1;
  std::vector<std::string> lines = LogSince(0, &next);
  EXPECT_EQ(next, 1005);
  ASSERT_EQ(lines.size(), 1000u);
  ExpectStamped(lines.front(), "line 5");
  ExpectStamped(lines.back(), "line 1004");

  lines = LogSince(1000, &next);
  ASSERT_EQ(lines.size(), 5u);
  ExpectStamped(lines[0], "line 1000");
  EXPECT_EQ(next, 1005);

  EXPECT_TRUE(LogSince(1005, &next).empty());
  EXPECT_EQ(next, 1005);
  // A number kept across a restart of the process, beyond the count.
  EXPECT_TRUE(LogSince(5000, &next).empty());
  EXPECT_EQ(next, 1005);
  EXPECT_EQ(LogSince(-3, &next).size(), 1000u);
}

TEST_F(TLogTest, PollingSeesEveryLineOnce) {
  int64_t next = 0;
  std::vector<std::string> seen;
  for (int i = 0; i < 30; i++) {
    Logf("poll %d", i);
    if (i % 7 == 0) {
      for (const std::string& l : LogSince(next, &next)) seen.push_back(l.substr(21));
    }
  }
  for (const std::string& l : LogSince(next, &next)) seen.push_back(l.substr(21));
  ASSERT_EQ(seen.size(), 30u);
  for (int i = 0; i < 30; i++) EXPECT_EQ(seen[static_cast<size_t>(i)], Format("poll %d", i));
}

TEST_F(TLogTest, FileGetsEachLineAndIsRecreatedAfterDeletion) {
  const std::string path = ServerDir + "kelvsrv.log";
  SetLogFile(path);
  Log("one");
  Log("two");
  std::string text = ReadFile("kelvsrv.log");
  std::vector<std::string> lines = SplitLines(text);
  ASSERT_EQ(lines.size(), 2u);
  ExpectStamped(lines[0], "one");
  ExpectStamped(lines[1], "two");
  EXPECT_EQ(text.substr(text.size() - 5), "two\r\n");

  ASSERT_TRUE(plat::RemoveFile(path));
  Log("three");
  lines = SplitLines(ReadFile("kelvsrv.log"));
  ASSERT_EQ(lines.size(), 1u);
  ExpectStamped(lines[0], "three");
}

TEST_F(TLogTest, UnwritableOrBlankFileStillFillsTheRing) {
  // A folder cannot be opened as a file; a missing folder cannot hold one.
  SetLogFile(ServerDir);
  Log("to a folder");
  SetLogFile(ServerDir + "nowhere" + plat::kPathSep + "kelvsrv.log");
  Log("to a missing folder");
  SetLogFile("");
  Log("to no file");
  int64_t next = 0;
  std::vector<std::string> lines = LogSince(0, &next);
  ASSERT_EQ(lines.size(), 3u);
  ExpectStamped(lines[2], "to no file");
  EXPECT_FALSE(plat::DirExists(ServerDir + "nowhere"));
  EXPECT_TRUE(plat::ListFiles(dir_).empty());
}

TEST_F(TLogTest, EchoWritesLineAndCrLfToStandardOutputWhileOn) {
  SetConsoleEcho(true);
  testing::internal::CaptureStdout();
  Log("echoed");
  SetConsoleEcho(false);
  Log("not echoed");
  std::string out = testing::internal::GetCapturedStdout();
  // GoogleTest reads its capture back in text mode on Windows (the system
  // whose separator is a backslash), which turns CR LF into LF; elsewhere the
  // CR must be there.
  const std::string end = plat::kPathSep == '\\' ? "\n" : "\r\n";
  ASSERT_EQ(out.size(), 21u + 6 + end.size()) << out;
  ExpectStamped(out.substr(0, out.size() - end.size()), "echoed");
  EXPECT_EQ(out.substr(out.size() - end.size()), end);
}

TEST_F(TLogTest, ControlCharactersCannotForgeLines) {
  const std::string path = ServerDir + "kelvsrv.log";
  SetLogFile(path);
  Log("bob\r\n2025-01-01 00:00:00  forged\x1b[2J");
  std::vector<std::string> lines = SplitLines(ReadFile("kelvsrv.log"));
  ASSERT_EQ(lines.size(), 1u);
  ExpectStamped(lines[0], "bob??2025-01-01 00:00:00  forged?[2J");
  int64_t next = 0;
  ExpectStamped(LogSince(0, &next).at(0), "bob??2025-01-01 00:00:00  forged?[2J");
}

TEST_F(TLogTest, LoadSettingsPointsTheLogAtLogFile) {
  WriteFile("kelvsrv.ini", "[Server]\r\nLogFile=server.log\r\n");
  ASSERT_TRUE(LoadSettings().ok());
  Log("after load");
  ExpectStamped(SplitLines(ReadFile("server.log")).at(0), "after load");

  WriteFile("kelvsrv.ini", "[Server]\r\nLogFile=\r\n");
  ASSERT_TRUE(LoadSettings().ok());
  ASSERT_TRUE(plat::RemoveFile(ServerDir + "server.log"));
  Log("no file now");
  EXPECT_FALSE(plat::FileExists(ServerDir + "server.log"));
  EXPECT_EQ(plat::ListFiles(dir_), std::vector<std::string>{"kelvsrv.ini"});
}

}  // namespace

namespace {

// Past the size limit the file moves to .1, the older ones up a number, and
// only `keep` old files stay.
TEST_F(TLogTest, RotationBySizeKeepsTheNewestFiles) {
  const std::string path = ServerDir + "kelvsrv.log";
  SetLogFile(path);
  SetLogRotation(200, 2);
  for (int i = 0; i < 40; i++) Logf("line %02d of the rotation test", i);  // ~50 bytes each
  FlushLog();
  SetLogRotation(0, 5);
  long long size = 0;
  ASSERT_TRUE(plat::FileSize(path, &size));
  EXPECT_LE(size, 200 + 60);
  EXPECT_TRUE(plat::FileExists(path + ".1"));
  EXPECT_TRUE(plat::FileExists(path + ".2"));
  EXPECT_FALSE(plat::FileExists(path + ".3"));
  // The newest lines are in the file, the ones before them in .1, in order.
  const std::vector<std::string> now = SplitLines(ReadFile("kelvsrv.log"));
  const std::vector<std::string> before = SplitLines(ReadFile("kelvsrv.log.1"));
  ASSERT_FALSE(now.empty());
  ASSERT_FALSE(before.empty());
  EXPECT_NE(now.back().find("line 39 "), std::string::npos) << now.back();
  const int lastBefore = std::stoi(before.back().substr(26, 2));
  const int firstNow = std::stoi(now.front().substr(26, 2));
  EXPECT_EQ(lastBefore + 1, firstNow);
}

// Threads that log at once: every line reaches the file once, in the order
// of the ring.
TEST_F(TLogTest, ConcurrentLinesAllReachTheFileInRingOrder) {
  const std::string path = ServerDir + "kelvsrv.log";
  SetLogFile(path);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; i++) Logf("thread %d line %d", t, i);
    });
  for (std::thread& th : threads) th.join();
  FlushLog();
  int64_t next = 0;
  const std::vector<std::string> ring = LogSince(0, &next);
  const std::vector<std::string> file = SplitLines(ReadFile("kelvsrv.log"));
  ASSERT_EQ(file.size(), 800u);
  EXPECT_TRUE(file == ring) << "the file and the ring disagree";
}

}  // namespace

// The folds and the budget read this clock, so minutes pass at once.
uint64_t gFakeNow = 1000000;
uint64_t FakeNow() { return gFakeNow; }

class TLogFoldTest : public TServerDirTest {
 protected:
  void SetUp() override {
    TServerDirTest::SetUp();
    SetLogClockForTests(&FakeNow);
    ResetLogForTests();
  }
  void TearDown() override {
    SetLogClockForTests(nullptr);
    PublishCfg(TServerCfg());
    TServerDirTest::TearDown();
  }
  // The messages of the lines from `since` on, without their time stamps.
  std::vector<std::string> Messages(int64_t since = 0) {
    int64_t next = 0;
    std::vector<std::string> out;
    for (const std::string& l : LogSince(since, &next)) out.push_back(l.substr(21));
    return out;
  }
  void PassMinute() { gFakeNow += static_cast<uint64_t>(MinuteMs()) + 1; }
};

TEST_F(TLogFoldTest, RepeatsFromOneAddressAreFoldedPerKindAndCounted) {
  for (int i = 0; i < 10; ++i)
    LogFromf("10.0.0.9", "web: %s refused: origin %s", "10.0.0.9", Format("o%d", i).c_str());
  LogFromf("10.0.0.9", "[%d] %s disconnected at log-in", 1, "10.0.0.9");  // another kind
  LogFromf("10.0.0.8", "web: %s refused: origin %s", "10.0.0.8", "x");    // another address
  EXPECT_EQ(Messages(),
            (std::vector<std::string>{
                "web: 10.0.0.9 refused: origin o0", "web: 10.0.0.9 refused: origin o1",
                "web: 10.0.0.9 refused: origin o2", "[1] 10.0.0.9 disconnected at log-in",
                "web: 10.0.0.8 refused: origin x"}));

  // Once the minute is over the count is told, and the next minute starts afresh.
  PassMinute();
  LogFromf("10.0.0.9", "web: %s refused: origin %s", "10.0.0.9", "late");
  std::vector<std::string> after = Messages(5);
  EXPECT_EQ(after, (std::vector<std::string>{"7 more like this from 10.0.0.9",
                                             "web: 10.0.0.9 refused: origin late"}));
  // A quiet address's count is told too, by the sweep other lines run.
  for (int i = 0; i < 5; ++i) LogFromf("10.0.0.7", "kind %d", i);
  PassMinute();
  Log("something else");
  LogFromf("10.0.0.1", "x%d", 1);
  std::vector<std::string> later = Messages(10);
  EXPECT_NE(std::find(later.begin(), later.end(), "2 more like this from 10.0.0.7"), later.end())
      << ::testing::PrintToString(later);
}

TEST_F(TLogFoldTest, FlushTellsWhatIsFoldedSoFar) {
  for (int i = 0; i < 6; ++i)
    LogFromf("192.0.2.1", "[%d] %s connection from %s", i, "telnet", "192.0.2.1");
  FlushLog();
  std::vector<std::string> m = Messages();
  ASSERT_EQ(m.size(), 4u) << ::testing::PrintToString(m);
  EXPECT_EQ(m[3], "3 more like this from 192.0.2.1");
}

TEST_F(TLogFoldTest, CallerLinesAreCutAndCleaned) {
  LogFromf("10.1.1.1", "rlogin client \"%s\"", (std::string(500, 'A') + "\x9b").c_str());
  LogFromf("10.1.1.1", "name \"%s\"",
           "Bob\xc2\x9b"
           "2J\xe2\x80\xae"
           "evil");
  std::vector<std::string> m = Messages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].size(), kCallerLineLength);
  EXPECT_EQ(m[0].substr(0, 16), "rlogin client \"A");
  EXPECT_EQ(m[0].substr(m[0].size() - 3), "...");
  EXPECT_EQ(m[1], "name \"Bob?2J?evil\"");
  // Lines that are not a caller's keep their length (up to the general cap).
  Log(std::string(1000, 'b'));
  EXPECT_EQ(Messages(2).at(0).size(), 1000u);
}

TEST_F(TLogFoldTest, LoopbackIsFoldedOnlyWhenTheGuardCoversIt) {
  for (int i = 0; i < 5; ++i) LogFromf("127.0.0.2", "try %s", "again");
  EXPECT_EQ(Messages().size(), 5u);
  TServerCfg cfg;
  cfg.GuardLoopback = true;
  PublishCfg(cfg);
  for (int i = 0; i < 5; ++i) LogFromf("127.0.0.3", "try %s", "again");
  EXPECT_EQ(Messages().size(), 5u + kFoldLines);
}

TEST_F(TLogFoldTest, TheWholeLogKeepsToItsBudgetAndSaysWhatItDropped) {
  const std::string path = ServerDir + "kelvsrv.log";
  SetLogFile(path);
  // Many addresses, so folding does not help: the budget must.
  const std::string filler(80, 'x');
  for (int i = 0; i < 5000; ++i)
    LogFromf(Format("10.2.%d.%d", i / 250, i % 250), "%s", filler.c_str());
  FlushLog();
  long long size = 0;
  ASSERT_TRUE(plat::FileSize(path, &size));
  EXPECT_LE(size, static_cast<long long>(kLogBudgetBytes));
  EXPECT_GT(size, static_cast<long long>(kLogBudgetBytes) - 200);
  const size_t kept = Messages().size();
  EXPECT_LT(kept, 5000u);

  PassMinute();
  Log("next minute");
  std::vector<std::string> m = Messages(static_cast<int64_t>(kept));
  ASSERT_EQ(m.size(), 2u) << ::testing::PrintToString(m);
  EXPECT_EQ(m[0],
            Format("(%zu log lines dropped: more than 64 KB of log in a minute)", 5000 - kept));
  EXPECT_EQ(m[1], "next minute");
}

// A log file that takes nothing for a while (a full disk, here a folder in
// its place) gets the lines it missed, in order, once it takes lines again:
// the line saying a save failed for want of room is not lost to it.
TEST_F(TLogTest, LinesTheFileDidNotTakeAreWrittenWhenItTakesLinesAgain) {
  const std::string path = ServerDir + "kelvsrv.log";
  ASSERT_TRUE(plat::CreateDirs(path));
  SetLogFile(path);
  Log("unable to save users.dat: no space left on device");
  Log("still no room");
  ASSERT_TRUE(plat::RemoveTree(path));
  Log("room again");
  std::vector<std::string> lines = SplitLines(ReadFile("kelvsrv.log"));
  ASSERT_EQ(lines.size(), 3u);
  ExpectStamped(lines[0], "unable to save users.dat: no space left on device");
  ExpectStamped(lines[1], "still no room");
  ExpectStamped(lines[2], "room again");
}
