/*
 * Runs the real server for end-to-end tests. TServerDir's constructor takes a temp folder and free
 * ports, Set and WriteIni turn the settings into kelvsrv.ini, and Start launches the server as a
 * child whose output a TOutputCollector thread gathers. The server ends either through the stop
 * command or by being killed. The reader thread and the waiting test share out_ and eof_ under one
 * mutex and condition variable, and WaitFor and WaitExit sleep on it. RunToEnd serves short-lived
 * programs that need no background reader.
 */
#include "e2e/harness.h"

#include <chrono>
#include <cstdlib>
#include <set>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/fs.h"

namespace e2e {

std::string KelvsrvPath() {
  const char* env = std::getenv("KELVSRV_EXE");
  // A variable that is set but empty falls through to the build folder.
  if (env && *env) return env;
  // Built for Windows, the program carries its extension.
  std::string exe = plat::kPathSep == '\\' ? "kelvsrv.exe" : "kelvsrv";
  return JoinPath(KELV_BUILD_DIR, exe);
}

int FreePort() {
  // The static mutex and set are shared by every caller in the process, and the lock makes the
  // check and insert one step.
  static std::mutex mu;
  static std::set<int> given;
  std::lock_guard<std::mutex> lock(mu);
  plat::NetStartup();
  for (int tries = 0; tries < 50; ++tries) {
    // Binding port 0 lets the system pick a port; it is only free at the moment it is read, and
    // another process may take it before the server binds.
    plat::TSocketHandle s = plat::TcpListen("", 0, 1);
    if (s == plat::kInvalidSocket) continue;
    int port = plat::SockLocalPort(s);
    plat::SockClose(s);
    // A port already handed out is skipped and another try made; after 50 tries the result is 0.
    if (port > 0 && given.insert(port).second) return port;
  }
  return 0;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  // Returns the name unchanged when the folder is empty, and never doubles a separator, e.g. "a/"
  // and "b" give "a/b".
  if (dir.empty()) return name;
  char last = dir.back();
  if (last == '/' || last == '\\') return dir + name;
  return dir + plat::kPathSep + name;
}

TRunResult RunToEnd(const std::string& program, const std::vector<std::string>& args,
                    int timeoutMs) {
  TRunResult r;
  plat::TChildProcess p;
  std::string error;
  if (!p.Start(program, args, "", &error)) {
    r.output = "cannot start " + program + ": " + error;
    return r;
  }
  r.started = true;
  // Closing input means a program that reads its input sees the end instead of waiting.
  p.CloseInput();
  uint64_t deadline = plat::TickCount64() + static_cast<uint64_t>(timeoutMs);
  char buf[4096];
  for (;;) {
    int left = MsLeft(deadline);
    if (left == 0) break;
    // A negative result goes round again until the deadline, while 0 marks the end of output.
    int n = p.ReadOutput(buf, sizeof(buf), left);
    if (n > 0) {
      r.output.append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    }
  }
  // Wait gets whatever time is left, possibly 0. A program still running then is terminated with
  // code 1, and finished stays false.
  r.finished = p.Wait(MsLeft(deadline), &r.exitCode);
  if (!r.finished) p.Terminate(1);
  return r;
}

// ---------------------------------------------------------------------------

TOutputCollector::~TOutputCollector() { Kill(); }

bool TOutputCollector::Start(const std::string& program, const std::vector<std::string>& args,
                             std::string* error) {
  proc_.reset(new plat::TChildProcess);
  if (!proc_->Start(program, args, "", error)) return false;
  // The reader starts only after a successful start, so Kill has nothing to join after a failed
  // one.
  reader_ = std::thread([this] { ReadLoop(); });
  return true;
}

void TOutputCollector::ReadLoop() {
  char buf[4096];
  for (;;) {
    int n = proc_->ReadOutput(buf, sizeof(buf), 200);
    // A negative read retries until Kill sets stopReading_; it then counts as the end so the
    // thread exits.
    if (n < 0 && !stopReading_) continue;
    if (n < 0) n = 0;
    std::lock_guard<std::mutex> lock(mu_);
    // Setting eof_ wakes WaitFor and WaitExit, which stop waiting once the output has ended.
    if (n == 0) {
      eof_ = true;
      cv_.notify_all();
      return;
    }
    out_.append(buf, static_cast<size_t>(n));
    cv_.notify_all();
  }
}

std::string TOutputCollector::Output() {
  std::lock_guard<std::mutex> lock(mu_);
  return out_;
}

size_t TOutputCollector::Mark() {
  std::lock_guard<std::mutex> lock(mu_);
  return out_.size();
}

bool TOutputCollector::WaitFor(const std::string& text, int timeoutMs, size_t from) {
  std::unique_lock<std::mutex> lock(mu_);
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Text before `from` never counts, so a Mark taken before an action matches only what follows
    // it.
    if (out_.size() >= from && out_.find(text, from) != std::string::npos) return true;
    // Once the output has ended and the text is not in it, false comes back without waiting out
    // the time.
    if (eof_) return false;
    if (cv_.wait_until(lock, until) == std::cv_status::timeout) {
      // One last look on time-out, in case the text arrived with the final wake-up.
      return out_.size() >= from && out_.find(text, from) != std::string::npos;
    }
  }
}

