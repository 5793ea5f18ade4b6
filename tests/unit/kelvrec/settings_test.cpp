/*
 * Tests reading and writing the game's INI settings in a game-folder fixture. LoadGameSettings
 * resets to the defaults and then reads a file; SaveGameSettings rewrites the whole file from
 * GameSettingsText; SaveChangedSettings patches only the keys that differ between a base record
 * and an edited one. kDefaultIni is the exact expected text, which pins alignment, line endings,
 * section order and comments. Further cases cover keys and sections in any case, bad values,
 * duplicate keys, WinStat names, line breaks inside values, upper-case file names and write
 * failures.
 */
#include "setup/kelvrec/settings.h"

#include <gtest/gtest.h>

#include <string>

#include "kelvrec_fixture.h"
#include "setup/kelvrec/fileerror.h"

namespace {

// The whole default file, byte for byte: values start in column 25 with
// 8-column tab stops.
const char kDefaultIni[] =
    "BBSName=\t\t\r\n"
    "SysopName=\t\t\r\n"
    "InactivityDays=\t\t15\r\n"
    "Delete1XP=\t\ttrue\r\n"
    "CleanMode=\t\tfalse\r\n"
    "DeedsToWin=\t\t3\r\n"
    "BankTransfersAllowed=\ttrue\r\n"
    "BankTransfersPerDay=\t2\r\n"
    "MaximumTransferAmount=\t2000000\r\n"
    "PlayerFightsPerDay=\t3\r\n"
    "ForestFightsPerDay=\t15\r\n"
    "ResurrectionDays=\t3\r\n"
    "OutOfTimeFile=\t\t\r\n"
    "SafeNode=\t\ttrue\r\n"
    "UseFancyMore=\t\ttrue\r\n"
    "NoNPCChatter=\t\tfalse\r\n"
    "Maelis=\t\t\ttrue\r\n"
    "FunkyFlowers=\t\ttrue\r\n"
    "ShopLimit=\t\tfalse\r\n"
    "FiveSkillPoints=\tfalse\r\n"
    "BonusDefForPlayerKill=\tfalse\r\n"
    "BonusStrForPlayerKill=\tfalse\r\n"
    "GamePrefix=\t\t\r\n"
    "MenuDir=\t\t\r\n"
    "BeefUpForHeroes=\tfalse\r\n"
    "OldStealAmounts=\ttrue\r\n"
    "WakeUpDragon=\t\tfalse\r\n"
    "DeathKnightBoost=\tfalse\r\n"
    "NewUglyStick=\t\tfalse\r\n"
    "NoLEnemy=\t\tfalse\r\n"
    "\r\n"
    "[IGM]\r\n"
    "; DOS KELV 4.06 IGMs listed in 3RDPARTY.DAT run in DOSBox-X (dosbox\\dosbox-x.exe\r\n"
    "; beside kelv.exe) with the game folder as C: and the node folder as D:.\r\n"
    "; %x = DOSBox-X, %c = the DOSBOX.CONF made for each run, %n = node number.\r\n"
    "; Take out -silent to watch an IGM run in a DOSBox-X window (when testing).\r\n"
    "DOSBoxCommand=\t\t\"%x\" -conf \"%c\" -silent -fastlaunch\r\n"
    "; DOSBox-X's CPU speed for IGMs (fixed 10000 is a fast 386; max uses a whole core)\r\n"
    "DOSBoxCycles=\t\tfixed 10000\r\n"
    "; load KELV Server's FOSSIL driver (dosbox\\KVFOSSIL.COM) for COM1 first: most\r\n"
    "; IGMs want a FOSSIL; 0 leaves COM1 to their own UART code\r\n"
    "DOSBoxFossil=\t\t1\r\n"
    "; the game folder as DOS sees it (blank: C:\\)\r\n"
    "DOSGameDir=\t\t\r\n"
    "; DOS commands before each IGM, separated by ; (for example: share)\r\n"
    "PreCommands=\t\t\r\n"
    "\r\n"
    "[Tournament]\r\n"
    "Enabled=\t\tfalse\r\n"
    "Days=\t\t\t0\r\n"
    "WinStat=\t\tXP\r\n"
    "Experience=\t\t0\r\n"
    "DragonKills=\t\t0\r\n"
    "PlayerKills=\t\t0\r\n"
    "Level=\t\t\t0\r\n"
    "Lays=\t\t\t0\r\n";

// Fixture over GameDirTest; IniPath is wherever SettingsPath places the settings inside the test's
// game folder.
class SettingsTest : public GameDirTest {
 protected:
  std::string IniPath() const { return SettingsPath(game.dir); }
};

// Loading a file that does not exist must give the defaults, and saving those must produce
// kDefaultIni exactly.
TEST_F(SettingsTest, DefaultFileByteForByte) {
  EXPECT_EQ(IniPath(), In("kelv.ini"));
  LoadGameSettings(IniPath(), game.settings);  // missing: the defaults
  SaveGameSettings(IniPath(), game.settings);
  EXPECT_EQ(Read(IniPath()), kDefaultIni);
  // Read back, the defaults come out unchanged.
  game.settings.BBSName = "changed";
  // Loading resets first, so the changed BBSName is replaced by the file's empty value and the
  // text matches again.
  LoadGameSettings(IniPath(), game.settings);
  EXPECT_EQ(GameSettingsText(game.settings), kDefaultIni);
}

// Key and section names match in any case and spaces around '=' and the value are trimmed; a
// non-number keeps the default (InactivityDays stays 15); the last of duplicate keys wins (25);
// booleans read No, YES, on and off, and an empty value reads as false; a key under the wrong
// section is ignored (DeedsToWin stays 3).
TEST_F(SettingsTest, LoadingReadsEveryKindAndResetsFirst) {
  game.settings.SysopName = "left over from before";
  Write(IniPath(),
        "bbsname = The Keep \r\n"
        "InactivityDays=oops\r\n"
        "ForestFightsPerDay=10\r\n"
        "ForestFightsPerDay=25\r\n"
        "Maelis=No\r\n"
        "CleanMode=YES\r\n"
        "SafeNode=\r\n"
        "[IGM]\r\n"
        "DeedsToWin=9\r\n"  // belongs to [IGM], not to the keys ahead of sections
        "DOSBoxFossil=off\r\n"
        "PreCommands=share; mode con\r\n"
        "[tournament]\r\n"
        "enabled=on\r\n"
        "WinStat=lays\r\n"
        "Level=12\r\n");
  LoadGameSettings(IniPath(), game.settings);
  EXPECT_EQ(game.settings.BBSName, "The Keep");
  // The value left from before is gone because the file has no SysopName and loading resets first.
  EXPECT_EQ(game.settings.SysopName, "");
  EXPECT_EQ(game.settings.InactivityDays, 15);
  EXPECT_EQ(game.settings.ForestFightsPerDay, 25);
  EXPECT_FALSE(game.settings.Maelis);
  EXPECT_TRUE(game.settings.CleanMode);
  EXPECT_FALSE(game.settings.SafeNode);
  EXPECT_EQ(game.settings.DeedsToWin, 3);
  EXPECT_FALSE(game.settings.DOSBoxFossil);
  EXPECT_EQ(game.settings.PreCommands, "share; mode con");
  EXPECT_TRUE(game.settings.Enabled);
  // WinStat is kept as an index, and "lays" maps to 4.
  EXPECT_EQ(game.settings.WinStat, 4);
  EXPECT_EQ(game.settings.Level, 12);
}

// Each case starts from WinStat 3 so that a reset is visible: names match in any case, and an
// unknown or empty name gives 0 rather than keeping the previous value.
TEST_F(SettingsTest, WinStatNamesAndUnknownNames) {
  struct {
    const char* value;
    int index;
  } cases[] = {{"XP", 0},    {"dragonkills", 1}, {"PLAYERKILLS", 2},
               {"Level", 3}, {"lays", 4},        {"Gold", 0},
               {"", 0}};
  for (const auto& c : cases) {
    TSettings s;
    s.WinStat = 3;
    ReadGameSettings(TIni::FromText(std::string("[Tournament]\nWinStat=") + c.value), s);
    EXPECT_EQ(s.WinStat, c.index) << c.value;
  }
  TSettings s;
  s.WinStat = 2;
  ReadGameSettings(TIni::FromText("[Tournament]\nDays=3\n"), s);  // absent: kept
  EXPECT_EQ(s.WinStat, 2);
  s.WinStat = 4;
  // Saving writes the name, not the index, so 4 comes out as Lays.
  EXPECT_NE(GameSettingsText(s).find("\r\nWinStat=\t\tLays\r\n"), std::string::npos);
}

// A full save drops comments and unknown keys, keeps the values that were read, and must leave no
// .tmp file behind.
TEST_F(SettingsTest, SavingRewritesTheWholeFile) {
  Write(IniPath(),
        "; my notes\r\n"
        "Unknown=kept?\r\n"
        "[IGM]\r\n"
        "DOSBoxFossil=on\r\n"
        "[Tournament]\r\n"
        "Days=7\r\n");
  LoadGameSettings(IniPath(), game.settings);
  SaveGameSettings(IniPath(), game.settings);
  const std::string text = Read(IniPath());
  EXPECT_EQ(text.find("my notes"), std::string::npos);
  EXPECT_EQ(text.find("Unknown"), std::string::npos);
  EXPECT_NE(text.find("\r\nDOSBoxFossil=\t\t1\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nDays=\t\t\t7\r\n"), std::string::npos);
  EXPECT_FALSE(plat::FileExists(IniPath() + ".tmp"));

  // A negative amount is written as it stands; the CR LF in the BBS name must not start a new line
  // in the file.
  game.settings.DOSBoxFossil = false;
  game.settings.MaximumTransferAmount = -5;
  game.settings.BBSName = "Two\r\nLines=injected";
  SaveGameSettings(IniPath(), game.settings);
  const std::string again = Read(IniPath());
  EXPECT_NE(again.find("\r\nDOSBoxFossil=\t\t0\r\n"), std::string::npos);
  EXPECT_NE(again.find("\r\nMaximumTransferAmount=\t-5\r\n"), std::string::npos);
  // A line break in a value cannot add a key of its own.
  LoadGameSettings(IniPath(), game.settings);
  // On reading back, each of the two line-break characters has become a space, and no separate
  // Lines key exists.
  EXPECT_EQ(game.settings.BBSName, "Two  Lines=injected");
  EXPECT_FALSE(TIni(IniPath()).Has("", "Lines"));
}

// Tabs pad "key=" to column 24 with 8-column stops: a 5-character key takes 3 tabs (to 8, 16, 24),
// an 8-character key takes 2 (to 16, 24) and a 21-character key takes 1 (to 24).
TEST_F(SettingsTest, TabCountFollowsTheKeyLength) {
  TSettings s;
  const std::string text = GameSettingsText(s);
  // "Days=" is 5 long: 3 tabs; "BBSName=" 8: 2; "BankTransfersAllowed=" 21: 1.
  EXPECT_NE(text.find("\r\nDays=\t\t\t0\r\n"), std::string::npos);
  EXPECT_EQ(text.rfind("BBSName=\t\t\r\n", 0), 0u);
  EXPECT_NE(text.find("\r\nBankTransfersAllowed=\ttrue\r\n"), std::string::npos);
}

TEST_F(SettingsTest, AnUpperCaseFileNameIsFound) {
  Write(In("KELV.INI"), "SysopName=Ann\r\n");
  // Windows names files without regard to case: there any spelling is the
  // file, and only the contents show that it was found and kept.
  const bool caseSensitive = plat::kPathSep == '/';
  if (caseSensitive) {
    EXPECT_EQ(IniPath(), In("KELV.INI"));
  }
  LoadGameSettings(IniPath(), game.settings);
  EXPECT_EQ(game.settings.SysopName, "Ann");
  SaveGameSettings(IniPath(), game.settings);
  if (caseSensitive) {
    EXPECT_FALSE(plat::FileExists(In("kelv.ini")));
  }
  EXPECT_NE(Read(In("KELV.INI")).find("SysopName=\t\tAnn\r\n"), std::string::npos);
}

// The folder does not exist, so the save must throw EFileError; returning normally is reported
// through ADD_FAILURE.
TEST_F(SettingsTest, AFileThatCannotBeWrittenRaises) {
  const std::string path = In("no-such-folder") + plat::kPathSep + "kelv.ini";
  try {
    SaveGameSettings(path, game.settings);
    ADD_FAILURE() << "wrote into a missing folder";
  } catch (const EFileError& e) {
    // The path, then the cause in brackets.
    const std::string what = e.what();
    EXPECT_EQ(what.rfind("Unable to open " + path + " (", 0), 0u) << what;
    // The brackets must hold a cause, not stand empty.
    EXPECT_GT(what.size(), ("Unable to open " + path + " ()").size()) << what;
  }
}

}  // namespace

