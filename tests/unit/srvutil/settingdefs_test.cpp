// Every setting is described once; these tests hold each description to
// what the default file, the reading, -check, set and the listing the
// settings editor loads do with it, so that a setting added to the table
// cannot be left out of one of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "fixture.h"
#include "server/srvutil/settings.h"

namespace {

using TSettingDefsTest = TServerDirTest;

// A value the setting accepts and that differs from its default.
std::string OtherValue(const TSettingDef& def) {
  switch (def.Kind) {
    case TSettingKind::YesNo:
      return std::string(def.Default) == "1" ? "0" : "1";
    case TSettingKind::Port:
      return "4321";
    case TSettingKind::Number:
      return std::to_string(def.Min + 1 <= def.Max ? def.Min + 1 : def.Max);
    case TSettingKind::Text:
      if (def.Choices) return SplitAt(def.Choices, ',').back();
      // Bind must stay an address: a malformed one is a warning of its own.
      if (std::string(def.Key) == "Bind") return "127.0.0.1";
      return "changed";
  }
  return "";
}

TEST(SettingDefs, EachDescriptionIsComplete) {
  for (const auto* table : {&kServerSettingDefs, &kGameSettingDefs}) {
    for (const TSettingDef& def : *table) {
      SCOPED_TRACE(def.Key);
      ASSERT_NE(def.Label, nullptr);
      ASSERT_NE(def.Help, nullptr);
      EXPECT_GT(std::string(def.Label).size(), 0u);
      // The editor shows " " + help on an 80-column row, whose last column
      // stays empty: it must fit whole.
      EXPECT_LE(std::string(def.Help).size(), 77u);
      EXPECT_LE(std::string(def.Label).size(), 30u);
      if (def.Kind == TSettingKind::Number) {
        EXPECT_LT(def.Min, def.Max);
      }
      // The default and the new file's value are values an edit accepts.
      std::string value = def.Default;
      if (std::string(def.Key) != "Dir") {
        EXPECT_TRUE(ValidateSetting(def, value).ok());
      }
      if (def.FileValue != nullptr) {
        value = def.FileValue;
        EXPECT_TRUE(ValidateSetting(def, value).ok());
      }
      // One entry per key.
      EXPECT_EQ(FindSettingDef(*table, def.Key), &def);
    }
  }
}

TEST_F(TSettingDefsTest, EverySettingIsInTheDefaultFileCheckSetAndTheListing) {
  // The default file names every server setting once, and reads back with
  // no warning: every described key is read, nothing read is undescribed.
  // (The [Game A] section is left out: its Name is the game's.)
  const std::string all = DefaultSettingsText();
  const size_t game = all.find("[Game A]"), more = all.find("[Server]", game);
  ASSERT_NE(more, std::string::npos);
  const std::string text = all.substr(0, game) + all.substr(more);
  for (const TSettingDef& def : kServerSettingDefs) {
    const std::string line = std::string("\r\n") + def.Key + "=" + DefaultFileValue(def) + "\r\n";
    const size_t at = text.find(line);
    EXPECT_NE(at, std::string::npos) << def.Key;
    EXPECT_EQ(text.find(std::string("\r\n") + def.Key + "=", at + 1), std::string::npos) << def.Key;
  }
  ASSERT_TRUE(LoadSettings().ok());
  std::vector<std::string> out;
  EXPECT_EQ(CheckSettings(out), 0);
  EXPECT_TRUE(out.empty()) << out.front();

  // set takes each one, -check knows it, and the listing the editor loads
  // shows the new value.
  for (const TSettingDef& def : kServerSettingDefs) {
    const std::string value = OtherValue(def);
    EXPECT_TRUE(SetServerSetting(LowerAscii(def.Key), value).ok()) << def.Key;
  }
  out.clear();
  EXPECT_EQ(CheckSettings(out), 0);
  for (const std::string& w : out) ADD_FAILURE() << w;
  std::vector<std::string> listed;
  ListSettings(listed);
  for (const TSettingDef& def : kServerSettingDefs) {
    const std::string want = std::string("S\t") + def.Key + "\t" + OtherValue(def);
    bool found = false;
    for (const std::string& l : listed) found = found || l == want;
    EXPECT_TRUE(found) << want;
  }
}

TEST_F(TSettingDefsTest, RangesHoldForEditsAndForTheFile) {
  for (const TSettingDef& def : kServerSettingDefs) {
    if (def.Kind != TSettingKind::Number) continue;
    SCOPED_TRACE(def.Key);
    // Out of range: refused by set, the file left as it was.
    WriteFile("kelvsrv.ini", "[Server]\r\n");
    const std::string above = std::to_string(static_cast<long long>(def.Max) + 1);
    const std::string below = std::to_string(def.Min - 1);
    EXPECT_FALSE(SetServerSetting(def.Key, above).ok());
    EXPECT_FALSE(SetServerSetting(def.Key, below).ok());
    EXPECT_EQ(ReadFile("kelvsrv.ini"), "[Server]\r\n");
    EXPECT_TRUE(SetServerSetting(def.Key, std::to_string(def.Max)).ok());
    // Out of range in the file: -check names the key.
    WriteFile("kelvsrv.ini", "[Server]\r\n" + std::string(def.Key) + "=" + above + "\r\n");
    std::vector<std::string> out;
    EXPECT_EQ(CheckSettings(out), 1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NE(out[0].find(def.Key), std::string::npos) << out[0];
    EXPECT_NE(out[0].find("out of range"), std::string::npos) << out[0];
  }
}

TEST_F(TSettingDefsTest, NewerSettingsTakeTheirDescribedValues) {
  // -check reports a key the table does not describe, and only that one.
  WriteFile("kelvsrv.ini", "[Server]\r\nLogMaxKB=64\r\nLogKeep=3\r\nNoSuchKey=1\r\n");
  std::vector<std::string> out;
  EXPECT_EQ(CheckSettings(out), 1);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NE(out[0].find("NoSuchKey is not a known setting"), std::string::npos) << out[0];
  ASSERT_TRUE(LoadSettings().ok());
  EXPECT_EQ(CurrentCfg()->LogMaxKB, 64);
  EXPECT_EQ(CurrentCfg()->LogKeep, 3);
  // set LogMaxKB 1 (the sysop's first try) is a setting now, and words
  // that are not one of a setting's choices are refused with them.
  EXPECT_TRUE(SetServerSetting("LogMaxKB", "1").ok());
  EXPECT_EQ(SetServerSetting("CallerCharset", "ebcdic").message, "auto, cp437 or utf8");
  EXPECT_TRUE(SetServerSetting("CallerCharset", "UTF8").ok());
  EXPECT_TRUE(SetServerSetting("WebPort", "0").ok());
  EXPECT_EQ(SetServerSetting("WebPort", "-1").message, "a port is a number from 0 (off) to 65535");
  // A guard key may be put back to blank (its default, loopback exempt).
  EXPECT_TRUE(SetServerSetting("MaxPerAddress", "2").ok());
  EXPECT_TRUE(SetServerSetting("MaxPerAddress", "").ok());
  ASSERT_TRUE(LoadSettings().ok());
  EXPECT_EQ(CurrentCfg()->MaxPerAddress, 4);
  EXPECT_FALSE(CurrentCfg()->GuardLoopback);
  EXPECT_EQ(CurrentCfg()->LogMaxKB, 1);
  EXPECT_EQ(CurrentCfg()->CallerCharset, TCharsetMode::Utf8);
}

}  // namespace
