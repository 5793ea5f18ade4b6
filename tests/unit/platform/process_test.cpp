/*
 * Tests TChildProcess and the helpers around it by starting helper modes such as cat, exit, sleep
 * and lock through run_helper's functions. The checks cover pipes, exit codes, the working folder,
 * verbatim arguments, handle inheritance, group termination and the environment. ReadAll drains a
 * child's output until ReadOutput reports the end with 0 or time runs out. A TRunFile lock that a
 * child holds shows that child is still alive, and LockFreedWithin polls Acquire until the holder
 * has gone. TempDirTest gives each test a fresh temporary folder and removes it afterwards.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/net.h"
#include "platform/runfile.h"
#include "run_helper.h"

namespace {

// Reads until the program's output ends or the time is up.
std::string ReadAll(plat::TChildProcess& child, int limitMs = 5000) {
  std::string out;
  const uint64_t end = plat::TickCount64() + static_cast<uint64_t>(limitMs);
  char buf[1024];
  while (plat::TickCount64() < end) {
    // ReadOutput returns bytes read, 0 at end of output and a negative value on its 100 ms
    // time-out; a time-out just goes round again until the deadline.
    int n = child.ReadOutput(buf, sizeof(buf), 100);
    if (n == 0) break;
    if (n > 0) out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// A run-file lock someone else holds stands for a process being alive: it
// is freed only when its holder ends.
bool LockFreedWithin(const std::string& path, int ms) {
  const uint64_t end = plat::TickCount64() + static_cast<uint64_t>(ms);
  plat::TRunFile probe;
  // Acquire succeeds only once no one else holds the lock; it retries every 20 ms until the
  // deadline.
  while (!probe.Acquire(path)) {
    if (plat::TickCount64() >= end) return false;
    plat::SleepMs(20);
  }
  return true;
}

// Splits on space, newline and tab and drops empty words, so ls output in columns or one per line
// gives the same list.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string w;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\t') {
      if (!w.empty()) words.push_back(w);
      w.clear();
    } else {
      w.push_back(c);
    }
  }
  if (!w.empty()) words.push_back(w);
  return words;
}

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty path means no folder was made; a fatal assertion in SetUp keeps the test body from
    // running.
    dir_ = plat::MakeTempDir("kelvproc");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { plat::RemoveTree(dir_); }
  std::string In(const std::string& name) const { return dir_ + plat::kPathSep + name; }
  std::string dir_;
};

TEST(ChildProcess, EchoesInputThroughPipes) {
  plat::TChildProcess child;
  std::string error;
  ASSERT_TRUE(StartHelper(&child, {"cat"}, &error)) << error;
  EXPECT_GT(child.Pid(), 0);
  EXPECT_TRUE(child.Running());
  ASSERT_TRUE(child.WriteInput("ping\n", 5));
  char buf[16];
  ASSERT_EQ(child.ReadOutput(buf, sizeof(buf), 3000), 5);
  EXPECT_EQ(std::string(buf, 5), "ping\n");
  // A zero time-out with nothing buffered gives -1, the time-out result, not 0, which would mean
  // end of output.
  EXPECT_EQ(child.ReadOutput(buf, sizeof(buf), 0), -1);  // nothing waiting
  child.CloseInput();
  // Once input is closed, writes fail; cat then sees end of input, ends its output and exits with
  // 0.
  EXPECT_FALSE(child.WriteInput("x", 1));
  EXPECT_EQ(ReadAll(child), "");
  int code = -1;
  ASSERT_TRUE(child.Wait(3000, &code));
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(child.Running());
}

TEST(ChildProcess, CarriesMoreThanPipeBuffersHold) {
  plat::TChildProcess child;
  std::string error;
  ASSERT_TRUE(StartHelper(&child, {"cat"}, &error)) << error;
  std::string sent;
  // About a megabyte, far more than a pipe buffer. Writing from another thread lets this thread
  // read at the same time, so neither pipe fills and stalls cat.
  for (int i = 0; sent.size() < 1000000; ++i) sent += std::to_string(i) + ",";
  bool wrote = false;
  std::thread writer([&] {
    wrote = child.WriteInput(sent.data(), sent.size());
    child.CloseInput();
  });
  std::string got = ReadAll(child, 10000);
  writer.join();
  EXPECT_TRUE(wrote);
  EXPECT_EQ(got.size(), sent.size());
  EXPECT_TRUE(got == sent);
}

TEST(ChildProcess, OutputWaitingCountsPendingBytes) {
  plat::TChildProcess child;
  std::string error;
  ASSERT_TRUE(StartHelper(&child, {"print-sleep", "0123456789", "5000"}, &error)) << error;
  const uint64_t end = plat::TickCount64() + 3000;
  while (child.OutputWaiting() < 10 && plat::TickCount64() < end) plat::SleepMs(5);
  EXPECT_EQ(child.OutputWaiting(), 10u);
  char buf[4];
  ASSERT_EQ(child.ReadOutput(buf, sizeof(buf), 0), 4);
  // Reading 4 of the 10 leaves 6 waiting.
  EXPECT_EQ(child.OutputWaiting(), 6u);
  // Ends the helper, which would otherwise keep sleeping for 5000 ms.
  child.Terminate(2);
}

TEST(ChildProcess, ShortReadTimeOutsLoseNoBytes) {
  // Output trickles in while reads keep timing out: a read given up at its
  // time-out must not swallow what arrived meanwhile.
  plat::TChildProcess child;
  std::string error;
  ASSERT_TRUE(StartHelper(&child, {"drip", "60", "2"}, &error)) << error;
  std::string got, expected;
  for (int i = 0; i < 60; ++i) expected += std::to_string(i) + ",";
  const uint64_t end = plat::TickCount64() + 10000;
  char buf[7];
  int timeouts = 0;
  // Time-outs cycle through 0, 1 and 2 ms while the helper writes slowly, and the 7-byte buffer
  // forces many short reads. The joined text must still be exactly "0,1,...,59," with no byte lost
  // or doubled.
  for (int timeout = 0; plat::TickCount64() < end; timeout = (timeout + 1) % 3) {
    int n = child.ReadOutput(buf, sizeof(buf), timeout);
    if (n == 0) break;
    if (n > 0) got.append(buf, static_cast<size_t>(n));
    if (n < 0) ++timeouts;
  }
  EXPECT_EQ(got, expected);
  // At least one read has to time out, or the case this test targets was never hit.
  EXPECT_GT(timeouts, 0);
}

TEST(ChildProcess, ReportsExitCodes) {
  // 255 is the largest code a POSIX exit status can carry.
  for (int code : {0, 7, 255}) {
    TRunResult r = RunHelper({"exit", std::to_string(code)});
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.exitCode, code);
  }
}

TEST(ChildProcess, DeathBySignalGives128PlusSignal) {
  if (!OnPosix()) GTEST_SKIP() << "signals are POSIX";
  struct {
    const char* script;
    int code;
  } cases[] = {
      {"kill -9 $$", 128 + 9},
      {"kill -15 $$", 128 + 15},
  };
  for (const auto& c : cases) {
    TRunResult r = RunShell(c.script);
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.exitCode, c.code) << c.script;
  }
}

TEST(ChildProcess, JoinsErrorOutputAndPassesArgumentsVerbatim) {
  // Blanks, quotes, backslashes before quotes and at the end, wildcards and
  // variable syntax must all arrive as given.
  const std::vector<std::string> args = {"",         "two words", "\"quoted\"", "back\\",
                                         "back\\\\", "a\\\"b",    "a\\b c\\",   "*",
                                         "%PATH%",   "$HOME",     "tab\there",  "err"};
  std::vector<std::string> helperArgs{"args"};
  helperArgs.insert(helperArgs.end(), args.begin(), args.end());
  TRunResult r = RunHelper(helperArgs);
  ASSERT_TRUE(r.started) << r.error;
  std::string expected;
  // Each argument but the last is expected back followed by "|", so even the empty first argument
  // shows as a lone "|".
  for (size_t i = 0; i + 1 < args.size(); ++i) expected += args[i] + "|";
  expected += "err";  // written to standard error, after the rest
  EXPECT_EQ(r.output, expected);
}

TEST_F(TempDirTest, RunsInGivenFolder) {
  TRunResult r = RunHelper({"pwd"}, dir_);
  ASSERT_TRUE(r.started) << r.error;
  // The child reports its own working folder, which must be the temp folder.
  EXPECT_EQ(r.output, dir_);
  // The parent's own folder is untouched.
  EXPECT_NE(plat::FullPath("."), dir_);
}

TEST_F(TempDirTest, RelativeProgramPathIsOursNotTheNewFolders) {
  std::string cwd = plat::FullPath(".");
  if (cwd.back() != plat::kPathSep) cwd += plat::kPathSep;
  // Runs only when the test program lives under the current folder, so a relative path to it can
  // be built.
  if (SelfPath().compare(0, cwd.size(), cwd) != 0)
    GTEST_SKIP() << "run from the folder that holds the test program";
  const std::string relative =
      std::string(".") + plat::kPathSep + SelfPath().substr(cwd.size());
  plat::TChildProcess child;
  std::string error;
  // The relative path must be resolved against our folder; taken from dir_ it would name nothing.
  ASSERT_TRUE(child.Start(relative, HelperArgs({"pwd"}), dir_, &error)) << error;
  int code = -1;
  EXPECT_TRUE(child.Wait(5000, &code));
  EXPECT_EQ(code, 0);
}

TEST_F(TempDirTest, StartFailuresComeBackAsText) {
  plat::TChildProcess child;
  std::string error;
  EXPECT_FALSE(child.Start("kelv-no-such-program", {}, "", &error));
  // SysErrorText(2) gives the system's text for error code 2, which must match what Start reports.
  EXPECT_EQ(error, plat::SysErrorText(2));  // ENOENT / ERROR_FILE_NOT_FOUND text
  EXPECT_FALSE(child.Running());
  // An object that never started reads as ended output (0) rather than timing out.
  EXPECT_EQ(child.ReadOutput(&error[0], 1, 0), 0);

  const std::string missing = In("no-such-folder");
  error.clear();
  EXPECT_FALSE(child.Start(SelfPath(), HelperArgs({"exit", "0"}), missing, &error));
  // A missing working folder is reported with that folder's path in the message.
  EXPECT_NE(error.find(missing), std::string::npos) << error;

  // The object is reusable after a failed start.
  ASSERT_TRUE(StartHelper(&child, {"exit", "0"}, &error)) << error;
  int code = -1;
  EXPECT_TRUE(child.Wait(3000, &code));
  EXPECT_EQ(code, 0);
}

TEST_F(TempDirTest, InheritsNoSocketOrFile) {
  plat::TSocketHandle listener = plat::TcpListen("127.0.0.1", 0, 4);
  ASSERT_NE(listener, plat::kInvalidSocket);
  const int port = plat::SockLocalPort(listener);
  plat::TRunFile lock;
  // The lock is held by this process before the child starts.
  ASSERT_TRUE(lock.Acquire(In("held.run")));
  plat::TChildProcess child;
  std::string error;
  ASSERT_TRUE(StartHelper(&child, {"sleep", "30000"}, &error)) << error;
  // Had the child received either handle, the port would stay bound and the
  // lock taken after we let go of them.
  plat::SockClose(listener);
  lock.Release();
  // The "listen" helper says "free" when it can bind the port; the "lock" helper with a wait of 0
  // says "held" once it has taken the lock itself.
  EXPECT_EQ(RunHelper({"listen", std::to_string(port)}).output, "free");
  EXPECT_EQ(RunHelper({"lock", In("held.run"), "0"}).output, "held");
  // The child is still alive, so the port and lock were freed only because it never got them.
  EXPECT_TRUE(child.Running());
  child.Terminate(1);
}

TEST(ChildProcess, InheritsOnlyStandardDescriptors) {
  if (!OnPosix()) GTEST_SKIP() << "lists /proc/self/fd";
  plat::TSocketHandle listener = plat::TcpListen("127.0.0.1", 0, 4);
  ASSERT_NE(listener, plat::kInvalidSocket);
  plat::TSocketHandle client = plat::TcpConnect("127.0.0.1", plat::SockLocalPort(listener));
  ASSERT_NE(client, plat::kInvalidSocket);
  // A second child running meanwhile holds pipes of its own; they must not
  // leak into the next one either.
  plat::TChildProcess other;
  std::string error;
  ASSERT_TRUE(StartHelper(&other, {"cat"}, &error)) << error;

  // ls itself opens the folder it lists, as the lowest free descriptor: 3
  // when nothing leaked.
  TRunResult r = RunShell("ls /proc/self/fd");
  ASSERT_TRUE(r.started) << r.error;
  std::vector<std::string> fds = Words(r.output);
  std::sort(fds.begin(), fds.end());
  // Only 0, 1, 2 and the folder ls opens may appear; a leaked socket, lock or the other child's
  // pipe would add a number.
  EXPECT_EQ(fds, (std::vector<std::string>{"0", "1", "2", "3"})) << r.output;
  plat::SockClose(client);
  plat::SockClose(listener);
}

TEST_F(TempDirTest, TerminateEndsWholeGroupWithGivenCode) {
  plat::TChildProcess child;
  std::string error;
  const std::string lockPath = In("grandchild.run");
  // The program starts a grandchild of ours the way a game would: on POSIX a
  // shell's background job (same process group), on Windows a program it
  // starts itself (same job).
  if (OnPosix()) {
    ASSERT_TRUE(
        child.Start("sh",
                    {"-c", "\"$0\" " + std::string(kHelperFlag) + " lock \"$1\" 60000 & wait",
                     SelfPath(), lockPath},
                    "", &error))
        << error;
  } else {
    ASSERT_TRUE(StartHelper(&child, {"spawn-lock", lockPath}, &error)) << error;
  }
  // "held" from the grandchild itself, or "started" from the Windows helper
  // once its child holds the lock.
  std::string said;
  const uint64_t end = plat::TickCount64() + 5000;
  char buf[16];
  // Reads until the helper's message arrives, output ends or 5 s pass.
  while (said.find("held") == std::string::npos && said.find("started") == std::string::npos &&
         plat::TickCount64() < end) {
    int n = child.ReadOutput(buf, sizeof(buf), 100);
    if (n == 0) break;
    if (n > 0) said.append(buf, static_cast<size_t>(n));
  }
  plat::TRunFile probe;
  // The lock is taken, so the grandchild is running before Terminate.
  ASSERT_FALSE(probe.Acquire(lockPath)) << "the grandchild did not start: " << said;
  child.Terminate(3);
  EXPECT_FALSE(child.Running());
  // ExitCode reports the code given to Terminate, and Wait with a zero time-out returns it at once
  // because the child has already ended.
  EXPECT_EQ(child.ExitCode(), 3);
  int code = -1;
  EXPECT_TRUE(child.Wait(0, &code));
  EXPECT_EQ(code, 3);
  // A freed lock shows the grandchild was ended too, not only the shell or helper that started it.
  EXPECT_TRUE(LockFreedWithin(lockPath, 3000)) << "the grandchild outlived Terminate";
  child.Terminate(4);  // a second call changes nothing
  EXPECT_EQ(child.ExitCode(), 3);
}

TEST(ChildProcess, TerminateAfterNormalEndKeepsRealCode) {
  plat::TChildProcess child;
  std::string error;
  ASSERT_TRUE(StartHelper(&child, {"exit", "5"}, &error)) << error;
  EXPECT_EQ(ReadAll(child), "");
  plat::SleepMs(50);
  // The child has already exited with 5, and the 50 ms sleep gives it time to finish, so Terminate
  // leaves the real code in place.
  child.Terminate(9);
  EXPECT_EQ(child.ExitCode(), 5);
}

TEST(ChildProcess, WaitAndReadTimeOut) {
  plat::TChildProcess child;
  std::string error;
  ASSERT_TRUE(StartHelper(&child, {"sleep", "30000"}, &error)) << error;
  uint64_t t0 = plat::TickCount64();
  int code = -1;
  EXPECT_FALSE(child.Wait(100, &code));
  char c;
  EXPECT_EQ(child.ReadOutput(&c, 1, 100), -1);
  uint64_t took = plat::TickCount64() - t0;
  // Wait and read each time out after 100 ms, so together they take about 200 ms; 190 allows for
  // timer slack.
  EXPECT_GE(took, 190u);
  EXPECT_LT(took, 3000u);
  EXPECT_TRUE(child.Running());
}

TEST_F(TempDirTest, DestructorKillsRunningProgram) {
  const std::string lockPath = In("child.run");
  {
    plat::TChildProcess child;
    std::string error;
    ASSERT_TRUE(StartHelper(&child, {"lock", lockPath, "30000"}, &error)) << error;
    char buf[4];
    // The helper's 4-byte output is read before probing, so the probe runs only after the lock is
    // taken.
    ASSERT_EQ(child.ReadOutput(buf, sizeof(buf), 5000), 4);
    plat::TRunFile probe;
    ASSERT_FALSE(probe.Acquire(lockPath));
  }
  // Leaving the scope destroyed child; a freed lock shows its process ended.
  EXPECT_TRUE(LockFreedWithin(lockPath, 3000));
}

TEST_F(TempDirTest, BatchFileGetsOnlyArgumentsItCannotMisread) {
  if (OnPosix()) GTEST_SKIP() << "batch files are run by the Windows command interpreter";
  ASSERT_TRUE(plat::WriteWholeFile(In("show.bat"), "@echo [%1]\r\n"));
  // Quoted, & and | are plain text to the command interpreter: one argument,
  // no second command.
  TRunResult r = RunToEnd(In("show.bat"), {"a&b|c"});
  ASSERT_TRUE(r.started) << r.error;
  EXPECT_EQ(r.output, "[\"a&b|c\"]\r\n");
  // % and ! would be expanded and a quote would end the quoting: refused.
  for (const char* bad : {"50%", "%PATH%", "x!y", "say \"hi\""}) {
    plat::TChildProcess child;
    std::string error;
    // Start itself refuses these arguments and says why in error.
    EXPECT_FALSE(child.Start(In("show.bat"), {bad}, "", &error)) << bad;
    EXPECT_FALSE(error.empty());
  }
}

TEST(ChildProcess, WriteToEndedProgramFailsWithoutKillingUs) {
  TRunResult r = RunHelper({"write-closed"});
  ASSERT_TRUE(r.started) << r.error;
  // Output "false|survived" means the write returned false and the helper carried on past it; exit
  // code 0 shows no signal ended it.
  EXPECT_EQ(r.output, "false|survived");
  EXPECT_EQ(r.exitCode, 0);
}

TEST(SetEnvVar, ReachesStartedPrograms) {
  ASSERT_TRUE(plat::SetEnvVar("KELV_TEST_VALUE", "a b=c"));
  // The blank and the = in the value reach the started program unchanged.
  EXPECT_EQ(RunHelper({"env", "KELV_TEST_VALUE"}).output, "a b=c");
  // Empty names and names containing = are refused.
  EXPECT_FALSE(plat::SetEnvVar("", "x"));
  EXPECT_FALSE(plat::SetEnvVar("A=B", "x"));
}

}  // namespace
