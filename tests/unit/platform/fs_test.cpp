#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "acl_probe.h"
#include "run_helper.h"

namespace {

class FsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = plat::MakeTempDir("kelvfs");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { plat::RemoveTree(dir_); }
  std::string In(const std::string& name) const { return dir_ + "/" + name; }
  std::string Read(const std::string& path) const {
    std::string s;
    return plat::ReadWholeFile(path, &s) ? s : "<unreadable>";
  }
  std::string Mode(const std::string& path) const {
    return RunToEnd("stat", {"-c", "%a", path}).output;
  }
  std::string dir_;
};

TEST_F(FsTest, WriteReadAppendAndCopyKeepBytes) {
  const std::string bytes("line1\r\nline2\0\xff\r\n", 16);
  ASSERT_TRUE(plat::WriteWholeFile(In("a"), bytes));
  EXPECT_EQ(Read(In("a")), bytes);
  ASSERT_TRUE(plat::WriteWholeFile(In("a"), "short"));  // truncates
  EXPECT_EQ(Read(In("a")), "short");
  ASSERT_TRUE(plat::AppendToFile(In("b"), "one "));  // creates
  ASSERT_TRUE(plat::AppendToFile(In("b"), "two"));
  EXPECT_EQ(Read(In("b")), "one two");
  ASSERT_TRUE(plat::CopyFileBytes(In("b"), In("c")));
  EXPECT_EQ(Read(In("c")), "one two");
  EXPECT_FALSE(plat::CopyFileBytes(In("missing"), In("d")));
  EXPECT_FALSE(plat::FileExists(In("d")));

  std::string out = "kept";
  EXPECT_FALSE(plat::ReadWholeFile(In("missing"), &out));
  EXPECT_FALSE(plat::ReadWholeFile(dir_, &out));
  EXPECT_EQ(out, "kept");
  EXPECT_FALSE(plat::WriteWholeFile(In("no/such/folder/x"), "x"));
}

// Written over in place: whatever the old length, the file holds exactly the
// new bytes (a shorter rewrite leaves no tail of the old one).
TEST_F(FsTest, OverwriteLeavesExactlyTheNewBytes) {
  static const char kLonger[] = "0\r\n0\r\n38400\r\nA long user name\0\xff\r\n";
  const std::string longer(kLonger, sizeof kLonger - 1);
  const struct {
    std::string before;  // empty: no file yet
    std::string after;
  } cases[] = {
      {"", longer},           // creates
      {longer, "short\r\n"},  // shorter: cut to length
      {"short", longer},      // longer: grows
      {longer, longer},       // same length
      {"something", ""},      // empty
  };
  for (const auto& c : cases) {
    plat::RemoveFile(In("drop"));
    if (!c.before.empty()) {
      ASSERT_TRUE(plat::WriteWholeFile(In("drop"), c.before));
    }
    ASSERT_TRUE(plat::OverwriteFile(In("drop"), c.after));
    EXPECT_EQ(Read(In("drop")), c.after) << "before: " << c.before.size() << " bytes";
  }
  EXPECT_FALSE(plat::OverwriteFile(In("no/such/folder/x"), "x"));
}

TEST_F(FsTest, ExistenceAndFolderMaking) {
  ASSERT_TRUE(plat::WriteWholeFile(In("f"), ""));
  EXPECT_TRUE(plat::FileExists(In("f")));
  EXPECT_FALSE(plat::DirExists(In("f")));
  EXPECT_TRUE(plat::DirExists(dir_));
  EXPECT_FALSE(plat::FileExists(dir_));
  EXPECT_FALSE(plat::FileExists(""));

  EXPECT_TRUE(plat::CreateDirs(In("x/y/z/")));
  EXPECT_TRUE(plat::DirExists(In("x/y/z")));
  EXPECT_TRUE(plat::CreateDirs(In("x/y")));  // already there
  EXPECT_FALSE(plat::CreateDirs(In("f/sub")));  // a file is in the way

  EXPECT_TRUE(plat::RemoveFile(In("f")));
  EXPECT_FALSE(plat::FileExists(In("f")));
  EXPECT_TRUE(plat::RemoveFile(In("f")));  // gone already counts
  EXPECT_TRUE(plat::RemoveTree(In("x")));
  EXPECT_FALSE(plat::DirExists(In("x")));
}