namespace {

// SaveChangedSettings over files as a sysop or another session left them.
TEST_F(SettingsTest, SavingChangedKeysKeepsTheRestOfTheFile) {
  struct {
    const char* name;
    std::string before;  // the file
    // Applied to a copy of the loaded settings; each lambda captures nothing, so it converts to
    // this plain function pointer.
    void (*change)(TSettings&);
    std::string after;
  } cases[] = {
      {"a key set in place, a comment and an unknown key kept",
       "; ours\r\nsysopname = Old\r\nMystery=1\r\n",
       [](TSettings& s) { s.SysopName = "New"; },
       "; ours\r\nSysopName=\t\tNew\r\nMystery=1\r\n"},
      {"the last of two lines of a key is the one set (the game reads the last)",
       "CleanMode=true\r\nCleanMode=false\r\n", [](TSettings& s) { s.CleanMode = true; },
       "CleanMode=true\r\nCleanMode=\t\ttrue\r\n"},
      {"a key ahead of the sections goes before the first header",
       "BBSName=B\r\n\r\n[Tournament]\r\nDays=3\r\n", [](TSettings& s) { s.DeedsToWin = 7; },
       "BBSName=B\r\nDeedsToWin=\t\t7\r\n\r\n[Tournament]\r\nDays=3\r\n"},
      {"a missing section is added at the end, after a last line without its end",
       "BBSName=B", [](TSettings& s) { s.Days = 4; },
       "BBSName=B\r\n\r\n[Tournament]\r\nDays=\t\t\t4\r\n"},
      {"a key of a section is set in that section only",
       "[IGM]\r\nDays=1\r\n[tournament]\r\nDays=2\r\n; end\r\n", [](TSettings& s) { s.Days = 9; },
       "[IGM]\r\nDays=1\r\n[tournament]\r\nDays=\t\t\t9\r\n; end\r\n"},
      {"nothing changed: the file stays", "; x\r\nMaelis=no\r\n", [](TSettings&) {},
       "; x\r\nMaelis=no\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(plat::WriteWholeFile(In("kelv.ini"), c.before));
    LoadGameSettings(In("kelv.ini"), game.settings);
    TSettings edited = game.settings;
    c.change(edited);
    // The loaded record is the base: keys equal in both are left as the file spells them, so
    // "Maelis=no" in the last case stays as written.
    SaveChangedSettings(In("kelv.ini"), game.settings, edited);
    std::string text;
    ASSERT_TRUE(plat::ReadWholeFile(In("kelv.ini"), &text));
    EXPECT_EQ(text, c.after);
    // What the game reads back is the edited record.
    LoadGameSettings(In("kelv.ini"), game.settings);
    EXPECT_EQ(GameSettingsText(game.settings), GameSettingsText(edited));
  }
}

// With no file to patch, the whole text is written, although base and edited differ in one key
// only.
TEST_F(SettingsTest, SavingChangedKeysWithoutAFileWritesItWhole) {
  TSettings edited;
  edited.BBSName = "Fresh";
  SaveChangedSettings(In("kelv.ini"), TSettings(), edited);
  std::string text;
  ASSERT_TRUE(plat::ReadWholeFile(In("kelv.ini"), &text));
  EXPECT_EQ(text, GameSettingsText(edited));
}

}  // namespace
