// End-to-end helpers for kelvcfg: the program run over pipes as the server
// runs it for a sysop, and a throw-away game folder.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness.h"
#include "platform/process.h"

namespace e2e {

// The set-up program under test: $KELVCFG_EXE when set, else kelvcfg in the
// build folder.
std::string KelvcfgPath();

// A fresh empty folder, removed again at the end.
class TTempFolder {
 public:
  TTempFolder();
  ~TTempFolder();
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  // The full path, ending in a separator (as kelvcfg names its game folder).
  const std::string& Dir() const { return dir_; }
  std::string Path(const std::string& name) const { return dir_ + name; }
  bool Write(const std::string& name, const std::string& bytes = "x") const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;
  // Names of the files in the folder, sorted.
  std::vector<std::string> Files() const;

 private:
  std::string dir_;
};

// kelvcfg started with pipes for its standard input and output (standard
// error joined to output); a background thread collects what it writes.
class TCfgProcess {
 public:
  TCfgProcess() = default;
  ~TCfgProcess();
  TCfgProcess(const TCfgProcess&) = delete;
  TCfgProcess& operator=(const TCfgProcess&) = delete;

  // Starts kelvcfg with `args` in `workDir` (empty: ours).
  ::testing::AssertionResult Start(const std::vector<std::string>& args,
                                   const std::string& workDir = std::string());
  // True once `text` appears in the output at or after `from`.
  bool WaitFor(const std::string& text, int timeoutMs, size_t from = 0);
  bool Send(const std::string& bytes);
  void CloseInput();
  // Waits for the end of the program and of its output.
  bool WaitExit(int timeoutMs, int* exitCode);
  std::string Output();
  size_t Mark();
  long Pid() const { return proc_ ? proc_->Pid() : -1; }

 private:
  void ReadLoop();
  std::unique_ptr<plat::TChildProcess> proc_;
  std::thread reader_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::string out_;
  bool eof_ = false;
  std::atomic<bool> stop_{false};
};

// Runs kelvcfg with no input to its end in `workDir`.
TRunResult RunKelvcfg(const std::vector<std::string>& args, const std::string& workDir,
                      int timeoutMs = 10000);

}  // namespace e2e
