// Operator launches and folder links. The programs are small shell scripts,
// so the run tests are for POSIX; the link tests run everywhere.
#include "platform/launch.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/dosrun.h"
#include "platform/fs.h"
#include "unit/platform/run_helper.h"

namespace {

class LaunchTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = plat::MakeTempDir("kelv-launch");
    if (dir_.back() != plat::kPathSep) dir_ += plat::kPathSep;
  }
  void TearDown() override {
    plat::RemoveFolderLink(dir_ + "link");
    plat::RemoveTree(dir_);
  }
  bool WaitForFile(const std::string& path, std::string* content) {
    for (int i = 0; i < 100; ++i) {
      if (plat::ReadWholeFile(path, content) && content->find("end\n") != std::string::npos)
        return true;
      plat::SleepMs(50);
    }
    return false;
  }

  std::string dir_;
};

TEST_F(LaunchTest, DetachedProgramRunsInItsFolderOnItsOwn) {
  if (!OnPosix()) GTEST_SKIP() << "uses sh";
  plat::CreateDirs(dir_ + "work");
  std::string record = dir_ + "record.txt";
  std::string error;
  // It reports its folder, its arguments, whether it has standard input
  // from us (it should read end-of-file at once) and its session.
  ASSERT_TRUE(plat::StartDetached(
      "sh",
      {"-c",
       "{ pwd; echo \"$1\"; read x && echo input || echo no-input; cut -d' ' -f6 /proc/$$/stat; "
       "echo end; } > '" +
           record + "'",
       "sh", "one arg"},
      dir_ + "work", &error))
      << error;
  std::string content;
  ASSERT_TRUE(WaitForFile(record, &content));
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = content.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(content.substr(start, nl - start));
  ASSERT_EQ(lines.size(), 5u) << content;
  EXPECT_EQ(lines[0], dir_ + "work");
  EXPECT_EQ(lines[1], "one arg");
  EXPECT_EQ(lines[2], "no-input");
  // The shell run here is in our session; the detached one is not.
  TRunResult ours = RunShell("cut -d' ' -f6 /proc/$$/stat");
  EXPECT_NE(lines[3] + "\n", ours.output) << "a session of its own";
  EXPECT_EQ(lines[3], std::to_string(std::stol(lines[3])));
}

