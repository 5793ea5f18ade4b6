/*
 * Tests the functions that edit kelvsrv.ini on disk: server settings, game settings, and adding or
 * deleting games. Before each test the fixture writes a hand-edited file, so every test starts
 * from the same bytes. Expected results are built from that text with one substitution, which
 * shows that spacing, case, comments and section order survive an edit. Failing edits must leave
 * the file byte-identical. Edits change only the file, never the record loaded by LoadSettings.
 */
#include <gtest/gtest.h>

#include "fixture.h"
#include "server/srvutil/settings.h"

namespace {

// A hand-edited file: odd spacing and case, comments in and between
// sections, a key missing from [Server] and games out of letter order.
const char kHandMade[] =
    "; my notes\r\n"
    "[server]\r\n"
    "Name=Home\r\n"
    "; the telnet port\r\n"
    "telnetport = 23\r\n"
    "Deny=\r\n"
    "\r\n"
    "; first game\r\n"
    "[Game B]\r\n"
    "Name=Bee\r\n"
    "; per visit\r\n"
    "TimeLimit=30\r\n"
    "\r\n"
    "; last game\r\n"
    "[Game A]\r\n"
    "Name=Ay\r\n";

class TSettingsEditTest : public TServerDirTest {
 protected:
  void SetUp() override {
    TServerDirTest::SetUp();
    // Every test starts from these exact bytes, so the expected texts below are all derived from
    // kHandMade.
    WriteFile("kelvsrv.ini", kHandMade);
  }
  // kHandMade with `from` replaced by `to` (first occurrence).
  static std::string HandMadeWith(const std::string& from, const std::string& to) {
    std::string s = kHandMade;
    size_t at = s.find(from);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return void and cannot be used in a
    // function that returns a string.
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
  }
};

TEST_F(TSettingsEditTest, SetServerSettingWritesTheCanonicalKeyInPlace) {
  // The key is matched without regard to case and the value is trimmed, so the line is rewritten
  // as "TelnetPort=2323" in place of "telnetport = 23".
  EXPECT_TRUE(SetServerSetting("TELNETPORT", " 2323 ").ok());
  EXPECT_EQ(ReadFile("kelvsrv.ini"), HandMadeWith("telnetport = 23", "TelnetPort=2323"));

  // A missing key goes after the section's last key, before the comment
  // that introduces the next section; YesNo values are stored as 1/0.
  EXPECT_TRUE(SetServerSetting("bbssignup", "no").ok());
  // BBSSignup=0 lands right after Deny=, ahead of the blank line and the "; first game" comment.
  EXPECT_EQ(ReadFile("kelvsrv.ini"), HandMadeWith("telnetport = 23\r\nDeny=\r\n",
                                                  "TelnetPort=2323\r\nDeny=\r\nBBSSignup=0\r\n"));

  std::vector<std::string> lines;
  ListSettings(lines);
  // The index follows ListSettings' own order, not the file's: BBSSignup is the fourth key in the
  // file but lines[10] in the listing.
  EXPECT_EQ(lines[1], "S\tTelnetPort\t2323");
  EXPECT_EQ(lines[10], "S\tBBSSignup\t0");
}

TEST_F(TSettingsEditTest, ErrorsLeaveTheFileUnchanged) {
  struct TCase {
    // The lambdas capture nothing, so each converts to a plain function pointer and the cases can
    // sit in one const array.
    TResult (*edit)();
    EFailure code;
    const char* error;
  };
  const TCase cases[] = {
      {[] { return SetServerSetting("Colour", "red"); }, EFailure::kNotFound,
       "no setting called Colour"},
      {[] { return SetServerSetting("TelnetPort", "0"); }, EFailure::kInvalid,
       "a port is a number from 1 to 65535"},
      {[] { return SetServerSetting("Name", " "); }, EFailure::kInvalid, "a name is needed"},
      {[] { return SetServerSetting("Name", "x\r\n[Game Q]"); }, EFailure::kInvalid,
       "control characters are not allowed"},
      {[] { return SetGameSetting('b', "MaxNodes", "300"); }, EFailure::kInvalid, "from 1 to 250"},
      {[] { return SetGameSetting('q', "Name", "x"); }, EFailure::kNotFound, "there is no game Q"},
      {[] { return SetGameSetting('A', "Colour", "x"); }, EFailure::kNotFound,
       "no game setting called Colour"},
      {[] { return SetGameSetting('A', "dir", ""); }, EFailure::kInvalid, "a folder is needed"},
      {[] { return AddGame('7'); }, EFailure::kInvalid, "games are A to Z"},
      {[] { return AddGame('a'); }, EFailure::kExists, "game A is already there"},
      {[] { return DeleteGame('c'); }, EFailure::kNotFound, "there is no game C"},
  };
  for (const TCase& c : cases) {
    const TResult edited = c.edit();
    EXPECT_EQ(edited.message, c.error);
    EXPECT_EQ(edited.code, c.code) << c.error;
    // All cases run on the same file in turn, so a failing edit that wrote anything would also
    // make every later comparison fail.
    EXPECT_EQ(ReadFile("kelvsrv.ini"), kHandMade) << c.error;
  }
}

TEST_F(TSettingsEditTest, SetGameSettingChangesOnlyThatGame) {
  EXPECT_TRUE(SetGameSetting('b', "timelimit", "45").ok());
  EXPECT_TRUE(SetGameSetting('A', "ENABLED", "Yes").ok());
  EXPECT_EQ(ReadFile("kelvsrv.ini"),
            HandMadeWith("TimeLimit=30", "TimeLimit=45") + "Enabled=1\r\n");
}

TEST_F(TSettingsEditTest, AddAndDeleteGames) {
  EXPECT_TRUE(AddGame('c').ok());
  // A new game is appended after a blank line with default values, and its Dir is "games", the
  // platform separator, then the upper-case letter.
  const std::string added = std::string(kHandMade) +
                            "\r\n[Game C]\r\nName=Kelvmoor\r\nDir=games" + std::string(1, plat::kPathSep) +
                            "C\r\nMaxNodes=20\r\n"
                            "TimeLimit=60\r\nEnabled=1\r\n";
  EXPECT_EQ(ReadFile("kelvsrv.ini"), added);

  // The folder of a deleted game stays on disk.
  ASSERT_TRUE(plat::CreateDirs(ServerDir + "games" + plat::kPathSep + "C"));
  EXPECT_TRUE(DeleteGame('c').ok());
  // The blank line that was added before [Game C] stays behind when the section is removed.
  EXPECT_EQ(ReadFile("kelvsrv.ini"), std::string(kHandMade) + "\r\n");
  EXPECT_TRUE(plat::DirExists(ServerDir + "games" + plat::kPathSep + "C"));
  EXPECT_EQ(DeleteGame('c').message, "there is no game C");

  // Deleting B keeps the comment that belongs to [Game A].
  EXPECT_TRUE(DeleteGame('B').ok());
  // Removing [Game B] takes its header, keys and inner comment, but the blank line and "; last
  // game" before [Game A] remain.
  EXPECT_EQ(ReadFile("kelvsrv.ini"), HandMadeWith("[Game B]\r\nName=Bee\r\n; per visit\r\n"
                                                  "TimeLimit=30\r\n",
                                                  "") +
                                         "\r\n");
  ASSERT_TRUE(LoadSettings().ok());
  ASSERT_EQ(CurrentCfg()->Games.size(), 1u);
  EXPECT_EQ(CurrentCfg()->Games[0].Letter, 'A');
}

TEST_F(TSettingsEditTest, EditOfAMissingFileStartsFromTheDefaults) {
  ASSERT_TRUE(plat::RemoveFile(SettingsPath()));
  EXPECT_TRUE(SetGameSetting('A', "MaxNodes", "5").ok());
  std::string expected = DefaultSettingsText();
  // 11 is the length of "MaxNodes=20".
  expected.replace(expected.find("MaxNodes=20"), 11, "MaxNodes=5");
  EXPECT_EQ(ReadFile("kelvsrv.ini"), expected);
}

TEST_F(TSettingsEditTest, EditsDoNotChangeTheRunningRecord) {
  ASSERT_TRUE(LoadSettings().ok());
  EXPECT_TRUE(SetServerSetting("Name", "Changed").ok());
  EXPECT_TRUE(AddGame('D').ok());
  // CurrentCfg still holds what the earlier LoadSettings read, so neither the new name nor game D
  // appears until a reload.
  EXPECT_EQ(CurrentCfg()->Name, "Home");
  EXPECT_EQ(FindGame(*CurrentCfg(), 'D'), nullptr);
}

}  // namespace
