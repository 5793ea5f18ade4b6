// A fresh game folder per test, made the current GameDir with default
// settings; the kept-open game files are closed afterwards so one test's
// player.bin never leaks into the next.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/fs.h"
#include "setup/kelvrec/gamefiles.h"
#include "setup/kelvrec/settings.h"

class GameDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = plat::MakeTempDir("kelvrec");
    ASSERT_FALSE(dir_.empty());
    GameDir = dir_ + plat::kPathSep;
    Settings = TSettings();
  }
  void TearDown() override {
    CloseGameFiles();
    GameDir.clear();
    Settings = TSettings();
    plat::RemoveTree(dir_);
  }
  std::string In(const std::string& name) const { return GameDir + name; }
  std::string Read(const std::string& path) const {
    std::string s;
    return plat::ReadWholeFile(path, &s) ? s : "<unreadable>";
  }
  void Write(const std::string& path, const std::string& data) const {
    ASSERT_TRUE(plat::WriteWholeFile(path, data)) << path;
  }
  std::string dir_;
};
