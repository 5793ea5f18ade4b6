// A fresh game folder per test with default settings (`game`); the
// kept-open game files are closed afterwards so one test's player.bin never
// leaks into the next.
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
    game.dir = dir_ + plat::kPathSep;
  }
  void TearDown() override {
    CloseGameFiles(game);
    plat::RemoveTree(dir_);
  }
  std::string In(const std::string& name) const { return game.dir + name; }
  std::string Read(const std::string& path) const {
    std::string s;
    return plat::ReadWholeFile(path, &s) ? s : "<unreadable>";
  }
  void Write(const std::string& path, const std::string& data) const {
    ASSERT_TRUE(plat::WriteWholeFile(path, data)) << path;
  }
  std::string dir_;
  TGameFolder game;
};