TEST_F(LaunchTest, ProgramsThatCannotStart) {
  std::string error;
  EXPECT_FALSE(plat::StartDetached(dir_ + "missing-program", {}, dir_, &error));
  EXPECT_FALSE(error.empty());
  error.clear();
  int code = 0;
  EXPECT_FALSE(plat::RunForOperator(dir_ + "missing-program", {}, dir_, &code, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(code, -1);
  if (!OnPosix()) return;
  error.clear();
  EXPECT_FALSE(plat::StartDetached("sh", {"-c", "true"}, dir_ + "no-such-folder", &error));
  EXPECT_NE(error.find("no-such-folder"), std::string::npos) << error;
}

TEST_F(LaunchTest, ForegroundRunWaitsAndGivesTheExitCode) {
  if (!OnPosix()) GTEST_SKIP() << "on Windows it opens a window and returns at once";
  EXPECT_FALSE(plat::kOperatorRunOpensWindow);
  int code = -1;
  std::string error;
  ASSERT_TRUE(plat::RunForOperator("sh", {"-c", "sleep 0.2; echo done > ran.txt; exit 7"}, dir_,
                                   &code, &error))
      << error;
  EXPECT_EQ(code, 7);
  EXPECT_TRUE(plat::FileExists(dir_ + "ran.txt")) << "waited for, in its folder";
}

// The DOS prompt's start: the program runs in its folder, waited for, with
// nothing of ours as its standard handles and in a process group of its own;
// a start that fails says why.
TEST_F(LaunchTest, OwnWindowRunWaitsWithNoStandardHandlesOfOurs) {
  if (!OnPosix()) GTEST_SKIP() << "uses sh";
  plat::CreateDirs(dir_ + "work");
  int code = -1;
  std::string error;
  ASSERT_TRUE(plat::RunInOwnWindow(
      "sh",
      {"-c",
       "{ pwd; read x && echo input || echo no-input; "
       "[ \"$(cut -d' ' -f5 /proc/$$/stat)\" = \"$$\" ] && echo own-group || echo our-group; "
       "echo end; } > ../record.txt; echo to-null; exit 5"},
      dir_ + "work", &code, &error))
      << error;
  EXPECT_EQ(code, 5);
  std::string content;
  ASSERT_TRUE(plat::ReadWholeFile(dir_ + "record.txt", &content));
  EXPECT_EQ(content, dir_ + "work\nno-input\nown-group\nend\n");

  const struct {
    std::string program, folder, inError;
  } failures[] = {
      {dir_ + "missing-program", dir_, "missing-program"},
      {"sh", dir_ + "no-such-folder", "no-such-folder"},
  };
  for (const auto& f : failures) {
    code = 0;
    error.clear();
    EXPECT_FALSE(plat::RunInOwnWindow(f.program, {"-c", "true"}, f.folder, &code, &error));
    EXPECT_EQ(code, -1) << f.program;
    EXPECT_FALSE(error.empty()) << f.program;
    if (f.inError == "no-such-folder") {
      EXPECT_NE(error.find(f.inError), std::string::npos) << error;
    }
  }
}

TEST_F(LaunchTest, AForegroundProgramIsHungUpWhenWeMustEnd) {
  if (!OnPosix()) GTEST_SKIP() << "on Windows it is not waited for";
  const uint64_t start = plat::TickCount64();
  int asked = 0, code = -1;
  std::string error;
  // The shell ignores the hang-up: it is killed two seconds later.
  ASSERT_TRUE(plat::RunForOperator("sh", {"-c", "trap '' HUP; sleep 30"}, dir_, &code, &error, [&] {
    return ++asked > 3;
  })) << error;
  const uint64_t took = plat::TickCount64() - start;
  EXPECT_EQ(code, 128 + 9);
  EXPECT_GE(took, 2000u);
  EXPECT_LT(took, 10000u);

  ASSERT_TRUE(
      plat::RunForOperator("sh", {"-c", "sleep 30"}, dir_, &code, &error, [] { return true; }));
  EXPECT_EQ(code, 128 + 1) << "ended by the hang-up";
}

TEST_F(LaunchTest, FolderLinksAndTheirSafeRemoval) {
  const std::string target = dir_ + "target";
  ASSERT_TRUE(plat::CreateDirs(target));
  ASSERT_TRUE(plat::WriteWholeFile(target + plat::kPathSep + "data.txt", "data"));
  const std::string link = dir_ + "link";
  std::string error;
  if (!plat::MakeFolderLink(link, target, &error)) {
    // Wine's command interpreter answers mklink /J without making a junction.
    if (!OnPosix()) GTEST_SKIP() << "this system makes no junctions: " << error;
    FAIL() << error;
  }
  EXPECT_TRUE(plat::FileExists(link + plat::kPathSep + "data.txt"));
  EXPECT_FALSE(plat::MakeFolderLink(link, target, &error)) << "something is there already";
  ASSERT_TRUE(plat::RemoveFolderLink(link));
  EXPECT_FALSE(plat::DirExists(link));
  EXPECT_TRUE(plat::FileExists(target + plat::kPathSep + "data.txt"))
      << "the target keeps its files";

  // A link whose target is gone is removed too.
  ASSERT_TRUE(plat::MakeFolderLink(link, dir_ + "gone", &error)) << error;
  EXPECT_TRUE(plat::RemoveFolderLink(link));
}

TEST_F(LaunchTest, RemovingAFolderLinkNeverTakesContent) {
  const std::string folder = dir_ + "real";
  ASSERT_TRUE(plat::CreateDirs(folder));
  ASSERT_TRUE(plat::WriteWholeFile(folder + plat::kPathSep + "data.txt", "data"));
  // A real folder goes only when it is empty.
  EXPECT_FALSE(plat::RemoveFolderLink(folder));
  EXPECT_TRUE(plat::FileExists(folder + plat::kPathSep + "data.txt"));
  EXPECT_TRUE(plat::RemoveFolderLink(dir_ + "nothing-here"));
  plat::CreateDirs(dir_ + "empty");
  EXPECT_TRUE(plat::RemoveFolderLink(dir_ + "empty"));
  EXPECT_FALSE(plat::DirExists(dir_ + "empty"));
}

}  // namespace
