// The [Server] keys of the address guard: read from the file only, with
// their defaults when missing, and their presence making loopback count.
#include <gtest/gtest.h>

#include <string>

#include "fixture.h"
#include "server/srvutil/settings.h"

namespace {

using TGuardSettingsTest = TServerDirTest;

TEST_F(TGuardSettingsTest, DefaultsWhenMissingAndBlankInTheDefaultFile) {
  ASSERT_TRUE(LoadSettings().ok());
  const TCfgSnapshot cfg = CurrentCfg();
  EXPECT_EQ(cfg->MaxPerAddress, 4);
  EXPECT_EQ(cfg->BanMinutes, 10);
  EXPECT_EQ(cfg->BanFailures, 5);
  EXPECT_EQ(cfg->BanConnects, 30);
  EXPECT_FALSE(cfg->GuardLoopback);
  // A new server's file names them, blank, so that callers from this
  // computer stay unguarded until the sysop gives a value.
  for (const char* key : {"MaxPerAddress", "BanMinutes", "BanFailures", "BanConnects"})
    EXPECT_NE(DefaultSettingsText().find(std::string("\r\n") + key + "=\r\n"), std::string::npos)
        << key;
}

TEST_F(TGuardSettingsTest, ValuesAreReadAndAnySetKeyGuardsLoopback) {
  const struct {
    const char* lines;
    int maxPer, banMinutes, failures, connects;
    bool loopback;
  } cases[] = {
      {"MaxPerAddress=2\n", 2, 10, 5, 30, true},
      {"BanMinutes=0\n", 4, 0, 5, 30, true},
      {"BanFailures= 7 \nBanConnects=100\n", 4, 10, 7, 100, true},
      {"MaxPerAddress=-3\n", 0, 10, 5, 30, true},  // below 0: no limit
      {"MaxPerAddress=\n", 4, 10, 5, 30, false},   // blank: as if missing
      {"Name=X\n", 4, 10, 5, 30, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    WriteFile("kelvsrv.ini", std::string("[Server]\n") + c.lines);
    ASSERT_TRUE(LoadSettings().ok());
    const TCfgSnapshot cfg = CurrentCfg();
    EXPECT_EQ(cfg->MaxPerAddress, c.maxPer);
    EXPECT_EQ(cfg->BanMinutes, c.banMinutes);
    EXPECT_EQ(cfg->BanFailures, c.failures);
    EXPECT_EQ(cfg->BanConnects, c.connects);
    EXPECT_EQ(cfg->GuardLoopback, c.loopback);
  }
}

TEST_F(TGuardSettingsTest, TheKeysAreKnownToTheFileTable) {
  for (const char* key : {"MaxPerAddress", "BanMinutes", "BanFailures", "BanConnects"}) {
    bool known = false;
    for (const TSettingDef& def : kServerSettingDefs)
      known = known || std::string(def.Key) == key;
    EXPECT_TRUE(known) << key;
  }
}

}  // namespace
