// The path rule for what event scripts name, with the files it reaches: @del
// and @rmdir of an @#UNINSTALL quest, the file an @replace keeps, and
// @makedir. One game folder for every row:
//
//   kelv.ini  player.bin  NEW.LDY  EV.LDY  MyDir/M.TXT  MyDir/n.txt
//   MyDir/new.ldy  Empty/  away -> ../outside (x.txt)  when links can be made
#include "setup/cfgev/gamepath.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/text.h"
#include "platform/launch.h"
#include "setup/cfgev/uninstall.h"
#include "setup/cfgkit/cfgfiles.h"
#include "unit/cfgkit/cfgfixture.h"

namespace {

class ScriptPaths : public TCfgFixture {
 protected:
  void SetUp() override {
    TCfgFixture::SetUp();
    outside_ = dir_ + "-outside";
    ASSERT_TRUE(plat::CreateDirs(outside_));
    ASSERT_TRUE(plat::WriteWholeFile(outside_ + plat::kPathSep + "x.txt", "keep"));
    ASSERT_TRUE(plat::CreateDirs(Path("MyDir")));
    ASSERT_TRUE(plat::CreateDirs(Path("Empty")));
    for (const char* f : {"kelv.ini", "player.bin", "NEW.LDY"}) MakeFile(f);
    for (const char* f : {"M.TXT", "n.txt", "new.ldy"}) MakeFile(Sub("MyDir", f));
    std::string error;
    // Made, and showing the target (Wine's mklink /J leaves a plain folder).
    linked_ = plat::MakeFolderLink(Path("away"), outside_, &error) &&
              plat::FileExists(Path(Sub("away", "x.txt")));
  }
  void TearDown() override {
    plat::RemoveFolderLink(Path("away"));
    plat::RemoveTree(outside_);
    TCfgFixture::TearDown();
  }
  static std::string Sub(const std::string& dir, const std::string& name) {
    return dir + plat::kPathSep + name;
  }
  // What an @#UNINSTALL quest of these lines lists, as paths in the game
  // folder (sorted), with `keep` kept as an @replace keeps the new file.
  std::vector<std::string> Listed(const std::string& lines, const std::string& keep) {
    MakeFile("EV.LDY", "@#UNINSTALL\r\n" + lines + "\r\n");
    TLadyEv ev;
    ev.id = "EV";
    ev.file = "EV.LDY";
    const TUninstallList list = CollectUninstall(game, ev, keep);
    std::vector<std::string> out;
    for (const TUninstallItem& i : list.files) out.push_back(i.path.substr(game.dir.size()));
    for (const TUninstallItem& i : list.folders)
      out.push_back(i.path.substr(game.dir.size()) + "/");
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string outside_;
  bool linked_ = false;
};

TEST_F(ScriptPaths, UninstallAndReplaceReachOnlyWhatTheyMay) {
  const std::string m = Sub("MyDir", "M.TXT"), n = Sub("MyDir", "n.txt"),
                    sub = Sub("MyDir", "new.ldy");
  const struct {
    const char* line;
    std::vector<std::string> want;
  } cases[] = {
      // Wildcards in the game folder itself, however the folder is written.
      {"@del *.*", {}},
      {"@del .\\*.*", {}},
      {"@del ./*.*", {}},
      {"@del .\\.\\*.*", {}},
      {"@del .//*.*", {}},
      {"@del . \\*.*", {}},
      {"@del \\*.*", {}},
      // In a sub-folder: any case, either separator, empty and "." parts.
      {"@del mydir\\*.txt", {m, n}},
      {"@del MYDIR/*.TXT", {m, n}},
      {"@del .\\mydir\\\\.\\*.txt", {m, n}},
      {"@del mydir/\\m.txt", {m}},
      // Trailing dots and blanks are not part of a name.
      {"@del mydir.\\m.txt.", {m}},
      {"@del mydir \\M.TXT ", {m}},
      // A named file of the game folder itself may go.
      {"@del KELV.INI", {"kelv.ini"}},
      {"@del .\\kelv.ini", {"kelv.ini"}},
      // Out of the folder: "..", roots, drives, streams.
      {"@del mydir\\..\\kelv.ini", {}},
      {"@del ..\\outside\\x.txt", {}},
      {"@del \\kelv.ini", {}},
      {"@del /kelv.ini", {}},
      {"@del C:\\x.txt", {}},
      {"@del kelv.ini:stream", {}},
      {"@del ...\\kelv.ini", {}},
      // The file the new event keeps, however it is written; one of the
      // same name in a sub-folder is not it.
      {"@del .\\NEW.LDY", {}},
      {"@del ./new.ldy.", {}},
      {"@del mydir\\new.ldy", {sub}},
      // Folders.
      {"@rmdir empty", {"Empty/"}},
      {"@rmdir .\\EMPTY\\", {"Empty/"}},
      {"@rmdir .", {}},
      {"@rmdir .\\", {}},
      {"@rmdir mydir\\m.txt", {}},
      {"@rmdir ..\\game", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> want = c.want;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Listed(std::string(c.line), "NEW.LDY"), want);
  }
  EXPECT_EQ(Listed("@del &filename", ""), std::vector<std::string>{"EV.LDY"})
      << "without a kept file the script's own file goes";
  // An upgrade that keeps its file name: the old script's "&filename" is the
  // new event's file.
  for (const char* line :
       {"@del &filename", "@del .\\&filename", "@del ./&FILENAME.", "@del .\\.\\ev.ldy"})
    EXPECT_EQ(Listed(line, "EV.LDY"), std::vector<std::string>()) << line;
}

TEST_F(ScriptPaths, LinksAreNeitherListedNorFollowed) {
  if (!linked_) GTEST_SKIP() << "no folder link can be made here (Wine has no mklink /J)";
  for (const char* line :
       {"@del away\\x.txt", "@del away\\*.*", "@del AWAY\\*.txt", "@rmdir away", "@del away"}) {
    EXPECT_EQ(Listed(line, ""), std::vector<std::string>()) << line;
  }
  std::string error;
  EXPECT_FALSE(MakeScriptFolder(game.dir, "away\\made", &error));
  EXPECT_FALSE(plat::DirExists(Sub(outside_, "made")));
  EXPECT_TRUE(plat::FileExists(Sub(outside_, "x.txt")));
}

TEST_F(ScriptPaths, MakeDirFindsExistingFoldersInAnyCase) {
  const struct {
    const char* named;
    bool made;
    const char* where;  // what then exists in the game folder
  } cases[] = {
      {"mydir\\saves", true, "MyDir/saves"},
      {"MYDIR/Saves/deeper.", true, "MyDir/saves/deeper"},
      {".\\fresh\\\\one ", true, "fresh/one"},
      {"..\\escaped", false, ""},
      {"C:\\escaped", false, ""},
      {".", false, ""},
      {"mydir\\m.txt\\x", false, ""},  // a file in the way
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    std::string error;
    EXPECT_EQ(MakeScriptFolder(game.dir, c.named, &error), c.made) << error;
    if (*c.where) {
      std::string where = c.where;
      std::replace(where.begin(), where.end(), '/', plat::kPathSep);
      EXPECT_TRUE(plat::DirExists(Path(where)));
    }
  }
  // Never a second folder that differs from an existing one only in case.
  std::vector<plat::TBelowEntry> entries;
  ASSERT_TRUE(plat::ListBelow(game.dir, {}, &entries));
  EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                          [](const plat::TBelowEntry& e) { return SameText(e.name, "mydir"); }),
            1);
  EXPECT_FALSE(plat::DirExists(dir_ + plat::kPathSep + ".." + plat::kPathSep + "escaped"));
}

TEST(ScriptPathRule, PartsOfAPath) {
  const struct {
    const char* path;
    bool ok;
    std::vector<std::string> folders;
    const char* name;
  } cases[] = {
      {" a/b\\c.txt ", true, {"a", "b"}, "c.txt"},
      {".\\a\\.\\\\b.", true, {"a"}, "b"},
      {"a.\\b \\*.", true, {"a", "b"}, "*."},  // a pattern keeps its dot
      {"x", true, {}, "x"},
      {"", false, {}, ""},
      {".", false, {}, ""},
      {"./", false, {}, ""},
      {". \\ .", false, {}, ""},
      {"..", false, {}, ""},
      {"a\\..b", false, {}, ""},
      {"\\a", false, {}, ""},
      {"/a", false, {}, ""},
      {"c:a", false, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TScriptPath p;
    ASSERT_EQ(ParseScriptPath(c.path, &p), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(p.folders, c.folders);
    EXPECT_EQ(p.name, c.name);
  }
}

}  // namespace