bool TOutputCollector::WaitExit(int timeoutMs, int* exitCode) {
  if (!proc_) return false;
  uint64_t deadline = plat::TickCount64() + static_cast<uint64_t>(timeoutMs);
  // When the process has not exited in time, there is no wait for its output.
  if (!proc_->Wait(timeoutMs, exitCode)) return false;
  // The output pipe ends when the last writer is gone; wait for it briefly so
  // the final log lines are in Output().
  std::unique_lock<std::mutex> lock(mu_);
  // There are at least 2000 ms even when the deadline has passed. For example, 10000 ms with 3000
  // used leaves up to 7000 ms for the pipe's end.
  auto until = std::chrono::steady_clock::now() +
               std::chrono::milliseconds(std::max(MsLeft(deadline), 2000));
  // True is returned even when eof_ never came within the wait.
  cv_.wait_until(lock, until, [this] { return eof_; });
  return true;
}

void TOutputCollector::Kill() {
  if (!proc_) return;
  // Terminating first lets the pipe end, so the join below does not hang on a live writer.
  if (proc_->Running()) proc_->Terminate(1);
  stopReading_ = true;
  if (reader_.joinable()) reader_.join();
}

// ---------------------------------------------------------------------------

TServerDir::TServerDir() {
  plat::NetStartup();
  dir_ = plat::MakeTempDir("kelv-e2e-");
  telnetPort_ = FreePort();
  rloginPort_ = FreePort();
  adminPort_ = FreePort();
  // The order of this list is kept in the ini, and Set appends new keys after it.
  settings_ = {
      {"Name", "KELV Test"},
      {"TelnetPort", std::to_string(telnetPort_)},
      {"TelnetEnabled", "1"},
      {"RLoginPort", std::to_string(rloginPort_)},
      {"RLoginEnabled", "1"},
      {"Bind", ""},
      {"MaxConnections", "8"},
      {"IdleMinutes", "0"},
      {"AllowNewUsers", "1"},
      {"RLoginAllow", ""},
      {"BBSSignup", "1"},
      {"PublicAddress", ""},
      {"Deny", ""},
      {"Sysops", ""},
      {"AdminPort", std::to_string(adminPort_)},
  };
}

TServerDir::~TServerDir() {
  if (server_) {
    // A failing test skips the graceful stop; either way the server is killed below, so the
    // process never outlives the folder.
    bool failed = ::testing::Test::HasFailure();
    if (!failed && server_->Process().Running()) {
      if (!Stop()) {
        ADD_FAILURE() << "the server did not stop cleanly; its log:\n" << Tail(Log());
      }
    }
    server_->Kill();
    server_.reset();
  }
  // The folder is removed only after the server is gone, so it holds no files open.
  if (!dir_.empty()) plat::RemoveTree(dir_);
}

std::string TServerDir::ServerDirText() const {
  std::string full = plat::FullPath(dir_);
  // Adds a separator only when the full path lacks one.
  if (full.empty() || (full.back() != '/' && full.back() != '\\')) full += plat::kPathSep;
  return full;
}

void TServerDir::Set(const std::string& key, const std::string& value) {
  for (auto& kv : settings_) {
    // Keys match by SameText. An existing key is replaced in place and a new one appended, and
    // both leave the ini to be written again.
    if (SameText(kv.first, key)) {
      kv.second = value;
      iniWritten_ = false;
      return;
    }
  }
  settings_.emplace_back(key, value);
  iniWritten_ = false;
}

void TServerDir::WriteIni() {
  std::string ini = "[Server]\r\n";
  for (const auto& kv : settings_) ini += kv.first + "=" + kv.second + "\r\n";
  // The game section is fixed, with a backslash Dir on every platform.
  ini +=
      "\r\n[Game A]\r\nName=Kelvmoor\r\nDir=games\\A\r\nMaxNodes=20\r\nTimeLimit=60\r\n"
      "Enabled=1\r\n";
  WriteFile("kelvsrv.ini", ini);
  iniWritten_ = true;
}

