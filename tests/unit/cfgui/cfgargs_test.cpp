/*
 * Checks ParseCfgArgs over tables of argument lists. `-p` takes the next argument as the game
 * folder, made full and given a trailing separator unless it already ends in one. `-406` and
 * `-reset` set their flags, and the slash forms are accepted in any case while the dash forms must
 * be lower case. A missing folder, an unknown switch or an extra argument sets usage instead. It
 * also checks `-remote` and the exact usage text.
 */
#include "setup/cfgui/cfgargs.h"

#include <gtest/gtest.h>

#include "platform/fs.h"

namespace {

// The folder of this program path is the default game folder, which is why the empty argument list
// expects "/opt/kelv" plus a separator.
const std::string kProgram = std::string("/opt/kelv") + plat::kPathSep + "kelvcfg";

TEST(CfgArgsTest, Table) {
  const std::string sep(1, plat::kPathSep);
  // A rooted path gains the current drive on Windows.
  const std::string here = plat::FullPath("games");
  const struct {
    std::vector<std::string> args;
    bool usage, old, reset;
    std::string dir;  // empty: not checked
  } cases[] = {
      {{}, false, false, false, "/opt/kelv" + sep},
      {{"-p", "/srv/game"}, false, false, false, plat::FullPath("/srv/game") + sep},
      {{"-p", "/srv/game/"}, false, false, false, plat::FullPath("/srv/game/")},
      {{"-p", "games", "-reset"}, false, false, true, here + sep},
      {{"/reset", "-p", "/g"}, false, false, true, plat::FullPath("/g") + sep},
      {{"/ReSeT"}, false, false, true, ""},
      {{"/RESET"}, false, false, true, ""},
      {{"-406"}, false, true, false, ""},
      {{"/406"}, false, true, false, ""},
      {{"-406", "-reset"}, false, true, true, ""},
      {{"-p"}, true, false, false, ""},
      {{"-reset", "-p"}, true, false, false, ""},
      {{"-RESET"}, true, false, false, ""},
      {{"-Reset"}, true, false, false, ""},
      {{"-P", "/g"}, true, false, false, ""},
      {{"reset"}, true, false, false, ""},
      {{"-p", "/a", "extra"}, true, false, false, ""},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    TCfgArgs a = ParseCfgArgs(c.args, kProgram);
    EXPECT_EQ(a.usage, c.usage);
    // When usage is expected, the other fields are left unchecked.
    if (c.usage) continue;
    EXPECT_EQ(a.oldVersion, c.old);
    EXPECT_EQ(a.reset, c.reset);
    if (!c.dir.empty()) {
      EXPECT_EQ(a.gameDir, c.dir);
    }
  }
}

TEST(CfgArgsTest, RemoteIsSetOnlyByItsOwnArgument) {
  EXPECT_FALSE(ParseCfgArgs({"-p", "/g"}, kProgram).remote);
  TCfgArgs a = ParseCfgArgs({"-p", "/g", "-remote"}, kProgram);
  EXPECT_FALSE(a.usage);
  EXPECT_TRUE(a.remote);
  EXPECT_EQ(a.gameDir, plat::FullPath("/g") + std::string(1, plat::kPathSep));
  // Unlike `/reset`, `-remote` counts only in lower case with a dash: `-Remote` and `/remote` both
  // give usage.
  EXPECT_TRUE(ParseCfgArgs({"-Remote"}, kProgram).usage);
  EXPECT_TRUE(ParseCfgArgs({"/remote"}, kProgram).usage);
}

TEST(CfgArgsTest, UsageTextIsFourLines) {
  // StdLineEnd is the platform's line ending, expected after every line including the last.
  std::string end = StdLineEnd();
  EXPECT_EQ(CfgUsageText(),
            "usage: kelvcfg [-p gamedir] [-406] [-reset]" + end +
                "  -406    KELV 4.06 tools for a KELV 4.06 directory: its PLAYER.DAT player" + end +
                "          editor" + end +
                "  -reset  start a new game (players, mail, news deleted) without asking" + end);
}

}  // namespace
