// A throw-away server folder for the BBS registry tests: ServerDir points at
// it, the registry starts empty, and the log is quiet and starts empty.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fs.h"
#include "server/srvbbs/bbses.h"
#include "server/srvutil/log.h"
#include "server/srvutil/settings.h"

class TBBSTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = plat::MakeTempDir("srvbbs");
    ASSERT_FALSE(dir_.empty());
    ServerDir = dir_ + plat::kPathSep;
    SetConsoleEcho(false);
    SetLogFile("");
    ResetLogForTests();
    const TResult loaded = LoadBBSes();
    ASSERT_TRUE(loaded.ok()) << loaded.message;
  }
  void TearDown() override { plat::RemoveTree(dir_); }

  std::string ReadFile(const std::string& name) {
    std::string content;
    EXPECT_TRUE(plat::ReadWholeFile(ServerDir + name, &content)) << name;
    return content;
  }
  void WriteFile(const std::string& name, const std::string& content) {
    ASSERT_TRUE(plat::WriteWholeFile(ServerDir + name, content)) << name;
  }
  // Writes bbses.dat and loads it.
  void LoadFile(const std::string& content) {
    WriteFile("bbses.dat", content);
    const TResult loaded = LoadBBSes();
    ASSERT_TRUE(loaded.ok()) << loaded.message;
  }
  // Adds a BBS that must be accepted and answers its key.
  std::string Add(const std::string& tag, const std::string& name, const std::string& from = "") {
    std::string key;
    const TResult added = AddBBS(tag, name, from, &key);
    EXPECT_TRUE(added.ok()) << tag << ": " << added.message;
    return key;
  }
  bool LogHas(const std::string& text) {
    int64_t next = 0;
    for (const std::string& line : LogSince(0, &next))
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  std::string dir_;
};
