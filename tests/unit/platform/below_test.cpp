// Removals and new folders below a folder: a link on the way or at the end
// is refused, never followed, and a link's target is never touched.
#include "platform/below.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/launch.h"

namespace {

using plat::TBelowResult;

// Gives each result a name, so a failed EXPECT_STREQ prints words instead of numbers. An unknown
// value prints "?".
const char* Name(TBelowResult r) {
  switch (r) {
    case TBelowResult::kDone:
      return "done";
    case TBelowResult::kMissing:
      return "missing";
    case TBelowResult::kNotEmpty:
      return "not empty";
    case TBelowResult::kRefused:
      return "refused";
    case TBelowResult::kFailed:
      return "failed";
  }
  return "?";
}

// game/ with sub/a.txt and full/x, beside outside/ with a.txt, x and
// deep/; game/away is a link to outside when the system lets us make one.
class BelowTest : public ::testing::Test {
 protected:
  // Each test gets its own temporary root, so removals in one test never reach another.
  void SetUp() override {
    root_ = plat::MakeTempDir("kelv-below");
    game_ = In(root_, "game");
    outside_ = In(root_, "outside");
    ASSERT_TRUE(plat::CreateDirs(In(game_, "sub")));
    ASSERT_TRUE(plat::CreateDirs(In(game_, "full")));
    ASSERT_TRUE(plat::CreateDirs(In(outside_, "deep")));
    for (const std::string& f : {In(game_, "sub/a.txt"), In(game_, "full/x"), In(game_, "top.txt"),
                                 In(outside_, "a.txt"), In(outside_, "x")})
      ASSERT_TRUE(plat::WriteWholeFile(f, "keep")) << f;
    std::string error;
    // Made, and showing the target (Wine's mklink /J leaves a plain folder).
    linked_ = plat::MakeFolderLink(In(game_, "away"), outside_, &error) &&
              plat::FileExists(In(game_, "away/a.txt"));
    // The call succeeded but gave no target, so the error says so, for the skip message.
    if (!linked_ && error.empty()) error = "the link does not show its target";
    linkError_ = error;
  }
  // The link is removed by itself before the whole tree, whether or not a test already took it
  // away or made one.
  void TearDown() override {
    plat::RemoveFolderLink(In(game_, "away"));
    plat::RemoveTree(root_);
  }
  // Turns '/' into the platform separator. For example, In(game_, "sub/a.txt") becomes
  // game_\sub\a.txt where the separator is '\'.
  static std::string In(const std::string& dir, std::string rest) {
    std::replace(rest.begin(), rest.end(), '/', plat::kPathSep);
    return dir + plat::kPathSep + rest;
  }
  // Checks that nothing outside was removed, whether through the link or through "..".
  void OutsideIsWhole() {
    EXPECT_TRUE(plat::FileExists(In(outside_, "a.txt")));
    EXPECT_TRUE(plat::FileExists(In(outside_, "x")));
    EXPECT_TRUE(plat::DirExists(In(outside_, "deep")));
  }
  std::string root_, game_, outside_, linkError_;
  bool linked_ = false;
};

TEST_F(BelowTest, RemovalsInsideTheFolder) {
  // what picks the call ("file", "dir" or "link"); folders are the names walked down from game_,
  // and name is the last one.
  const struct {
    const char* what;
    std::vector<std::string> folders;
    std::string name;
    TBelowResult want;
    const char* gone;  // relative to game, or empty
  } cases[] = {
      {"file", {"sub"}, "a.txt", TBelowResult::kDone, "sub/a.txt"},
      {"file", {}, "top.txt", TBelowResult::kDone, "top.txt"},
      {"file", {"sub"}, "none.txt", TBelowResult::kMissing, ""},
      {"file", {"nodir"}, "a.txt", TBelowResult::kMissing, ""},
      {"file", {}, "sub", TBelowResult::kRefused, ""},  // a folder is not a file
      {"file", {}, "..", TBelowResult::kRefused, ""},
      {"file", {"sub"}, ".", TBelowResult::kRefused, ""},
      {"file", {".."}, "outside", TBelowResult::kFailed, ""},
      {"dir", {}, "full", TBelowResult::kNotEmpty, ""},
      {"dir", {"full"}, "x", TBelowResult::kRefused, ""},
      {"dir", {}, "nodir", TBelowResult::kMissing, ""},
      {"link", {}, "full", TBelowResult::kNotEmpty, ""},
      {"link", {"full"}, "x", TBelowResult::kRefused, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + c.name);
    std::string error;
    TBelowResult r;
    if (std::string(c.what) == "file")
      r = plat::RemoveFileBelow(game_, c.folders, c.name, &error);
    else if (std::string(c.what) == "dir")
      r = plat::RemoveDirBelow(game_, c.folders, c.name, &error);
    else
      r = plat::RemoveLinkBelow(game_, c.folders, c.name, &error);
    // kFailed only marks the ".." folder case, where any result but done passes.
    if (c.want == TBelowResult::kFailed) {
      EXPECT_NE(r, TBelowResult::kDone) << "\"..\" as a folder name";
    } else {
      EXPECT_STREQ(Name(r), Name(c.want)) << error;
    }
    // gone names the path that must be gone afterwards.
    if (*c.gone) {
      EXPECT_FALSE(plat::FileExists(In(game_, c.gone)));
    }
  }
  // The refused and not-empty cases removed nothing: full/x is still there, and sub remains after
  // losing its file.
  EXPECT_TRUE(plat::FileExists(In(game_, "full/x")));
  EXPECT_TRUE(plat::DirExists(In(game_, "sub")));
  // With a.txt gone, sub is empty, so removing it as a folder succeeds.
  ASSERT_EQ(plat::RemoveDirBelow(game_, {}, "sub", nullptr), TBelowResult::kDone);
  EXPECT_FALSE(plat::DirExists(In(game_, "sub")));
  OutsideIsWhole();
}

TEST_F(BelowTest, ALinkIsNeverFollowed) {
  // Junctions need mklink /J, which Wine's command interpreter lacks.
  if (!linked_) GTEST_SKIP() << "no folder link here: " << linkError_;
  std::string error;
  // Through the link, as a folder on the way.
  EXPECT_STREQ(Name(plat::RemoveFileBelow(game_, {"away"}, "a.txt", &error)), "refused") << error;
  EXPECT_STREQ(Name(plat::RemoveDirBelow(game_, {"away"}, "deep", &error)), "refused") << error;
  EXPECT_STREQ(Name(plat::MakeDirsBelow(game_, {"away", "made"}, &error)), "refused") << error;
  std::vector<plat::TBelowEntry> entries;
  // Listing through the link fails rather than showing outside's entries.
  EXPECT_FALSE(plat::ListBelow(game_, {"away"}, &entries));
  // The link itself as the last name.
  EXPECT_STREQ(Name(plat::RemoveFileBelow(game_, {}, "away", &error)), "refused") << error;
  EXPECT_STREQ(Name(plat::RemoveDirBelow(game_, {}, "away", &error)), "refused") << error;
  // Asking for a folder named "away" is refused, and the link is left standing.
  EXPECT_TRUE(plat::DirExists(In(game_, "away"))) << "the link stays where a folder was asked for";
  EXPECT_FALSE(plat::DirExists(In(outside_, "made")));
  OutsideIsWhole();

  // Listing game_ itself reports away as a link, not a folder.
  ASSERT_TRUE(plat::ListBelow(game_, {}, &entries));
  auto away = std::find_if(entries.begin(), entries.end(),
                           [](const plat::TBelowEntry& e) { return e.name == "away"; });
  ASSERT_NE(away, entries.end());
  EXPECT_EQ(away->kind, plat::TBelowKind::kLink);

  // Removing it as a link takes the link only.
  EXPECT_STREQ(Name(plat::RemoveLinkBelow(game_, {}, "away", &error)), "done") << error;
  EXPECT_FALSE(plat::DirExists(In(game_, "away")));
  OutsideIsWhole();
}

TEST_F(BelowTest, FoldersAreMadeOneAtATime) {
  std::string error;
  // Each missing folder is made in turn, down to sub/new/deeper.
  EXPECT_STREQ(Name(plat::MakeDirsBelow(game_, {"sub", "new", "deeper"}, &error)), "done") << error;
  EXPECT_TRUE(plat::DirExists(In(game_, "sub/new/deeper")));
  EXPECT_STREQ(Name(plat::MakeDirsBelow(game_, {"sub", "new"}, &error)), "done")
      << "an existing folder is fine";
  // top.txt is a file, so no folder is made below it.
  EXPECT_STREQ(Name(plat::MakeDirsBelow(game_, {"top.txt", "x"}, &error)), "refused")
      << "a file on the way";
  // ".." as a name is refused.
  EXPECT_STREQ(Name(plat::MakeDirsBelow(game_, {"sub", ".."}, &error)), "refused");
  std::vector<plat::TBelowEntry> entries;
  ASSERT_TRUE(plat::ListBelow(game_, {"sub"}, &entries));
  std::vector<std::string> names;
  for (const auto& e : entries)
    names.push_back(e.name + (e.kind == plat::TBelowKind::kFolder ? "/" : ""));
  // The listing covers only sub's own entries, not deeper ones, and is sorted because its order is
  // not fixed.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "new/"}));
}

}  // namespace
