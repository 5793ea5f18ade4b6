#include "server/srvutil/log.h"

#include <gtest/gtest.h>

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
  ASSERT_TRUE(LoadSettings());
  Log("after load");
  ExpectStamped(SplitLines(ReadFile("server.log")).at(0), "after load");

  WriteFile("kelvsrv.ini", "[Server]\r\nLogFile=\r\n");
  ASSERT_TRUE(LoadSettings());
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
