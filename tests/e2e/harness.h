// End-to-end harness: runs the real kelvsrv in a throw-away server folder on
// free ports and talks to it over real sockets. Uses only the platform layer
// and the standard library, so the same tests run on every system the server
// is built for.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <gtest/gtest.h>
#include "platform/net.h"
#include "platform/process.h"

namespace e2e {

// The server under test: $KELVSRV_EXE when set, else kelvsrv in the build folder.
std::string KelvsrvPath();

// A TCP port that nothing listens on right now (bound on port 0, read, closed).
// Ports already handed out in this process are not handed out again.
int FreePort();

// Joins a folder and a relative name with the platform's separator.
std::string JoinPath(const std::string& dir, const std::string& name);

// Bytes as readable text for failure messages: ESC as \e, other controls as \xNN.
std::string Visible(const std::string& bytes);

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

  bool Start(const std::string& program, const std::vector<std::string>& args,
             std::string* error);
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

  // A [Server] setting written by WriteIni (and Start, when not yet written).
  void Set(const std::string& key, const std::string& value);
  // The length of a server "minute" in ms (KELVSRV_MINUTE_MS); 60000 by default.
  void SetMinuteMs(int ms) { minuteMs_ = ms; }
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

 private:
  std::string dir_;
  int telnetPort_, rloginPort_, adminPort_;
  int minuteMs_ = 60000;
  std::vector<std::pair<std::string, std::string>> settings_;
  bool iniWritten_ = false;
  std::unique_ptr<TOutputCollector> server_;
};

// A caller: a TCP connection read with time-outs. In telnet mode the telnet
// commands the server sends are taken out of the stream (and recorded); in
// raw mode (rlogin) every byte is data. When it acts as an ANSI terminal it
// answers the cursor-position request ESC[6n with ESC[24;80R at once.
class TTelnetClient {
 public:
  explicit TTelnetClient(bool telnet = true, bool ansi = true);
  ~TTelnetClient();
  TTelnetClient(const TTelnetClient&) = delete;
  TTelnetClient& operator=(const TTelnetClient&) = delete;

  bool Connect(int port);
  void Close();

  // Waits until `text` has arrived after what earlier expectations consumed
  // and consumes up to its end. Plain view: escape sequences (ESC [ ... final)
  // are left out, so "[A]" matches a menu key drawn in colours.
  ::testing::AssertionResult ExpectText(const std::string& text, int timeoutMs = 5000);
  // The same on the bytes as received (telnet commands removed, escapes kept).
  ::testing::AssertionResult ExpectRaw(const std::string& bytes, int timeoutMs = 5000);
  // True when the server closes the connection within the time-out; whatever
  // arrives before that is kept.
  bool WaitClosed(int timeoutMs);
  // Collects for `ms` and answers the plain text that arrived in that time
  // beyond what was consumed, consuming it.
  std::string TakePlainFor(int ms);
  // What is received but not yet consumed (raw view), consuming it.
  std::string TakeRaw();

  bool Send(const std::string& bytes);
  bool SendLine(const std::string& text) { return Send(text + "\r\n"); }

  bool PeerClosed() const { return closed_; }
  int CursorRequests() const { return cursorRequests_; }
  // Telnet commands received, as IAC-less pairs (command, option).
  const std::vector<std::pair<int, int>>& Commands() const { return commands_; }
  std::string Transcript() const;

 private:
  // One receive (up to `ms`); false on time-out or close.
  bool Pump(int ms);
  void Decode(const uint8_t* data, size_t len);
  void AddRaw(char c);

  bool telnet_, ansi_;
  plat::TSocketHandle sock_ = plat::kInvalidSocket;
  bool closed_ = false;
  int iacState_ = 0;
  std::string raw_, plain_;
  size_t rawPos_ = 0, plainPos_ = 0;
  int escState_ = 0;       // plain view: 0 text, 1 after ESC, 2 inside ESC [
  std::string escBuf_;     // the control sequence being read (for ESC[6n)
  int cursorRequests_ = 0;
  std::vector<std::pair<int, int>> commands_;
  std::string transcript_;
};

// The log-in conversation up to the name prompt: answers the ANSI question
// with "n" when the client is not an ANSI terminal.
::testing::AssertionResult ReachNamePrompt(TTelnetClient& c, bool ansi = true);
// NEW, name, password twice, "Account made.  Welcome, <name>." and the menu.
::testing::AssertionResult MakeAccount(TTelnetClient& c, const std::string& name,
                                       const std::string& password);
// From the name prompt: name, password, the menu's prompt.
::testing::AssertionResult LogIn(TTelnetClient& c, const std::string& name,
                                 const std::string& password);

// Names (field 2) of the accounts in users.dat content.
std::vector<std::string> UserNames(const std::string& usersDat);

}  // namespace e2e
