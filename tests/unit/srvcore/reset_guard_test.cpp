// The console's reset never aims at the server's own folder: a game whose Dir
// is the server folder or one above it is not reset, and its set-up program
// is not run.
#include <gtest/gtest.h>

#include "command_run.h"
#include "platform/fs.h"
#include "server/srvconn/slots.h"
#include "unit/srvcore/srvcore_fixture.h"

namespace {

using ResetGuardTest = TServerDirTest;

TEST_F(ResetGuardTest, AGameFolderThatHoldsTheServerIsNotReset) {
  SetSlotCount(2);
  for (const char* dir : {".", "games\\..", "..", "games/A/../.."}) {
    SCOPED_TRACE(dir);
    // A set-up program that would leave a mark if it ran.
    ASSERT_TRUE(plat::WriteWholeFile(
        SettingsPath(), std::string("[Server]\r\nLogFile=\r\nConfigExe=") + plat::ExecutablePath() +
                            "\r\n\r\n[Game A]\r\nDir=" + dir + "\r\n"));
    const TResult settings = LoadSettings();
    ASSERT_TRUE(settings.ok()) << settings.message;
    const std::string gameDir = CurrentCfg()->Games.at(0).Dir;
    TRun run = RunCommand("reset A");
    EXPECT_EQ(run.out,
              TLines{"Game A's folder " + gameDir + " holds the server's own files; not reset."});
    EXPECT_TRUE(run.log.empty());
    EXPECT_TRUE(GameOpen(CurrentCfg()->Games.at(0)));
  }
  // The server's own files are all still there.
  EXPECT_TRUE(plat::FileExists(SettingsPath()));
  SetSlotCount(0);
}

}  // namespace