TEST_F(FsTest, ReplaceFileAtomicSwapsWholeContent) {
  std::string error;
  ASSERT_TRUE(plat::ReplaceFileAtomic(In("data"), "first", &error)) << error;
  EXPECT_EQ(Read(In("data")), "first");
  ASSERT_TRUE(plat::ReplaceFileAtomic(In("data"), "second, longer", &error)) << error;
  EXPECT_EQ(Read(In("data")), "second, longer");
  ASSERT_TRUE(plat::ReplaceFileAtomic(In("data"), "", &error)) << error;
  EXPECT_EQ(Read(In("data")), "");
  EXPECT_FALSE(plat::FileExists(In("data.tmp")));
}

TEST_F(FsTest, ReplaceFileAtomicKeepsOwnerOnlyMode) {
  if (!OnPosix()) GTEST_SKIP() << "reads POSIX file modes";
  std::string error;
  ASSERT_TRUE(plat::WriteWholeFile(In("secret"), "old"));
  ASSERT_TRUE(plat::SetOwnerOnly(In("secret")));
  EXPECT_EQ(Mode(In("secret")), "600\n");
  ASSERT_TRUE(plat::ReplaceFileAtomic(In("secret"), "new", &error)) << error;
  EXPECT_EQ(Mode(In("secret")), "600\n");
  ASSERT_TRUE(plat::ReplaceFileAtomic(In("fresh"), "x", &error)) << error;
  EXPECT_EQ(Mode(In("fresh")), "644\n");
  // Asked for, an older file open to all becomes owner-only, and a new one
  // is made so.
  ASSERT_TRUE(plat::ReplaceFileAtomic(In("fresh"), "y", &error, true)) << error;
  EXPECT_EQ(Mode(In("fresh")), "600\n");
  ASSERT_TRUE(plat::ReplaceFileAtomic(In("new"), "z", &error, true)) << error;
  EXPECT_EQ(Mode(In("new")), "600\n");
}

TEST_F(FsTest, OwnerOnlyReplaceAndCheck) {
  // On both platforms: the owner-only check follows the replace.
  if (!OwnerOnlyIsKept(dir_)) GTEST_SKIP() << "this system does not keep file ACLs (Wine)";
  std::string error;
  ASSERT_TRUE(plat::ReplaceFileAtomic(In("open"), "x", &error)) << error;
  EXPECT_FALSE(plat::IsOwnerOnly(In("open")));
  ASSERT_TRUE(plat::ReplaceFileAtomic(In("open"), "y", &error, true)) << error;
  EXPECT_TRUE(plat::IsOwnerOnly(In("open")));
  EXPECT_EQ(Read(In("open")), "y");
  // A plain replace keeps it owner-only.
  ASSERT_TRUE(plat::ReplaceFileAtomic(In("open"), "z", &error)) << error;
  EXPECT_TRUE(plat::IsOwnerOnly(In("open")));
  long long size = 0;
  ASSERT_TRUE(plat::FileSize(In("open"), &size));
  EXPECT_EQ(size, 1);
  ASSERT_TRUE(plat::RenameFile(In("open"), In("moved")));
  EXPECT_FALSE(plat::FileExists(In("open")));
  EXPECT_EQ(Read(In("moved")), "z");
  EXPECT_FALSE(plat::FileSize(In("open"), &size));
}

TEST_F(FsTest, ReplaceFileAtomicFailureLeavesOldFile) {
  ASSERT_TRUE(plat::WriteWholeFile(In("data"), "old"));
  std::string error;
  // The temporary name is taken by a folder: the new file cannot be written.
  const std::string blocker = plat::TempFileName(In("data"));
  ASSERT_TRUE(plat::CreateDirs(blocker));
  EXPECT_FALSE(plat::ReplaceFileAtomic(In("data"), "new", &error));
  EXPECT_NE(error.find(blocker), std::string::npos) << error;
  EXPECT_EQ(Read(In("data")), "old");
  EXPECT_TRUE(plat::DirExists(blocker));
  // The next replace takes a name of its own.
  EXPECT_TRUE(plat::ReplaceFileAtomic(In("data"), "newer", &error)) << error;
  EXPECT_EQ(Read(In("data")), "newer");

  // The target itself is a folder.
  ASSERT_TRUE(plat::CreateDirs(In("folder")));
  error.clear();
  EXPECT_FALSE(plat::ReplaceFileAtomic(In("folder"), "new", &error));
  EXPECT_NE(error.find("folder"), std::string::npos) << error;
  EXPECT_TRUE(plat::DirExists(In("folder")));
  EXPECT_FALSE(plat::FileExists(In("folder.tmp")));

  // Missing parent folder.
  EXPECT_FALSE(plat::ReplaceFileAtomic(In("none/data"), "new", nullptr));
}

