// kelvcfg's node set-up and its information screens (the logs and the game
// status) driven over pipes, with the files checked after each step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/cfgrun.h"
#include "e2e/kelvcfg_bytes.h"
#include "e2e/kelvcfg_drive.h"

namespace e2e {
namespace {

// Joins the lines, each ended by CR LF as the node files are written.
std::string Crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// Node 3 has no file yet, so the editor starts from the template, and the edited keywords are
// written back in the template's own order.
TEST(KelvcfgNodes, NodeThreeFromTemplateWithEditedKeywordsInPlace) {
  TTempFolder game;
  // The new node takes its BBS name from this file.
  ASSERT_TRUE(game.Write("kelv.ini", "BBSName=The Keep\r\n"));
  TCfgProcess cfg;
  ASSERT_TRUE(StartAtMenu(cfg, game.Dir()));
  ASSERT_TRUE(Step(cfg, "n", kFieldsEnd));
  std::vector<std::string> screen = LastScreen(cfg.Output());
  EXPECT_NE(LineStarting(screen, " KELV 5.02 FP Setup - Node Set-up (NODE<n>.DAT) "), "");
  // No line starting with `  Node ` means no node is listed yet.
  EXPECT_EQ(LineStarting(screen, "  Node "), "") << "no node files yet";

  ASSERT_TRUE(Step(cfg, "e", "  Node number (1..999): "));
  ASSERT_TRUE(Step(cfg, "3\r", kFieldsEnd));
  screen = LastScreen(cfg.Output());
  // With no file for the node, the file name shown is upper case.
  EXPECT_NE(LineStarting(screen, " KELV 5.02 FP Setup - Node 3 set-up (NODE3.DAT) "), "");
  EXPECT_NE(LineStarting(screen, "  [1] BBS name                          The Keep"), "");
  EXPECT_NE(LineStarting(screen, "  [2] Drop file type                    DOORSYS"), "");
  EXPECT_NE(LineStarting(screen, "  [4] Set the COM port here             No"), "");
  EXPECT_NE(LineStarting(screen, "  [6] Use a FOSSIL driver               Yes"), "");

  // One key picks the type with no Enter; `7` gives DOOR32, as the file below shows.
  ASSERT_TRUE(Step(cfg, "2", "  Drop file type (Enter = keep DOORSYS): "));
  ASSERT_TRUE(Step(cfg, "7", kFieldsEnd));
  ASSERT_TRUE(Step(cfg, "4", kFieldsEnd));
  ASSERT_TRUE(Step(cfg, "5", "  COM port (0 = local) (0..8): "));
  ASSERT_TRUE(Step(cfg, "2\r", kFieldsEnd));
  // Switching the FOSSIL option off writes the keyword behind a `;`.
  ASSERT_TRUE(Step(cfg, "6", kFieldsEnd));
  EXPECT_FALSE(game.Exists("NODE3.DAT")) << "written only when the editor is left";
  ASSERT_TRUE(Step(cfg, "q", "Press any key..."));
  EXPECT_NE(cfg.Output().find("  NODE3.DAT saved.\r\n"), std::string::npos);
  // Each edited keyword takes its template line's place (BBSTYPE third, COMPORT fourth), and the
  // other template lines are written as they are.
  EXPECT_EQ(
      game.Read("NODE3.DAT"),
      Crlf({"**Odan Vane's Node Data System, for node 3", "BBSNAME The Keep", "BBSTYPE DOOR32",
            "COMPORT 2", ";FOSSIL", "LOCKBAUD 0", "STATUS ON", "STATFORE 15", "STATBACK 1",
            ";NODE3", "NODIRECT", ";UNUSED", "BBSDROP D:\\", "NOOPEN", "NORESET", ";UNUSED"}));

  ASSERT_TRUE(Step(cfg, " ", kFieldsEnd));
  // The list line shows node number, drop file type and drop directory.
  EXPECT_NE(LineStarting(LastScreen(cfg.Output()), "  Node  3  DOOR32     D:\\"), "");
  ASSERT_TRUE(Step(cfg, "q", kMainMenuEnd));
  ASSERT_TRUE(QuitFromMenu(cfg));
}

// A lower-case file with lower-case keywords and a line kelvcfg does not know.
TEST(KelvcfgNodes, LowerCaseNodeFileRewrittenUnderItsOwnName) {
  TTempFolder game;
  ASSERT_TRUE(game.Write("node2.dat",
                         "**my node\r\nbbstype wwiv\r\ncomport 4\r\n"
                         "bbsdrop C:\\WWIV\r\nCUSTOM keep me\r\n"));
  TCfgProcess cfg;
  ASSERT_TRUE(StartAtMenu(cfg, game.Dir()));
  ASSERT_TRUE(Step(cfg, "n", kFieldsEnd));
  // The list shows the type as the file spells it.
  EXPECT_NE(LineStarting(LastScreen(cfg.Output()), "  Node  2  wwiv       C:\\WWIV"), "");
  ASSERT_TRUE(Step(cfg, "e", "  Node number (1..999): "));
  ASSERT_TRUE(Step(cfg, "2\r", kFieldsEnd));
  std::vector<std::string> screen = LastScreen(cfg.Output());
  EXPECT_NE(LineStarting(screen, " KELV 5.02 FP Setup - Node 2 set-up (node2.dat) "), "");
  // A COMPORT line in the file turns option 4 on and sets option 5's value.
  EXPECT_NE(LineStarting(screen, "  [4] Set the COM port here             Yes"), "");
  EXPECT_NE(LineStarting(screen, "  [5] COM port (0 = local)              4"), "");
  ASSERT_TRUE(Step(cfg, "3", "  Drop file directory: "));
  ASSERT_TRUE(Step(cfg, "C:\\BBS\\NODE2\\\r", kFieldsEnd));
  ASSERT_TRUE(Step(cfg, "q", "Press any key..."));
  EXPECT_NE(cfg.Output().find("  node2.dat saved.\r\n"), std::string::npos);
  // Known keywords are written in upper case where they stood and the CUSTOM line is kept;
  // keywords the file lacked come after it, BBSNAME blank since kelv.ini, written at start, has no
  // BBS name.
  EXPECT_EQ(game.Read("node2.dat"),
            Crlf({"**my node", "BBSTYPE WWIV", "COMPORT 4", "BBSDROP C:\\BBS\\NODE2\\",
                  "CUSTOM keep me", "BBSNAME", ";FOSSIL", "LOCKBAUD 0"}));
  ASSERT_TRUE(Step(cfg, " ", kFieldsEnd));
  ASSERT_TRUE(Step(cfg, "q", kMainMenuEnd));
  ASSERT_TRUE(QuitFromMenu(cfg));
  // Only the start's kelv.ini and the same lower-case node file.
  EXPECT_EQ(game.Files(), (std::vector<std::string>{"kelv.ini", "node2.dat"}))
      << "no second file for node 2";
}

TEST(KelvcfgInfo, LogOf45LinesStoppedAtTheFirstPrompt) {
  TTempFolder game;
  std::string log;
  // Each line carries colour codes, which must not show on the screen.
  for (int i = 1; i <= 45; ++i) log += "`2Entry `%" + std::to_string(i) + "\r\n";
  ASSERT_TRUE(game.Write("lognow.kld", log));
  TCfgProcess cfg;
  ASSERT_TRUE(StartAtMenu(cfg, game.Dir()));
  const size_t mark = cfg.Mark();
  ASSERT_TRUE(Step(cfg, "6", "  -- more (Q to stop) --"));
  ASSERT_TRUE(Step(cfg, "q", kMainMenuEnd));
  ASSERT_TRUE(QuitFromMenu(cfg));
  std::string shown = cfg.Output().substr(mark);
  // The log page is cut off at the last clear-screen before the main menu comes back, so
  // `LastScreen` sees the page and not the menu.
  shown = shown.substr(0, shown.rfind("\033[2J", shown.find("Main Menu")));
  std::vector<std::string> lines = LastScreen(shown);
  // Title, one more line, 20 entries and the prompt: `lines[2]` to `lines[21]` hold entries 1 to
  // 20, `lines[22]` the prompt.
  ASSERT_GE(lines.size(), 23u) << Visible(shown);
  EXPECT_NE(lines[0].find(" KELV 5.02 FP Setup - Log: lognow.kld"), std::string::npos);
  for (int i = 1; i <= 20; ++i) {
    EXPECT_EQ(lines[static_cast<size_t>(i) + 1], "Entry " + std::to_string(i));
  }
  EXPECT_EQ(lines[22], "  -- more (Q to stop) --");
  EXPECT_EQ(shown.find("Entry 21"), std::string::npos);
  EXPECT_EQ(shown.find("Press any key"), std::string::npos) << "Q leaves without a pause";
}

TEST(KelvcfgInfo, StatusWithoutStateFileLeavesNone) {
  TTempFolder game;
  // Three records, one named only X.
  const std::string players =
      TPlayerBytes("Ann").Bytes() + TPlayerBytes("X").Bytes() + TPlayerBytes("Bob").Bytes();
  ASSERT_TRUE(game.Write("player.bin", players));
  TCfgProcess cfg;
  ASSERT_TRUE(StartAtMenu(cfg, game.Dir()));
  ASSERT_TRUE(Step(cfg, "5", "Press any key..."));
  std::vector<std::string> screen = LastScreen(cfg.Output());
  // Days running 0 and the other values come from no state file; 2 players are counted from 3
  // records.
  const std::vector<std::string> want = {
      "  Game directory      " + game.Dir(), "  Days running        0",
      "  Players             2 (3 records)", "  Latest hero         Master Halvard",
      "  Lost forest gold    100"};
  for (const std::string& line : want) EXPECT_NE(LineStarting(screen, line), "") << line;
  // Showing the status does not make `state.bin`.
  EXPECT_FALSE(game.Exists("state.bin"));
  ASSERT_TRUE(Step(cfg, " ", kMainMenuEnd));
  ASSERT_TRUE(QuitFromMenu(cfg));
  // `player.bin` is read, never written: it stays byte for byte as it was.
  EXPECT_EQ(game.Files(), (std::vector<std::string>{"kelv.ini", "player.bin"}));
  EXPECT_EQ(game.Read("player.bin"), players);
}

}  // namespace
}  // namespace e2e
