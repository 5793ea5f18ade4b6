// End-to-end harness: runs the real kelvsrv in a throw-away server folder on
// free ports and talks to it over real sockets. Uses only the platform layer
// and the standard library, so the same tests run on every system the server
// is built for.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/client.h"
#include "platform/process.h"

namespace e2e {

// The server under test: $KELVSRV_EXE when set, else kelvsrv in the build folder.
std::string KelvsrvPath();

// A TCP port that nothing listens on right now (bound on port 0, read, closed).
// Ports already handed out in this process are not handed out again.
int FreePort();

// Joins a folder and a relative name with the platform's separator.
std::string JoinPath(const std::string& dir, const std::string& name);

// A program run to its end: what it printed and its exit code.
struct TRunResult {
  bool started = false;
  bool finished = false;  // false: still running at the time-out (then killed)
  int exitCode = -1;
  std::string output;
};
TRunResult RunToEnd(const std::string& program, const std::vector<std::string>& args,
                    int timeoutMs);

// A started program whose output a background thread collects, so that the
// program never blocks on a full pipe and the test can wait for a text.
class TOutputCollector {
 public:
  TOutputCollector() = default;
  ~TOutputCollector();
  TOutputCollector(const TOutputCollector&) = delete;
  TOutputCollector& operator=(const TOutputCollector&) = delete;

  bool Start(const std::string& program, const std::vector<std::string>& args, std::string* error);
  plat::TChildProcess& Process() { return *proc_; }
  std::string Output();
  // Offset into Output() to search from later (texts before it are ignored).
  size_t Mark();
  // True once `text` appears in the output at or after `from`; false at the
  // time-out or when the program ended without printing it.
  bool WaitFor(const std::string& text, int timeoutMs, size_t from = 0);
  // Waits for the program's end and the end of its output.
  bool WaitExit(int timeoutMs, int* exitCode);
  void Kill();

 private:
  void ReadLoop();
  std::unique_ptr<plat::TChildProcess> proc_;
  std::thread reader_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::string out_;
  bool eof_ = false;
  // Ends the reader even when something the program started still holds its
  // output open.
  std::atomic<bool> stopReading_{false};
};

// A fresh server folder with kelvsrv.ini on free ports, and the server process
// run in it. Settings start from values that suit tests (idle time-out off,
// admin port on a free port, one game A); tests change them with Set before
// Start. The destructor stops the server (kills it when the test failed) and
// removes the folder.
class TServerDir {
 public:
  TServerDir();
  ~TServerDir();
  TServerDir(const TServerDir&) = delete;
  TServerDir& operator=(const TServerDir&) = delete;

  const std::string& Dir() const { return dir_; }
  // The server directory as the server names it: full path, trailing separator.
  std::string ServerDirText() const;
  int TelnetPort() const { return telnetPort_; }
  int RLoginPort() const { return rloginPort_; }
  int AdminPort() const { return adminPort_; }

  // A [Server] setting, written to kelvsrv.ini by the next WriteIni or Start.
  void Set(const std::string& key, const std::string& value);
  // The length of a server "minute" in ms (KELVSRV_MINUTE_MS); 60000 by default.
  void SetMinuteMs(int ms) { minuteMs_ = ms; }
  // The server's other test hooks: the longest a send may stall
  // (KELVSRV_SEND_STALL_MS) and the whole log-in's time (KELVSRV_LOGIN_MS);
  // 0 leaves the server's own value.
  void SetSendStallMs(int ms) { sendStallMs_ = ms; }
  void SetLoginMs(int ms) { loginMs_ = ms; }
  void WriteIni();
  bool WriteFile(const std::string& relPath, const std::string& bytes);
  std::string ReadFile(const std::string& relPath) const;
  bool FileExists(const std::string& relPath) const;

  // Starts `kelvsrv -d <dir>` (writing kelvsrv.ini first unless `withIni` is
  // false). Does not wait for it to listen.
  bool Start(bool withIni = true);
  // Starts and waits until the telnet port listens.
  ::testing::AssertionResult StartAndWait(int timeoutMs = 8000);
  bool Running();
  std::string Log();
  size_t LogMark();
  bool WaitForLog(const std::string& text, int timeoutMs, size_t from = 0);
  bool WaitExit(int timeoutMs, int* exitCode);
  // Runs `kelvsrv -stop -d <dir>` to its end.
  TRunResult RunStopCommand(int timeoutMs = 15000);
  // Stop command, then the server's exit; true when it exited with code 0.
  bool Stop();
  // Ends the server at once (SIGKILL / TerminateProcess), leaving its files.
  void Kill();
  // The server process's id (0 when none was started).
  long Pid();

 private:
  std::string dir_;
  int telnetPort_, rloginPort_, adminPort_;
  int minuteMs_ = 60000;
  int sendStallMs_ = 0;
  int loginMs_ = 0;
  std::vector<std::pair<std::string, std::string>> settings_;
  bool iniWritten_ = false;
  std::unique_ptr<TOutputCollector> server_;
};

// Names (field 2) of the accounts in users.dat content.
std::vector<std::string> UserNames(const std::string& usersDat);

}  // namespace e2e