TEST_F(FsTest, ReplaceFileAtomicIgnoresLeftoverTemporary) {
  ASSERT_TRUE(plat::WriteWholeFile(In("data"), "old"));
  // Older versions' fixed name, and a leftover of a process that had this
  // process's id and reached the same count: neither is written through.
  ASSERT_TRUE(plat::WriteWholeFile(In("data.tmp"), "half-written leftover, longer than new"));
  ASSERT_TRUE(plat::WriteWholeFile(plat::TempFileName(In("data")), "another leftover"));
  std::string error;
  ASSERT_TRUE(plat::ReplaceFileAtomic(In("data"), "new", &error)) << error;
  EXPECT_EQ(Read(In("data")), "new");
  EXPECT_EQ(Read(In("data.tmp")), "half-written leftover, longer than new");

  // A leftover that is a link must not lead the write to another file.
  ASSERT_TRUE(plat::WriteWholeFile(In("other"), "untouched"));
  if (RunToEnd("ln", {"-s", In("other"), plat::TempFileName(In("data"))}).exitCode != 0)
    GTEST_SKIP() << "no symbolic links here";
  ASSERT_TRUE(plat::ReplaceFileAtomic(In("data"), "newer", &error)) << error;
  EXPECT_EQ(Read(In("data")), "newer");
  EXPECT_EQ(Read(In("other")), "untouched");
}

TEST_F(FsTest, ReplaceFileAtomicInReadOnlyFolderLeavesOldFile) {
  ASSERT_TRUE(plat::CreateDirs(In("ro")));
  ASSERT_TRUE(plat::WriteWholeFile(In("ro/data"), "old"));
  ASSERT_TRUE(plat::SetOwnerOnly(In("ro")));  // 0600: no search, no entry changes
  const bool denied = !plat::WriteWholeFile(In("ro/probe"), "x");
  if (denied) {
    std::string error;
    EXPECT_FALSE(plat::ReplaceFileAtomic(In("ro/data"), "new", &error));
    EXPECT_FALSE(error.empty());
  }
  RunToEnd("chmod", {"755", In("ro")});
  EXPECT_EQ(Read(In("ro/data")), "old");
  for (const std::string& name : plat::ListFiles(In("ro")))
    EXPECT_EQ(name.find("data.tmp"), std::string::npos) << name;
  if (denied) return;
  // Folder modes do not bind the superuser: run this same test again as an
  // unprivileged user, where they do.
  const std::string self = "FsTest.ReplaceFileAtomicInReadOnlyFolderLeavesOldFile";
  TRunResult r = RunToEnd("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups",
                                      plat::ExecutablePath(), "--gtest_filter=" + self});
  if (!r.started || r.output.find("[ RUN      ] " + self) == std::string::npos)
    GTEST_SKIP() << "cannot drop rights to check folder modes: " << r.error << r.output;
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("SKIPPED"), std::string::npos) << r.output;
}

TEST_F(FsTest, ListFilesGivesRegularFilesOnly) {
  ASSERT_TRUE(plat::WriteWholeFile(In("b.txt"), ""));
  ASSERT_TRUE(plat::WriteWholeFile(In("A.DAT"), ""));
  ASSERT_TRUE(plat::CreateDirs(In("sub")));
  // Links where the system has the tool: a link to a file counts as a file.
  const bool linked = RunToEnd("ln", {"-s", "b.txt", In("link")}).exitCode == 0;
  RunToEnd("ln", {"-s", "sub", In("dirlink")});
  std::vector<std::string> names = plat::ListFiles(dir_);
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected{"A.DAT", "b.txt"};
  if (linked) expected.push_back("link");
  EXPECT_EQ(names, expected);
  EXPECT_TRUE(plat::ListFiles(In("missing")).empty());
}