bool TServerDir::WriteFile(const std::string& relPath, const std::string& bytes) {
  std::string path = JoinPath(dir_, relPath);
  size_t cut = path.find_last_of("/\\");
  // Parent folders of the relative path are created before the write.
  if (cut != std::string::npos) plat::CreateDirs(path.substr(0, cut));
  return plat::WriteWholeFile(path, bytes);
}

std::string TServerDir::ReadFile(const std::string& relPath) const {
  std::string out;
  // The read's result is not checked; the string starts empty.
  plat::ReadWholeFile(JoinPath(dir_, relPath), &out);
  return out;
}

bool TServerDir::FileExists(const std::string& relPath) const {
  return plat::FileExists(JoinPath(dir_, relPath));
}

bool TServerDir::Start(bool withIni) {
  // With `withIni` false, a test can start the server on an ini it wrote itself through WriteFile.
  if (withIni && !iniWritten_) WriteIni();
  // Started programs take the environment as it is at their start; every
  // start sets the minute explicitly so one test's short minute never leaks
  // into the next server.
  plat::SetEnvVar("KELVSRV_MINUTE_MS", std::to_string(minuteMs_));
  // An empty value is passed when the hook is 0, as the header describes.
  plat::SetEnvVar("KELVSRV_SEND_STALL_MS", sendStallMs_ > 0 ? std::to_string(sendStallMs_) : "");
  plat::SetEnvVar("KELVSRV_LOGIN_MS", loginMs_ > 0 ? std::to_string(loginMs_) : "");
  // Any earlier server is killed before a new collector replaces it.
  if (server_) server_->Kill();
  server_.reset(new TOutputCollector);
  std::string error;
  if (!server_->Start(KelvsrvPath(), {"-d", dir_}, &error)) {
    ADD_FAILURE() << "cannot start " << KelvsrvPath() << ": " << error;
    server_.reset();
    return false;
  }
  return true;
}

::testing::AssertionResult TServerDir::StartAndWait(int timeoutMs) {
  if (!Start()) return ::testing::AssertionFailure() << "the server did not start";
  std::string line = "listening for telnet on port " + std::to_string(telnetPort_);
  if (!server_->WaitFor(line, timeoutMs)) {
    return ::testing::AssertionFailure()
           << "no \"" << line << "\" within " << timeoutMs << " ms; the server printed:\n"
           << Tail(Log());
  }
  // The admin port opens after the listeners; waiting for its key file means
  // the whole start sequence has run.
  int adminPort = 0;
  for (const auto& kv : settings_)
    if (SameText(kv.first, "AdminPort")) adminPort = StrToIntDef(kv.second, 0);
  uint64_t deadline = plat::TickCount64() + static_cast<uint64_t>(timeoutMs);
  while (adminPort > 0 && !FileExists("kelvsrv.key") && MsLeft(deadline) > 0) plat::SleepMs(20);
  return ::testing::AssertionSuccess();
}

bool TServerDir::Running() { return server_ && server_->Process().Running(); }

std::string TServerDir::Log() { return server_ ? server_->Output() : std::string(); }

size_t TServerDir::LogMark() { return server_ ? server_->Mark() : 0; }

bool TServerDir::WaitForLog(const std::string& text, int timeoutMs, size_t from) {
  return server_ && server_->WaitFor(text, timeoutMs, from);
}

bool TServerDir::WaitExit(int timeoutMs, int* exitCode) {
  return server_ && server_->WaitExit(timeoutMs, exitCode);
}

TRunResult TServerDir::RunStopCommand(int timeoutMs) {
  // Passing the same -d lets the stop command address the server running in this folder.
  return RunToEnd(KelvsrvPath(), {"-stop", "-d", dir_}, timeoutMs);
}

bool TServerDir::Stop() {
  TRunResult r = RunStopCommand();
  int code = -1;
  // The exit is awaited even when the stop command itself failed.
  bool exited = WaitExit(10000, &code);
  // Success needs the stop command to finish with 0 and the server to exit with 0.
  return r.finished && r.exitCode == 0 && exited && code == 0;
}

void TServerDir::Kill() {
  if (server_) server_->Kill();
}

long TServerDir::Pid() { return server_ ? server_->Process().Pid() : 0; }

// ---------------------------------------------------------------------------

std::vector<std::string> UserNames(const std::string& usersDat) {
  std::vector<std::string> names;
  for (const std::string& line : SplitLines(usersDat)) {
    std::vector<std::string> f = SplitAt(line, '\t');
    // Lines with fewer than two tab-separated fields are skipped.
    if (f.size() >= 2) names.push_back(f[1]);
  }
  return names;
}

}  // namespace e2e
