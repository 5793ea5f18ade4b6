// A throw-away server folder for tests of the settings file, the log and the
// account store: ServerDir points at it while a test runs.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/fs.h"
#include "server/srvutil/log.h"
#include "server/srvutil/settings.h"

class TServerDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = plat::MakeTempDir("srvutil");
    ASSERT_FALSE(dir_.empty());
    ServerDir = dir_ + plat::kPathSep;
    SetConsoleEcho(false);
    SetLogFile("");
    ResetLogForTests();
  }
  void TearDown() override {
    SetLogFile("");
    plat::RemoveTree(dir_);
  }

  std::string ReadFile(const std::string& name) {
    std::string content;
    EXPECT_TRUE(plat::ReadWholeFile(ServerDir + name, &content)) << name;
    return content;
  }
  void WriteFile(const std::string& name, const std::string& content) {
    ASSERT_TRUE(plat::WriteWholeFile(ServerDir + name, content)) << name;
  }

  std::string dir_;
};
