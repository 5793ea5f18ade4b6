// Runs a short program to the end and collects its output, for tests that
// look at the system from outside. The test program doubles as the program
// it runs: `SelfPath() kHelperFlag CMD ...` (see test_main.cpp), so the
// tests need no outside tools and run the same on every system.
#pragma once
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/process.h"

constexpr const char* kHelperFlag = "--kelv-helper";

inline const std::string& SelfPath() {
  static const std::string path = plat::ExecutablePath();
  return path;
}

// Some checks look at what only a POSIX system has (signals, modes, /proc).
inline bool OnPosix() { return plat::kPathSep == '/'; }

struct TRunResult {
  bool started = false;
  std::string error;
  std::string output;
  int exitCode = -1;
};

inline TRunResult RunToEnd(const std::string& program, const std::vector<std::string>& args,
                           const std::string& workDir = std::string(), int limitMs = 5000) {
  TRunResult r;
  plat::TChildProcess child;
  r.started = child.Start(program, args, workDir, &r.error);
  if (!r.started) return r;
  child.CloseInput();
  const uint64_t end = plat::TickCount64() + static_cast<uint64_t>(limitMs);
  char buf[4096];
  while (plat::TickCount64() < end) {
    int n = child.ReadOutput(buf, sizeof(buf), 100);
    if (n == 0) break;
    if (n > 0) r.output.append(buf, static_cast<size_t>(n));
  }
  if (!child.Wait(limitMs, &r.exitCode)) child.Terminate(-1);
  return r;
}

// The helper's arguments with the helper flag in front.
inline std::vector<std::string> HelperArgs(const std::vector<std::string>& args) {
  std::vector<std::string> all{kHelperFlag};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

inline TRunResult RunHelper(const std::vector<std::string>& args,
                            const std::string& workDir = std::string()) {
  return RunToEnd(SelfPath(), HelperArgs(args), workDir);
}

inline bool StartHelper(plat::TChildProcess* child, const std::vector<std::string>& args,
                        std::string* error) {
  return child->Start(SelfPath(), HelperArgs(args), "", error);
}

inline TRunResult RunShell(const std::string& script, const std::string& workDir = std::string()) {
  return RunToEnd("sh", {"-c", script}, workDir);
}
