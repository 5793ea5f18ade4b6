// kelvcfg ends a file error with its cause and exit code 1, never quietly
// with 0; a hang-up still ends it quietly.
#include <gtest/gtest.h>

#include "e2e/cfgrun.h"
#include "e2e/harness.h"
#include "platform/fs.h"

using namespace e2e;

TEST(KelvcfgErrors, AFileErrorEndsWithItsCauseAndExitCodeOne) {
  TTempFolder game;
  // The player file is a folder: the Players screen cannot open it.
  ASSERT_TRUE(plat::CreateDirs(game.Path("player.bin")));
  TCfgProcess cfg;
  ASSERT_TRUE(cfg.Start({"-p", game.Dir()}));
  ASSERT_TRUE(cfg.WaitFor("Choice: ", 10000)) << cfg.Output();
  cfg.Send("3");
  int code = -1;
  ASSERT_TRUE(cfg.WaitExit(10000, &code)) << cfg.Output();
  EXPECT_EQ(code, 1) << cfg.Output();
  const std::string out = cfg.Output();
  const size_t at = out.find("kelvcfg: ");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_NE(out.find(" opening '" + game.Path("player.bin") + "' (", at), std::string::npos)
      << out.substr(at);

  // Input that ends (a hang-up) is no error.
  TCfgProcess quiet;
  ASSERT_TRUE(quiet.Start({"-p", game.Dir()}));
  ASSERT_TRUE(quiet.WaitFor("Choice: ", 10000)) << quiet.Output();
  quiet.CloseInput();
  ASSERT_TRUE(quiet.WaitExit(10000, &code));
  EXPECT_EQ(code, 0) << quiet.Output();
  EXPECT_EQ(quiet.Output().find("kelvcfg: "), std::string::npos) << quiet.Output();
}
