/*
 * Runs the kelvcfg program for end-to-end tests and gives each test a temporary folder.
 * TCfgProcess starts the child with piped input and output, and a reader thread appends its output
 * to out_ under mu_ and signals cv_, so WaitFor, Mark and Output see it while the test is still
 * sending input. eof_ marks the end of that output. Send, CloseInput and WaitExit do nothing until
 * Start has made proc_. RunKelvcfg chains Start, CloseInput and WaitExit for a run with no input.
 */
#include "e2e/cfgrun.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "e2e/harness.h"
#include "platform/clock.h"
#include "platform/fs.h"

namespace e2e {

std::string KelvcfgPath() {
  const char* env = std::getenv("KELVCFG_EXE");
  if (env && *env) return env;
  // Where the path separator is a backslash, the executable name carries .exe.
  std::string exe = plat::kPathSep == '\\' ? "kelvcfg.exe" : "kelvcfg";
  return JoinPath(KELV_BUILD_DIR, exe);
}

TTempFolder::TTempFolder() {
  dir_ = plat::FullPath(plat::MakeTempDir("kelvcfg-e2e-"));
  // The trailing separator lets Path join names by plain concatenation. An empty result stays
  // empty, so the destructor removes nothing.
  if (!dir_.empty() && dir_.back() != '/' && dir_.back() != '\\') dir_ += plat::kPathSep;
}

TTempFolder::~TTempFolder() {
  if (!dir_.empty()) plat::RemoveTree(dir_);
}

bool TTempFolder::Write(const std::string& name, const std::string& bytes) const {
  return plat::WriteWholeFile(Path(name), bytes);
}

std::string TTempFolder::Read(const std::string& name) const {
  std::string data;
  plat::ReadWholeFile(Path(name), &data);
  return data;
}

bool TTempFolder::Exists(const std::string& name) const { return plat::FileExists(Path(name)); }

std::vector<std::string> TTempFolder::Files() const {
  std::vector<std::string> names = plat::ListFiles(dir_);
  // Sorting lets tests compare listings without depending on the order the file system returns.
  std::sort(names.begin(), names.end());
  return names;
}

// ---------------------------------------------------------------------------

TCfgProcess::~TCfgProcess() {
  if (!proc_) return;
  // The child is killed first so that its output pipe ends and the reader thread can leave its
  // loop before the join.
  if (proc_->Running()) proc_->Terminate(1);
  // With stop_ set, a negative read count ends ReadLoop instead of being retried.
  stop_ = true;
  if (reader_.joinable()) reader_.join();
}

::testing::AssertionResult TCfgProcess::Start(const std::vector<std::string>& args,
                                              const std::string& workDir) {
  proc_.reset(new plat::TChildProcess);
  std::string error;
  if (!proc_->Start(KelvcfgPath(), args, workDir, &error)) {
    return ::testing::AssertionFailure() << "cannot start " << KelvcfgPath() << ": " << error;
  }
  reader_ = std::thread([this] { ReadLoop(); });
  return ::testing::AssertionSuccess();
}

void TCfgProcess::ReadLoop() {
  char buf[4096];
  for (;;) {
    int n = proc_->ReadOutput(buf, sizeof(buf), 200);
    // A negative count (time-out or read failure) is retried while the object lives. Zero, or a
    // negative count after stop_, counts as end of output and wakes every waiter.
    if (n < 0 && !stop_) continue;
    std::lock_guard<std::mutex> lock(mu_);
    if (n <= 0) {
      eof_ = true;
      cv_.notify_all();
      return;
    }
    out_.append(buf, static_cast<size_t>(n));
    cv_.notify_all();
  }
}

bool TCfgProcess::WaitFor(const std::string& text, int timeoutMs, size_t from) {
  std::unique_lock<std::mutex> lock(mu_);
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // A from beyond the current length cannot match yet. For example, from 10 with 6 bytes of output
  // waits for more.
  auto found = [&] { return out_.size() >= from && out_.find(text, from) != std::string::npos; };
  while (!found()) {
    if (eof_) return false;
    // On time-out the text is checked once more, since output may have come with the last
    // notification.
    if (cv_.wait_until(lock, until) == std::cv_status::timeout) return found();
  }
  return true;
}

bool TCfgProcess::Send(const std::string& bytes) {
  return proc_ && proc_->WriteInput(bytes.data(), bytes.size());
}

void TCfgProcess::CloseInput() {
  if (proc_) proc_->CloseInput();
}

bool TCfgProcess::WaitExit(int timeoutMs, int* exitCode) {
  if (!proc_ || !proc_->Wait(timeoutMs, exitCode)) return false;
  std::unique_lock<std::mutex> lock(mu_);
  // The child's last output may still be in the pipe after it exits. Waiting up to 3 s for the
  // reader's end of output lets Output return it whole. The result stays true even if this wait
  // times out.
  cv_.wait_for(lock, std::chrono::milliseconds(3000), [this] { return eof_; });
  return true;
}

std::string TCfgProcess::Output() {
  std::lock_guard<std::mutex> lock(mu_);
  return out_;
}

// The current length is meant as WaitFor's from, so later waits match only output written after
// this point.
size_t TCfgProcess::Mark() {
  std::lock_guard<std::mutex> lock(mu_);
  return out_.size();
}

TRunResult RunKelvcfg(const std::vector<std::string>& args, const std::string& workDir,
                      int timeoutMs) {
  TRunResult r;
  TCfgProcess p;
  ::testing::AssertionResult started = p.Start(args, workDir);
  if (!started) {
    // A failed start reports its reason in output, with started left false.
    r.output = started.message();
    return r;
  }
  r.started = true;
  // Closing input at once gives the program end of file on any read of standard input.
  p.CloseInput();
  r.finished = p.WaitExit(timeoutMs, &r.exitCode);
  r.output = p.Output();
  return r;
}

}  // namespace e2e
