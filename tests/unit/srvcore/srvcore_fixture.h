// Shared helpers of the srvcore tests: a fresh server folder and free ports.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/net.h"
#include "server/srvutil/log.h"
#include "server/srvutil/settings.h"

// A port that was free a moment ago (bound with port 0, then released).
inline int FreePort() {
  plat::TSocketHandle s = plat::TcpListen("127.0.0.1", 0, 1);
  int port = plat::SockLocalPort(s);
  plat::SockClose(s);
  return port;
}

// Polls `done` every 20 ms for up to ms milliseconds.
template <typename F>
bool WaitUntil(F done, int ms) {
  uint64_t until = plat::TickCount64() + ms;
  while (!done()) {
    if (plat::TickCount64() >= until) return false;
    plat::SleepMs(20);
  }
  return true;
}

// A temporary ServerDir, quiet logging, and default settings.
class TServerDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = plat::MakeTempDir("kelv-srvcore");
    ASSERT_FALSE(dir_.empty());
    ServerDir = dir_ + plat::kPathSep;
    SetConsoleEcho(false);
    SetLogFile("");
    ResetLogForTests();
    PublishCfg(TServerCfg());
  }
  void TearDown() override { plat::RemoveTree(dir_); }

  bool LogHas(const std::string& text) {
    int64_t next = 0;
    for (const std::string& line : LogSince(0, &next))
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  int LogCount(const std::string& text) {
    int64_t next = 0;
    int n = 0;
    for (const std::string& line : LogSince(0, &next))
      if (line.find(text) != std::string::npos) ++n;
    return n;
  }

  std::string dir_;
};
