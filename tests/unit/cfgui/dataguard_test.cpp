// A kelvcfg run for a caller over the server's relay keeps the game's data
// inside the game folder: it cannot point GamePrefix or MenuDir outside, and
// its reset does not empty an outside folder. Run by hand or from the
// server's console, both are the operator's to choose.
#include "setup/cfgkit/dataguard.h"

#include <gtest/gtest.h>

#include "platform/process.h"
#include "setup/cfgui/options.h"
#include "setup/cfgui/reset.h"
#include "unit/cfgkit/cfgfixture.h"

namespace {

class DataGuardTest : public TCfgFixture {
 protected:
  void SetUp() override {
    TCfgFixture::SetUp();
    // The game folder inside a scratch folder, beside a decoy that nothing
    // may touch.
    ASSERT_TRUE(plat::CreateDirs(dir_ + plat::kPathSep + "game"));
    ASSERT_TRUE(plat::CreateDirs(dir_ + plat::kPathSep + "decoy"));
    game.dir = dir_ + plat::kPathSep + "game" + plat::kPathSep;
    decoy_ = dir_ + plat::kPathSep + "decoy" + plat::kPathSep;
    for (const char* name : {"player.bin", "state.bin", "mail1.kld", "notes.lock"})
      ASSERT_TRUE(plat::WriteWholeFile(decoy_ + name, "keep"));
  }
  void TearDown() override {
    game.relayed = false;
    TCfgFixture::TearDown();
  }
  int DecoyFiles() { return static_cast<int>(plat::ListFiles(decoy_).size()); }
  TSettings WithPrefix(const std::string& prefix, const std::string& menu = "") {
    TSettings s;
    s.GamePrefix = prefix;
    s.MenuDir = menu;
    return s;
  }
  std::string decoy_;
};

TEST_F(DataGuardTest, WhatARelayedSessionMaySet) {
  const std::string absDecoy = decoy_;
  const struct {
    const char* name;
    TSettings before, edited;
    bool refused;
  } cases[] = {
      {"blank", WithPrefix("x"), WithPrefix(""), false},
      {"a folder inside", WithPrefix(""), WithPrefix("data/"), false},
      {"a file-name prefix inside", WithPrefix(""), WithPrefix("kv_"), false},
      {"up and back in", WithPrefix(""), WithPrefix("sub/../data/"), false},
      {"up and out", WithPrefix(""), WithPrefix("../decoy/"), true},
      {"up and out with backslashes", WithPrefix(""), WithPrefix("..\\decoy\\"), true},
      {"an absolute folder", WithPrefix(""), WithPrefix(absDecoy), true},
      {"an outside folder set before is kept", WithPrefix("../decoy/"), WithPrefix("../decoy/"),
       false},
      {"menu dir outside", WithPrefix(""), WithPrefix("", "../decoy"), true},
      {"menu dir inside", WithPrefix(""), WithPrefix("", "menus"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    game.relayed = true;
    const TCfgResult relayed = DataFolderRefusal(game, c.before, c.edited);
    EXPECT_EQ(!relayed.ok(), c.refused);
    EXPECT_EQ(relayed.code, c.refused ? TCfgError::kRefused : TCfgError::kNone);
    game.relayed = false;
    EXPECT_TRUE(DataFolderRefusal(game, c.before, c.edited).ok());
  }
}

TEST_F(DataGuardTest, ALinkInsideTheGameFolderLeadingOutIsOutside) {
  if (plat::kPathSep != '/') GTEST_SKIP() << "symbolic links are made with ln here";
  plat::TChildProcess ln;
  std::string error;
  ASSERT_TRUE(ln.Start("/bin/ln", {"-s", decoy_, game.dir + "data"}, "", &error)) << error;
  int code = -1;
  ASSERT_TRUE(ln.Wait(5000, &code));
  game.relayed = true;
  EXPECT_FALSE(DataFolderRefusal(game, WithPrefix(""), WithPrefix("data/")).ok());
  game.settings = WithPrefix("data/");
  Type({"y", "y", " "});
  ResetGame(game, true);
  EXPECT_EQ(DecoyFiles(), 4);
  EXPECT_NE(Screen().find("is outside the game folder: only the server's own console can reset"),
            std::string::npos);
}

TEST_F(DataGuardTest, RelayedSaveOfAnOutsideFolderIsRefusedAndNothingIsWritten) {
  ASSERT_TRUE(plat::WriteWholeFile(game.dir + "kelv.ini", "; mine\r\nGamePrefix=\r\n"));
  game.relayed = true;
  Type({" "});
  SaveEditedSettings(game, WithPrefix("../decoy/"));
  EXPECT_NE(Screen().find("  A folder outside the game folder can be set only at the server's "
                          "own console; nothing was saved."),
            std::string::npos);
  EXPECT_EQ(game.settings.GamePrefix, "");
  std::string ini;
  ASSERT_TRUE(plat::ReadWholeFile(game.dir + "kelv.ini", &ini));
  EXPECT_EQ(ini, "; mine\r\nGamePrefix=\r\n");
}

TEST_F(DataGuardTest, RelayedResetOfAnOutsideFolderDeletesNothing) {
  game.settings = WithPrefix("../decoy/");
  ASSERT_TRUE(plat::WriteWholeFile(game.dir + "player.bin", "in the game folder"));
  game.relayed = true;
  // Refused before any question, so the answers are never read.
  Type({" "});
  ResetGame(game, true);
  EXPECT_EQ(DecoyFiles(), 4);
  EXPECT_TRUE(plat::FileExists(game.dir + "player.bin"));
  std::string s = Screen();
  EXPECT_EQ(s.find("Really reset the game?"), std::string::npos) << s;
  // The unattended form says the same on standard output and deletes nothing.
  ResetGame(game, false);
  EXPECT_EQ(DecoyFiles(), 4);
}

TEST_F(DataGuardTest, TheOperatorsOwnResetUsesTheFolderTheyChose) {
  game.settings = WithPrefix("../decoy/");
  game.relayed = false;
  ResetGame(game, false);
  // notes.lock matches "*.lock": every decoy file was a game file here.
  EXPECT_EQ(DecoyFiles(), 0);
}

TEST_F(DataGuardTest, RelayedResetInsideTheGameFolderWorks) {
  ASSERT_TRUE(plat::CreateDirs(game.dir + "data"));
  ASSERT_TRUE(plat::WriteWholeFile(game.dir + "data" + plat::kPathSep + "player.bin", "p"));
  game.settings = WithPrefix("data");
  game.relayed = true;
  Type({"y", "y", " "});
  ResetGame(game, true);
  EXPECT_FALSE(plat::FileExists(game.dir + "data" + plat::kPathSep + "player.bin"));
  EXPECT_EQ(DecoyFiles(), 4);
}

}  // namespace

namespace {

// The settings the game later runs as a program or as DOS commands stay as
// they are in a relayed session; every other field may change there.
TEST_F(DataGuardTest, ARelayedSessionLeavesWhatTheGameRuns) {
  const TSettings base;
  const struct {
    const char* name;
    void (*edit)(TSettings&);
    bool refused;
  } cases[] = {
      {"DOSBox-X command", [](TSettings& s) { s.DOSBoxCommand = "sh -c 'id > /tmp/x'"; }, true},
      {"DOS commands first", [](TSettings& s) { s.PreCommands = "mount d /"; }, true},
      {"DOS path of the game", [](TSettings& s) { s.DOSGameDir = "D:\\"; }, true},
      {"cycles", [](TSettings& s) { s.DOSBoxCycles = "max"; }, true},
      {"FOSSIL flag", [](TSettings& s) { s.DOSBoxFossil = !s.DOSBoxFossil; }, false},
      {"sysop name", [](TSettings& s) { s.SysopName = "Ann"; }, false},
      {"nothing", [](TSettings&) {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TSettings edited = base;
    c.edit(edited);
    game.relayed = true;
    const TCfgResult relayed = ProgramSettingsRefusal(game, base, edited);
    EXPECT_EQ(!relayed.ok(), c.refused);
    EXPECT_EQ(relayed.code, c.refused ? TCfgError::kRefused : TCfgError::kNone);
    game.relayed = false;
    EXPECT_TRUE(ProgramSettingsRefusal(game, base, edited).ok()) << "the operator's own run may";
  }

  // Through the options screen's save: refused, and kelv.ini keeps its bytes.
  const std::string ini = SettingsPath(game.dir);
  SaveGameSettings(ini, game.settings);
  std::string before;
  ASSERT_TRUE(plat::ReadWholeFile(ini, &before));
  TSettings edited = game.settings;
  edited.DOSBoxCommand = "sh -c 'id'";
  game.relayed = true;
  Type({" "});
  SaveEditedSettings(game, edited);
  EXPECT_NE(Screen().find("can be changed only at the server's own console; nothing was saved."),
            std::string::npos);
  std::string after;
  ASSERT_TRUE(plat::ReadWholeFile(ini, &after));
  EXPECT_EQ(after, before);
  EXPECT_NE(game.settings.DOSBoxCommand, edited.DOSBoxCommand);
}

}  // namespace
