#include "server/srvutil/inifile.h"

#include <gtest/gtest.h>

namespace {

// A small file with the shapes that edits must leave alone: a comment before
// any section, comments inside sections, a blank line and a comment that
// introduces the next section.
const char kSample[] =
    "; head comment\r\n"
    "\r\n"
    "[Server]\r\n"
    "Name=My BBS\r\n"
    "; the port\r\n"
    "TelnetPort=23\r\n"
    "\r\n"
    "; games follow\r\n"
    "[Game A]\r\n"
    "Name=First\r\n"
    "; minutes\r\n"
    "TimeLimit=60\r\n";

TEST(IniFile, TextKeepsEveryLineAndEndsEachInCrLf) {
  TIniFile ini(kSample);
  EXPECT_EQ(ini.Text(), kSample);
  // LF-only files and a last line without an end come back with CR LF.
  TIniFile lf("[A]\nx=1\n; c\ny=2");
  EXPECT_EQ(lf.Text(), "[A]\r\nx=1\r\n; c\r\ny=2\r\n");
  EXPECT_EQ(TIniFile("").Text(), "");
}

TEST(IniFile, ReadingRules) {
  TIniFile ini(
      "Loose=before any section\r\n"
      "[Server]\r\n"
      "  name = Spaced Value  \r\n"
      "Name=second occurrence\r\n"
      ";Bind=commented\r\n"
      "  ; Deny=indented comment\r\n"
      "Expr=a=b\r\n"
      "Num= 42 \r\n"
      "Bad=4x\r\n"
      "Huge=99999999999\r\n"
      "Yes1=1abc\r\n"
      "YesWord=yes\r\n"
      "YesBlank=   \r\n"
      "YesPadded= 1\r\n"
      "[game a]\r\n"
      "Dir=first\r\n"
      "[SERVER]\r\n"
      "Name=third occurrence\r\n"
      "Late=from the second [Server]\r\n");
  EXPECT_TRUE(ini.SectionExists("server"));
  EXPECT_TRUE(ini.SectionExists("Game A"));
  EXPECT_FALSE(ini.SectionExists("Game B"));
  // Keys match without case and are trimmed; the value is kept as written.
  EXPECT_EQ(ini.ReadString("Server", "NAME", "d"), " Spaced Value  ");
  EXPECT_EQ(ini.ReadString("Server", "Bind", "d"), "d");
  EXPECT_EQ(ini.ReadString("Server", "Deny", "d"), "d");
  EXPECT_EQ(ini.ReadString("Server", "Loose", "d"), "d");
  EXPECT_EQ(ini.ReadString("Server", "Expr", "d"), "a=b");
  EXPECT_EQ(ini.ReadString("Server", "Late", "d"), "from the second [Server]");
  EXPECT_EQ(ini.ReadString("Game A", "dir", "d"), "first");

  EXPECT_EQ(ini.ReadInteger("Server", "Num", 7), 42);
  EXPECT_EQ(ini.ReadInteger("Server", "Bad", 7), 7);
  EXPECT_EQ(ini.ReadInteger("Server", "Huge", 7), 7);
  EXPECT_EQ(ini.ReadInteger("Server", "Missing", 7), 7);

  EXPECT_TRUE(ini.ReadYesNo("Server", "Yes1", false));
  EXPECT_FALSE(ini.ReadYesNo("Server", "YesWord", true));
  EXPECT_TRUE(ini.ReadYesNo("Server", "YesBlank", true));
  EXPECT_FALSE(ini.ReadYesNo("Server", "YesBlank", false));
  EXPECT_TRUE(ini.ReadYesNo("Server", "YesPadded", false));
  EXPECT_TRUE(ini.ReadYesNo("Server", "Missing", true));
}

TEST(IniFile, WriteExistingKeyChangesOnlyItsLine) {
  TIniFile ini(kSample);
  ini.WriteString("SERVER", "TelnetPort", "2323");
  std::string expected = kSample;
  expected.replace(expected.find("TelnetPort=23"), 13, "TelnetPort=2323");
  EXPECT_EQ(ini.Text(), expected);

  // A key written in another case gets the writer's spelling, in place.
  TIniFile lower("[Server]\r\ntelnetport=23\r\nName=x\r\n");
  lower.WriteString("Server", "TelnetPort", "24");
  EXPECT_EQ(lower.Text(), "[Server]\r\nTelnetPort=24\r\nName=x\r\n");

  // Duplicates: the first occurrence is the one read, so it is the one written.
  TIniFile dup("[S]\r\nk=1\r\nk=2\r\n");
  dup.WriteString("S", "k", "3");
  EXPECT_EQ(dup.Text(), "[S]\r\nk=3\r\nk=2\r\n");
  EXPECT_EQ(dup.ReadString("S", "k", ""), "3");
}

TEST(IniFile, MissingKeyGoesAfterTheSectionsLastKey) {
  TIniFile ini(kSample);
  ini.WriteString("Server", "Bind", "10.0.0.1");
  std::string expected = kSample;
  // Before the blank line and the comment that belong to [Game A].
  expected.insert(expected.find("\r\n\r\n; games follow") + 2, "Bind=10.0.0.1\r\n");
  EXPECT_EQ(ini.Text(), expected);

  ini.WriteString("Game A", "Enabled", "0");
  EXPECT_EQ(ini.Text(), expected + "Enabled=0\r\n");

  // A section with no keys yet gets the key right after its header.
  TIniFile empty("[A]\r\n; note\r\n[B]\r\n");
  empty.WriteString("a", "k", "v");
  EXPECT_EQ(empty.Text(), "[A]\r\nk=v\r\n; note\r\n[B]\r\n");
}

TEST(IniFile, MissingSectionGoesAtTheEnd) {
  TIniFile ini(kSample);
  ini.WriteString("Game C", "Name", "Kelvmoor");
  ini.WriteString("Game C", "Dir", "games\\C");
  EXPECT_EQ(ini.Text(), std::string(kSample) + "\r\n[Game C]\r\nName=Kelvmoor\r\nDir=games\\C\r\n");

  // No second blank line when the file already ends in one; none in an empty file.
  TIniFile blankEnd("[A]\r\nk=1\r\n\r\n");
  blankEnd.WriteString("B", "k", "2");
  EXPECT_EQ(blankEnd.Text(), "[A]\r\nk=1\r\n\r\n[B]\r\nk=2\r\n");
  TIniFile none;
  none.WriteString("Server", "Name", "x");
  EXPECT_EQ(none.Text(), "[Server]\r\nName=x\r\n");
}

TEST(IniFile, EraseSectionKeepsWhatDescribesTheNextSection) {
  TIniFile ini(
      "[Server]\r\n"
      "Name=x\r\n"
      "[Game A]\r\n"
      "Name=A\r\n"
      "; minutes\r\n"
      "TimeLimit=60\r\n"
      "\r\n"
      "; the second game\r\n"
      "[Game B]\r\n"
      "Name=B\r\n"
      "[game a]\r\n"
      "Dir=duplicate\r\n");
  ini.EraseSection("GAME A");
  EXPECT_FALSE(ini.SectionExists("Game A"));
  EXPECT_EQ(ini.Text(),
            "[Server]\r\n"
            "Name=x\r\n"
            "\r\n"
            "; the second game\r\n"
            "[Game B]\r\n"
            "Name=B\r\n");
  ini.EraseSection("Game Q");  // nothing there: nothing changes
  ini.EraseSection("Game B");
  EXPECT_EQ(ini.Text(), "[Server]\r\nName=x\r\n\r\n; the second game\r\n");
}

TEST(IniFile, ByteOrderMarkIsKeptAndDoesNotHideTheFirstSection) {
  const std::string content = "\xEF\xBB\xBF[Server]\r\nName=x\r\n";
  TIniFile ini(content);
  EXPECT_EQ(ini.ReadString("Server", "Name", "d"), "x");
  EXPECT_EQ(ini.Text(), content);
}

TEST(IniFile, LineParts) {
  std::string name, key, value;
  EXPECT_TRUE(IniSectionName("  [ Game A ] trailing", &name));
  EXPECT_EQ(name, "Game A");
  EXPECT_FALSE(IniSectionName("[unclosed", &name));
  EXPECT_FALSE(IniKeyValue("=no key", &key, &value));
  EXPECT_FALSE(IniKeyValue("no equals sign", &key, &value));
  EXPECT_FALSE(IniKeyValue("; k=v", &key, &value));
  ASSERT_TRUE(IniKeyValue(" k =", &key, &value));
  EXPECT_EQ(key, "k");
  EXPECT_EQ(value, "");
}

}  // namespace