TEST_F(FsTest, FindNameNoCasePrefersExactMatch) {
  ASSERT_TRUE(plat::WriteWholeFile(In("Kelv.INI"), ""));
  ASSERT_TRUE(plat::WriteWholeFile(In("player.bin"), ""));
  ASSERT_TRUE(plat::WriteWholeFile(In("PLAYER.BIN"), ""));
  ASSERT_TRUE(plat::CreateDirs(In("Text")));
  // Where the file system ignores case, the second write reused player.bin.
  const bool twoPlayers = plat::ListFiles(dir_).size() == 3;
  struct {
    const char* asked;
    bool found;
    const char* real;
  } cases[] = {
      {"kelv.ini", true, "Kelv.INI"},   {"KELV.INI", true, "Kelv.INI"},
      {"Kelv.INI", true, "Kelv.INI"},   {"player.bin", true, "player.bin"},
      {"PLAYER.BIN", true, twoPlayers ? "PLAYER.BIN" : "player.bin"}, {"text", true, "Text"},
      {"kelv.in", false, ""},           {"kelv.inii", false, ""},
      {"", false, ""},                  {"x/kelv.ini", false, ""},
  };
  for (const auto& c : cases) {
    std::string real = "<none>";
    EXPECT_EQ(plat::FindNameNoCase(dir_, c.asked, &real), c.found) << c.asked;
    if (c.found) {
      EXPECT_EQ(real, c.real) << c.asked;
    }
  }
  std::string real;
  EXPECT_FALSE(plat::FindNameNoCase(In("missing"), "kelv.ini", &real));
}

// `path` written with '/', in the platform's own spelling.
std::string Native(std::string path) {
  std::replace(path.begin(), path.end(), '/', plat::kPathSep);
  return path;
}

TEST(FullPath, ResolvesDotsAndSlashes) {
  // Rooted paths stay on the root they name ("/" here, the current drive's
  // root on Windows); the results are relative to that root.
  const std::string root = plat::FullPath("/");
  ASSERT_FALSE(root.empty());
  EXPECT_EQ(root.back(), plat::kPathSep);
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"/a/b/c", "a/b/c"},   {"/a/./b//c/../d", "a/b/d"}, {"/a/b/", "a/b/"},
      {"/a/b/../", "a/"},    {"/a/b/..", "a"},            {"/..", ""},
      {"/../../x", "x"},     {"/", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::FullPath(c.in), root + Native(c.out)) << c.in;
  // Two leading separators name a network share on Windows.
  if (OnPosix()) {
    EXPECT_EQ(plat::FullPath("//a///b"), "/a/b");
  }

  std::string cwd = plat::FullPath(".");
  ASSERT_FALSE(cwd.empty());
  EXPECT_EQ(plat::FullPath(cwd), cwd);
  EXPECT_NE(cwd.back(), plat::kPathSep);
  const std::string base = cwd.back() == plat::kPathSep ? cwd : cwd + plat::kPathSep;
  EXPECT_EQ(plat::FullPath("x/../y/z"), base + Native("y/z"));
  EXPECT_EQ(plat::FullPath("sub/"), base + Native("sub/"));
  EXPECT_EQ(plat::FullPath(""), cwd);
}

TEST(FsMisc, ExecutableTempDirAndErrorText) {
  std::string exe = plat::ExecutablePath();
  ASSERT_NE(exe.rfind(plat::kPathSep), std::string::npos) << exe;
  const std::string exeName = exe.substr(exe.rfind(plat::kPathSep) + 1);
  EXPECT_TRUE(exeName == "unit_platform" || exeName == "unit_platform.exe") << exe;
  EXPECT_TRUE(plat::FileExists(exe));

  std::string a = plat::MakeTempDir("kelvtmp"), b = plat::MakeTempDir("kelvtmp");
  EXPECT_TRUE(plat::DirExists(a));
  EXPECT_TRUE(plat::DirExists(b));
  EXPECT_NE(a, b);
  EXPECT_NE(a.find("kelvtmp"), std::string::npos);
  // A missing file in an existing folder: ENOENT and ERROR_FILE_NOT_FOUND
  // are both 2.
  std::string dummy;
  EXPECT_FALSE(plat::ReadWholeFile(a + plat::kPathSep + "missing", &dummy));
  EXPECT_EQ(plat::LastSysError(), 2);
  EXPECT_TRUE(plat::RemoveTree(a));
  EXPECT_TRUE(plat::RemoveTree(b));
  EXPECT_TRUE(plat::RemoveTree(a));  // gone already

  const std::string text = plat::SysErrorText(2);
  ASSERT_FALSE(text.empty());
  if (OnPosix()) {
    EXPECT_EQ(text, "No such file or directory");
  }
  EXPECT_NE(text, "error 2");   // the system's own description
  EXPECT_NE(text.back(), '.');  // embedded in longer lines
  EXPECT_NE(text.back(), '\n');
}

}  // namespace
