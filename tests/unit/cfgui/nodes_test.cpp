// Node files: reading and writing keywords in place, the template, and the
// node list and editor.
#include "setup/cfgui/nodes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/text.h"
#include "setup/cfgkit/cfgfiles.h"
#include "unit/cfgkit/cfgfixture.h"

namespace {

// The first word of a line is matched without regard to case or leading blanks, and a leading
// semicolon, with blanks around it, marks the key inactive. The first matching line wins, active
// or not: COMPORT reads "1" from ";COMPORT 1" though "comport\t3" comes later, and BBSDROP gives
// "D:\\" and not the second path.
TEST(NodeKeyTest, ReadTable) {
  const std::vector<std::string> lines = {
      "**Odan Vane's Node Data System, for node 1",
      "  bbsname   The Keep  ",
      ";COMPORT 1",
      "  ;  lockbaud 38400",
      "FOSSIL",
      "BBSTYPE",
      "BBSDROP D:\\",
      "BBSDROP C:\\second",
      "comport\t3",
      "; ",
      "NODE1",
  };
  const struct {
    const char* keyword;
    const char* value;
    bool active;
  } cases[] = {
      {"BBSNAME", "The Keep", true}, {"COMPORT", "1", false},
      {"LOCKBAUD", "38400", false},  {"FOSSIL", "", true},
      {"BBSTYPE", "", true},         {"BBSDROP", "D:\\", true},
      {"NODE", "", false},           {"NODE1", "", true},
      {"STATUS", "", false},         {"**ODAN", "Vane's Node Data System, for node 1", true},
  };
  // Values are trimmed ("  bbsname   The Keep  " gives "The Keep"). NODE does not match "NODE1",
  // since the whole first word must match. A missing key such as STATUS reads as empty and
  // inactive, and the header's "**ODAN" is a keyword whose value is the rest of the line.
  for (const auto& c : cases) {
    TNodeKey k = GetNodeKey(lines, c.keyword);
    EXPECT_EQ(k.value, c.value) << c.keyword;
    EXPECT_EQ(k.active, c.active) << c.keyword;
  }
}

TEST(NodeKeyTest, WriteReplacesFirstMatchInPlaceOrAppends) {
  std::vector<std::string> lines = {"X one", ";comport 2", "FOSSIL", "COMPORT 4", "Z"};
  // The first COMPORT line, ";comport 2", is replaced in place with the upper-case keyword and
  // made active, and "COMPORT 4" further down is left alone. FOSSIL is commented out where it
  // stands. BBSDROP and LOCKBAUD are missing, so they are appended, with no trailing blank when
  // the value is empty.
  SetNodeKey(lines, "COMPORT", "3", true);
  SetNodeKey(lines, "FOSSIL", "", false);
  SetNodeKey(lines, "BBSDROP", "", true);
  SetNodeKey(lines, "LOCKBAUD", "0", false);
  const std::vector<std::string> expect = {"X one", "COMPORT 3", ";FOSSIL",    "COMPORT 4",
                                           "Z",     "BBSDROP",   ";LOCKBAUD 0"};
  EXPECT_EQ(lines, expect);
  // A written line reads back as written.
  EXPECT_EQ(GetNodeKey(lines, "LOCKBAUD").value, "0");
  EXPECT_FALSE(GetNodeKey(lines, "LOCKBAUD").active);
}

class NodesTest : public TCfgFixture {
 protected:
  // Fails the test when the file cannot be read, and returns the raw bytes so line endings are
  // compared too.
  std::string Read(const std::string& name) {
    std::string data;
    EXPECT_TRUE(plat::ReadWholeFile(Path(name), &data)) << name;
    return data;
  }
  static std::string Crlf(const std::vector<std::string>& lines) {
    std::string out;
    // Every line, the last included, ends in CR LF, as the saved node files are compared.
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
  }
};

TEST_F(NodesTest, TemplateLines) {
  const std::vector<std::string> want = {"**Odan Vane's Node Data System, for node 7",
                                         "BBSNAME The Keep",
                                         "BBSTYPE DOORSYS",
                                         ";COMPORT 1",
                                         "FOSSIL",
                                         "LOCKBAUD 0",
                                         "STATUS ON",
                                         "STATFORE 15",
                                         "STATBACK 1",
                                         ";NODE7",
                                         "NODIRECT",
                                         ";UNUSED",
                                         "BBSDROP D:\\",
                                         "NOOPEN",
                                         "NORESET",
                                         ";UNUSED"};
  // The node number appears twice, in the header and in the commented ";NODE7" line, and the BBS
  // name comes from the argument.
  EXPECT_EQ(NodeTemplate(7, "The Keep"), want);
}

TEST_F(NodesTest, NewNodeUnchangedCreatesNoFile) {
  game.settings.BBSName = "The Keep";
  Type({"q"});
  EditNode(game, 3);
  // Only Q was typed, so nothing differs from the template and no node file is written.
  EXPECT_TRUE(plat::ListFiles(dir_).empty());
  std::vector<std::string> lines = Shown();
  std::string bar = " KELV 5.02 FP Setup - Node 3 set-up (NODE3.DAT)";
  // The title bar is padded with spaces to 79 columns.
  bar.append(79 - bar.size(), ' ');
  const std::vector<std::string> want = {
      bar,
      "",
      "  [1] BBS name                          The Keep",
      "  [2] Drop file type                    DOORSYS",
      "  [3] Drop file directory               D:\\",
      "  [4] Set the COM port here             No",
      "  [5] COM port (0 = local)              1",
      "  [6] Use a FOSSIL driver               Yes",
      "  [7] Locked baud rate (0 = none)       0",
      "",
      "  [Q] Done",
      "",
      "  Choice: ",
  };
  EXPECT_EQ(lines, want);
}

TEST_F(NodesTest, NewNodeSavedFromTemplateWithKeywordsInPlace) {
  game.settings.BBSName = "The Keep";
  // Type DOOR32 (the 7th option), the port set here as 2, FOSSIL off, baud.
  Type({"2", "7", "4", "5", "2\r", "6", "7", "19200\r", "q", " "});
  EditNode(game, 3);
  EXPECT_EQ(
      Read("NODE3.DAT"),
      Crlf({"**Odan Vane's Node Data System, for node 3", "BBSNAME The Keep", "BBSTYPE DOOR32",
            "COMPORT 2", ";FOSSIL", "LOCKBAUD 19200", "STATUS ON", "STATFORE 15", "STATBACK 1",
            ";NODE3", "NODIRECT", ";UNUSED", "BBSDROP D:\\", "NOOPEN", "NORESET", ";UNUSED"}));
  std::string s = Screen();
  // The options as rows with the description at column 34 of the value.
  EXPECT_NE(s.find("  [7] DOOR32" + std::string(7, ' ') + "DOOR32.SYS\r\n"), std::string::npos)
      << s;
  // DOOR32 plus 7 blanks and DORINFO plus 6 are both 13 characters, so each description starts in
  // the same column.
  EXPECT_NE(s.find("  [2] DORINFO" + std::string(6, ' ') +
                   "DORINFO<n>.DEF (RBBS, QuickBBS, RemoteAccess...)\r\n"),
            std::string::npos);
  EXPECT_NE(s.find("  Drop file type (Enter = keep DOORSYS): 7\r\n"), std::string::npos);
  EXPECT_NE(s.find("  No = take the port from the drop file.\r\n"), std::string::npos);
  EXPECT_NE(s.find("  No FOSSIL loaded: the UART is used directly either way.\r\n"),
            std::string::npos);
  EXPECT_NE(s.find("  Locked baud rate (0 = none) (0..115200): "), std::string::npos);
  EXPECT_NE(s.find("  Choice: \r\n  NODE3.DAT saved.\r\n\r\n  Press any key..."), std::string::npos)
      << s;
  // Drained shows every typed key, the last space included, was read.
  EXPECT_TRUE(io.Drained());
}

TEST_F(NodesTest, ExistingFileKeepsOtherLinesAndRewritesLowerCaseKeyword) {
  const std::vector<std::string> mine = {"; my own comment", "BBSTYPE dorinfo",
                                         "comport 2",        "LOCKBAUD fast",
                                         "EXTRA stays here", "BBSDROP C:\\BBS\\NODE4\\"};
  MakeFile("NODE4.DAT", Crlf(mine));
  // Only the BBS name is typed; the odd baud reads as 0.
  Type({"1", "Keep\r", "q", " "});
  EditNode(game, 4);
  // Every known keyword is written upper case on saving, even unedited ones ("dorinfo",
  // "comport"). Unknown lines such as EXTRA and the comment stay in place. BBSNAME and FOSSIL were
  // absent, so they are appended, FOSSIL inactive because a missing key reads as off.
  EXPECT_EQ(Read("NODE4.DAT"),
            Crlf({"; my own comment", "BBSTYPE DORINFO", "COMPORT 2", "LOCKBAUD 0",
                  "EXTRA stays here", "BBSDROP C:\\BBS\\NODE4\\", "BBSNAME Keep", ";FOSSIL"}));
  std::string s = Screen();
  // The menu shows the value as the file holds it, before saving makes it upper case.
  EXPECT_NE(s.find("[2] Drop file type                    dorinfo"), std::string::npos) << s;
  EXPECT_NE(s.find("[4] Set the COM port here             Yes"), std::string::npos);
  EXPECT_NE(s.find("[5] COM port (0 = local)              2"), std::string::npos);
  EXPECT_NE(s.find("[6] Use a FOSSIL driver               No"), std::string::npos);
}

TEST_F(NodesTest, LowerCaseFileIsFoundListedAndRewrittenUnderItsName) {
  MakeFile("node2.dat", Crlf({"BBSTYPE WWIV", "BBSDROP C:\\WWIV\\", ";COMPORT 1"}));
  MakeFile("NODE5.DAT", Crlf({"BBSTYPE PCBOARD"}));
  MakeFile("NODE25.DAT", Crlf({"BBSTYPE SPITFIRE"}));
  // List, edit node 2 (the COM port switched on), list again, leave.
  Type({"e", "2\r", "4", "q", " ", "q"});
  NodeSetup(game);
  EXPECT_EQ(Read("node2.dat"), Crlf({"BBSTYPE WWIV", "BBSDROP C:\\WWIV\\", "COMPORT 1", "BBSNAME",
                                     ";FOSSIL", "LOCKBAUD 0"}));
  std::vector<std::string> files = plat::ListFiles(dir_);
  std::sort(files.begin(), files.end());
  // The edit rewrote node2.dat under its own lower-case name instead of creating NODE2.DAT beside
  // it.
  EXPECT_EQ(files, (std::vector<std::string>{"NODE25.DAT", "NODE5.DAT", "node2.dat"}))
      << "no second file for node 2";
  std::string s = Screen();
  // The node number is right-aligned in two columns, and the type is padded to 11 characters (WWIV
  // plus 7, PCBOARD plus 4). NODE5.DAT has no BBSDROP, so its directory is blank.
  const std::string list =
      "  Node  2  WWIV       C:\\WWIV\\\r\n  Node  5  PCBOARD    \r\n\r\n"
      "  [E] Edit or add a node (drop file type, drop file directory, COM port)\r\n"
      "  [Q] Done\r\n\r\n  Choice: ";
  // The list is drawn before the edit and again after it.
  EXPECT_EQ(CountOf(s, list), 2u) << s;
  EXPECT_NE(s.find("Node 2 set-up (node2.dat)"), std::string::npos);
  EXPECT_NE(s.find("  node2.dat saved."), std::string::npos);
  EXPECT_EQ(s.find("Node 25"), std::string::npos) << "only nodes 1..20 are listed";
  EXPECT_NE(s.find("  Node number (1..999): "), std::string::npos);
  EXPECT_TRUE(io.Drained());
}

TEST_F(NodesTest, NodeFileNameAsSpelledOnDisk) {
  EXPECT_EQ(NodeFilePath(game, 6), Path("NODE6.DAT")) << "a new file gets the upper-case name";
  MakeFile("Node6.Dat");
  // An existing file is used as spelled on disk, whatever its case.
  EXPECT_EQ(NodeFilePath(game, 6), Path("Node6.Dat"));
  if (plat::kPathSep == '\\') return;  // one file per name whatever its case
  MakeFile("NODE6.DAT");
  EXPECT_EQ(NodeFilePath(game, 6), Path("NODE6.DAT")) << "the upper-case name wins";
}

TEST_F(NodesTest, NodeAboveTwentyCanBeEdited) {
  // Node 25 is above the listed range but can still be opened by number. Key 7 sets the locked
  // baud, and the trailing Enter is the key on which the list is left here.
  Type({"e", "25\r", "7", "2400\r", "q", " ", "\r"});
  NodeSetup(game);
  EXPECT_EQ(GetNodeKey(LoadLines(Path("NODE25.DAT")), "LOCKBAUD").value, "2400");
  std::string s = Screen();
  EXPECT_EQ(s.find("  Node 25"), std::string::npos);
  // The list header is drawn twice, before and after the edit, and node 25 is never listed.
  EXPECT_EQ(CountOf(s, "Node Set-up (NODE<n>.DAT)"), 2u);
}

}  // namespace
