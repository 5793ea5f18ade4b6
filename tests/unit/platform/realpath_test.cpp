// RealPath and PathInside: links followed, "..", and folders not made yet.
#include "platform/realpath.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fs.h"
#include "platform/process.h"

namespace {

class RealPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The temp folder is itself resolved, so root_, game_ and decoy_ are already in the form
    // RealPath returns, which lets the link test compare RealPath(link) straight against decoy_.
    root_ = plat::RealPath(plat::MakeTempDir("kelv-realpath"));
    ASSERT_FALSE(root_.empty());
    // game_ and decoy_ are siblings under root_, so one ".." too many from inside game_ lands in
    // decoy_, which is what the escaping cases rely on.
    game_ = root_ + plat::kPathSep + "game";
    decoy_ = root_ + plat::kPathSep + "decoy";
    ASSERT_TRUE(plat::CreateDirs(game_ + plat::kPathSep + "data"));
    ASSERT_TRUE(plat::CreateDirs(decoy_));
  }
  void TearDown() override { plat::RemoveTree(root_); }
  std::string In(const std::string& dir, const std::string& rest) {
    return dir + plat::kPathSep + rest;
  }
  std::string root_, game_, decoy_;
};

// The "not-made-yet" cases show PathInside judging folders that do not exist by name. The last
// case shows a ".." after a missing part is still resolved and so still escapes.
TEST_F(RealPathTest, InsideAndOutsideByName) {
  const struct {
    std::string path;
    bool inside;
  } cases[] = {
      {game_, true},
      {In(game_, "data"), true},
      {In(game_, "data/"), true},
      {In(game_, "not-made-yet/deeper"), true},
      {In(game_, "data/../../decoy"), false},
      {In(game_, ".."), false},
      {decoy_, false},
      {game_ + "2", false},  // a name that merely begins like the folder
      {In(game_, "not-made/../../decoy"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(plat::PathInside(c.path, game_), c.inside);
  }
}

TEST_F(RealPathTest, ALinkInsideThatLeadsOutsideIsOutside) {
  if (plat::kPathSep != '/') GTEST_SKIP() << "symbolic links are made with ln here";
  const std::string link = In(game_, "data-link");
  plat::TChildProcess ln;
  std::string error;
  ASSERT_TRUE(ln.Start("/bin/ln", {"-s", decoy_, link}, "", &error)) << error;
  int code = -1;
  ASSERT_TRUE(ln.Wait(5000, &code));
  ASSERT_EQ(code, 0);
  // The link inside game_ resolves to decoy_, so both the link and paths below it count as outside
  // game_ and inside decoy_.
  EXPECT_EQ(plat::RealPath(link), decoy_);
  EXPECT_FALSE(plat::PathInside(link, game_));
  EXPECT_FALSE(plat::PathInside(In(link, "sub/player.bin"), game_));
  EXPECT_TRUE(plat::PathInside(In(link, "x"), decoy_));
}

}  // namespace
