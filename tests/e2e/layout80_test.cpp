// The screens as a terminal of 80 columns and 25 rows shows them, in tmux,
// after they are drawn: every title stays on the first row, and no text a
// sysop must read (a name, a question, a folder) is cut off or broken inside
// a word.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "e2e/cfgrun.h"
#include "e2e/consolepane.h"
#include "e2e/harness.h"
#include "e2e/tmuxrun.h"
#include "platform/clock.h"

namespace e2e {
namespace {

std::vector<std::string> Rows(const std::string& screen) { return SplitAt(screen, '\n'); }

// A screen of a 25-row terminal, as read back: the row that begins with
// `start`, or empty.
std::string RowStarting(const std::string& screen, const std::string& start) {
  for (const std::string& row : Rows(screen))
    if (row.rfind(start, 0) == 0) return row;
  return "";
}

// Waits for `title` on row 1 and `last` below it: the screen drawn whole.
bool WaitForScreen(TTmuxPane& pane, const std::string& title, const std::string& last) {
  for (int i = 0; i < 200; ++i) {
    const std::string screen = pane.Capture();
    const std::vector<std::string> rows = Rows(screen);
    if (!rows.empty() && rows[0].find(title) != std::string::npos &&
        screen.find(last) != std::string::npos)
      return true;
    plat::SleepMs(50);
  }
  return false;
}

TEST(Layout80x25, SetUpProgramTablesKeepTheirTitleAndWholeNames) {
  if (!TTmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
  TTempFolder game;
  TTmuxPane pane(game.Dir());
  ASSERT_TRUE(pane.Start(ShellQuote(KelvcfgPath()) + " -p " + ShellQuote(game.Dir())));
  ASSERT_TRUE(pane.WaitForText("Choice:", 10000)) << pane.Capture();
  ASSERT_TRUE(pane.SendKeys("4"));
  ASSERT_TRUE(WaitForScreen(pane, "Edit Game Tables", "Choice:")) << pane.Capture();

  // The masters, names whole.
  ASSERT_TRUE(pane.SendKeys("3"));
  ASSERT_TRUE(WaitForScreen(pane, " KELV 5.02 FP Setup - Masters (Halvard's training)", "Choice:"))
      << pane.Capture();
  std::string screen = pane.Capture();
  EXPECT_NE(RowStarting(screen, "   1   Pell the Drillmaster "), "") << screen;

  // The forest monsters: on every page the title stays on row 1 with the
  // list, the choices and the prompt, and again while a number is asked.
  ASSERT_TRUE(pane.SendKeys("q"));
  ASSERT_TRUE(WaitForScreen(pane, "Edit Game Tables", "Choice:")) << pane.Capture();
  ASSERT_TRUE(pane.SendKeys("4"));
  const std::string title = " KELV 5.02 FP Setup - Forest Monsters (131, 11 per level, 10 used)";
  ASSERT_TRUE(WaitForScreen(pane, title, "Choice:")) << pane.Capture();
  EXPECT_NE(RowStarting(pane.Capture(), "    0   1  "), "") << pane.Capture();
  ASSERT_TRUE(pane.SendKeys("n"));
  ASSERT_TRUE(WaitForScreen(pane, title, "   15   2  ")) << pane.Capture();
  ASSERT_TRUE(pane.WaitForText("Choice:", 5000));
  screen = pane.Capture();
  EXPECT_EQ(Rows(screen)[0].rfind(title, 0), 0u) << screen;
  EXPECT_NE(RowStarting(screen, "  [E] Edit a monster   [N] Next page   [P] Previous page"), "")
      << screen;
  EXPECT_NE(RowStarting(screen, "  [S] Save to lenemy.bin   [R] Restore built-in monsters"), "")
      << screen;
  ASSERT_TRUE(pane.SendKeys("e"));
  ASSERT_TRUE(pane.WaitForText("Monster number", 5000)) << pane.Capture();
  screen = pane.Capture();
  EXPECT_EQ(Rows(screen)[0].rfind(title, 0), 0u) << "the question does not scroll it off\n"
                                                 << screen;
}

TEST(Layout80x25, ConsoleQuestionsAndLongLinesReadWhole) {
  const std::string why = TConsolePane::Unavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  TServerDir srv;
  srv.WriteIni();
  TConsolePane pane(srv.Dir(), "layout");
  ASSERT_TRUE(pane.Start(ShQuote(KelvsrvPath()) + " -d " + ShQuote(srv.Dir()), 80, 25));
  ASSERT_TRUE(pane.WaitFor("listening for telnet on port")) << pane.Screen();

  // The games line holds the whole folder: it goes on over a second row
  // between words, so the folder and the numbers read whole.
  ASSERT_TRUE(pane.TypeLine("games"));
  ASSERT_TRUE(pane.WaitFor("60 min")) << pane.Screen();
  std::string screen = pane.Screen();
  std::string folder = srv.Dir();
  if (folder.back() != '/') folder += '/';
  EXPECT_NE(screen.find(folder + "games/A/"), std::string::npos) << screen;
  // Read as one line again (a continued row starts with two blanks), the
  // words come back whole.
  std::string joined = screen;
  for (size_t at; (at = joined.find("\n  ")) != std::string::npos;) joined.replace(at, 3, " ");
  EXPECT_NE(joined.find("nodes 20, 60 min"), std::string::npos) << screen;
  for (const std::string& row : Rows(screen)) EXPECT_LE(row.size(), 79u) << row;

  // The settings editor's restart question, whole, over two rows.
  ASSERT_TRUE(pane.TypeLine("settings"));
  ASSERT_TRUE(pane.WaitFor(" Settings - kelvsrv.ini")) << pane.Screen();
  // The telnet port's last digit replaced by another: the value changes
  // whatever port the test was given.
  ASSERT_TRUE(pane.Keys({"Down", "Enter", "BSpace"}));
  const std::string port = std::to_string(srv.TelnetPort());
  ASSERT_TRUE(pane.TypeLine(port.back() == '9' ? "8" : "9"));
  ASSERT_TRUE(pane.WaitFor("   (changed)")) << pane.Screen();
  ASSERT_TRUE(pane.Keys({"s"}));
  ASSERT_TRUE(pane.WaitFor("first)? (Y/N)")) << pane.Screen();
  screen = pane.Screen();
  EXPECT_NE(screen.find("Restart the server now to use them (players online are disconnected\n"
                        "first)? (Y/N)"),
            std::string::npos)
      << screen;
  ASSERT_TRUE(pane.Keys({"n"}));
  EXPECT_TRUE(pane.WaitFor("They will be used the next time the server starts")) << pane.Screen();
  EXPECT_EQ(srv.RunStopCommand().exitCode, 0);
}

}  // namespace
}  // namespace e2e
