/*
 * Checks TIni, which parses INI text from a string or a file into sections of key=value pairs.
 * Lookups by section and key return text, a 64-bit integer or a flag. Anything absent or
 * unparsable gives the caller's default. Keys ahead of the first section header are read under the
 * empty section name.
 */
#include "setup/kelvrec/ini.h"

#include <gtest/gtest.h>

#include <string>

#include "kelvrec_fixture.h"

namespace {

TEST(Ini, KeysAndSectionsIgnoreCaseAndBlanks) {
  // Blanks and tabs around keys, values and section names are trimmed, and both LF and CRLF end a
  // line. Sections and keys compare without regard to case.
  const TIni ini = TIni::FromText(
      "  inactivitydays   =   30   \r\n"
      "\tBBSName=My  BBS\t\r\n"
      "[ IGM ]\n"
      "DOSBoxCycles = max\n"
      "InactivityDays=99\n"
      "[Tournament]\r\n"
      "days=5\r\n");
  EXPECT_EQ(ini.ReadInteger("", "InactivityDays", 15), 30);
  EXPECT_EQ(ini.ReadText("", "BBSNAME", "x"), "My  BBS");  // inner blanks stay
  EXPECT_EQ(ini.ReadText("igm", "dosboxcycles", "x"), "max");
  EXPECT_EQ(ini.ReadInteger("IGM", "InactivityDays", 0), 99);
  EXPECT_EQ(ini.ReadInteger("TOURNAMENT", "Days", 0), 5);
  // A key under a section is not a key ahead of any section, and back.
  EXPECT_FALSE(ini.Has("", "Days"));
  EXPECT_FALSE(ini.Has("IGM", "BBSName"));
}

TEST(Ini, SkippedLinesAndTheLastDuplicateWins) {
  // Lines starting with # or ;, blank lines, lines without = and lines with an empty key are all
  // skipped. A value runs from the first = to the end of the line.
  const TIni ini = TIni::FromText(
      "# a comment\n"
      "; another=comment\n"
      "\n"
      "=orphan value\n"
      "no equals sign\n"
      "ForestFightsPerDay=10\n"
      "Formula=a=b=c\n"
      "ForestFightsPerDay=20\n"
      "Empty=\n");
  EXPECT_EQ(ini.ReadInteger("", "ForestFightsPerDay", 0), 20);
  EXPECT_EQ(ini.ReadText("", "Formula", ""), "a=b=c");
  EXPECT_FALSE(ini.Has("", "another"));
  EXPECT_FALSE(ini.Has("", ""));
  EXPECT_FALSE(ini.Has("", "no equals sign"));
  EXPECT_TRUE(ini.Has("", "Empty"));
  EXPECT_EQ(ini.ReadText("", "Empty", "def"), "");
  EXPECT_EQ(ini.ReadText("", "Missing", "def"), "def");
}

TEST(Ini, IntegersAndFlags) {
  // ReadInteger accepts a sign and values beyond 32 bits, but gives the default for any other
  // character. ReadFlag reads yes, on, 1 and true in any case as true. Every other present value,
  // even an empty one, reads as false.
  const TIni ini = TIni::FromText(
      "Big=9000000000\nNeg=-12\nWord=twelve\nSpace=1 2\nPlus=+7\n"
      "A=No\nB=YES\nC=\nD=on\nE=1\nF=True\nG=2\nH=off\n");
  EXPECT_EQ(ini.ReadInteger("", "Big", 0), 9000000000LL);
  EXPECT_EQ(ini.ReadInteger("", "Neg", 0), -12);
  EXPECT_EQ(ini.ReadInteger("", "Word", 5), 5);
  EXPECT_EQ(ini.ReadInteger("", "Space", 5), 5);
  EXPECT_EQ(ini.ReadInteger("", "Plus", 0), 7);
  EXPECT_EQ(ini.ReadInteger("", "Missing", 8), 8);
  struct {
    const char* key;
    bool def;
    bool expected;
  } flags[] = {{"A", true, false},       {"B", false, true}, {"C", true, false},
               {"D", false, true},       {"E", false, true}, {"F", false, true},
               {"G", true, false},       {"H", true, false}, {"Missing", true, true},
               {"Missing", false, false}};
  for (const auto& f : flags) EXPECT_EQ(ini.ReadFlag("", f.key, f.def), f.expected) << f.key;
}

class IniFileTest : public GameDirTest {};

TEST_F(IniFileTest, ReadsAFileAndAMissingFileIsEmpty) {
  Write(In("kelv.ini"), "SysopName=Ann\r\n");
  EXPECT_EQ(TIni(In("kelv.ini")).ReadText("", "SysopName", ""), "Ann");
  // A missing file gives an empty TIni instead of an error.
  EXPECT_FALSE(TIni(In("missing.ini")).Has("", "SysopName"));
}

}  // namespace

// A "|" in a section or key name is an ordinary character: it does not let
// one section's key pass for another's.
TEST(Ini, BarsInNamesKeepSectionsApart) {
  // c under [a|b] and b|c under [a] remain separate entries. No joined form such as a|b|c becomes
  // a key of the empty section.
  const TIni ini = TIni::FromText("[a|b]\nc=1\n[a]\nb|c=2\nd=3\n[a|b]\nx=4\n");
  EXPECT_EQ(ini.ReadText("a|b", "c", ""), "1");
  EXPECT_EQ(ini.ReadText("a", "b|c", ""), "2");
  EXPECT_FALSE(ini.Has("a|b", "d"));
  EXPECT_FALSE(ini.Has("a", "x"));
  EXPECT_FALSE(ini.Has("", "a|b|c"));
}
