// Starting this test program as a second process that takes record locks
// (see test_main.cpp), and reading its short answers.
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

inline bool StartHelper(plat::TChildProcess* child, const std::vector<std::string>& args) {
  std::vector<std::string> all{kHelperFlag};
  all.insert(all.end(), args.begin(), args.end());
  std::string error;
  return child->Start(SelfPath(), all, "", &error);
}

// What the helper printed, once it has printed `len` bytes, ended, or the
// limit passed.
inline std::string ReadAnswer(plat::TChildProcess* child, size_t len, int limitMs = 10000) {
  std::string out;
  const uint64_t end = plat::TickCount64() + static_cast<uint64_t>(limitMs);
  char buf[256];
  while (out.size() < len && plat::TickCount64() < end) {
    int n = child->ReadOutput(buf, sizeof(buf), 100);
    if (n == 0) break;
    if (n > 0) out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// Runs a helper command to its end and returns its output.
inline std::string RunHelper(const std::vector<std::string>& args) {
  plat::TChildProcess child;
  if (!StartHelper(&child, args)) return "<not started>";
  child.CloseInput();
  std::string out = ReadAnswer(&child, 64);
  int code = 0;
  if (!child.Wait(10000, &code)) child.Terminate(-1);
  return out;
}
