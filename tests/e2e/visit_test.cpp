// Game visits through the real server: the drop file, the game's command
// line and handles, node choice, a game program that is missing, the game
// folder filled from the template, and the sysop's set-up run.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "e2e/door.h"
#include "e2e/harness.h"
#include "e2e/rlogin_client.h"
#include "platform/fs.h"

using namespace e2e;

namespace {

// CWD is compared after appending one separator, because GameDirText ends with a separator and the
// door's CWD line does not.
const std::string kSep(1, plat::kPathSep);

// Relative path of a node's drop file; for example, node 2 gives nodes/A2/DOOR32.SYS with the
// platform's separator.
std::string NodeFile(int node) {
  return JoinPath(JoinPath("nodes", "A" + std::to_string(node)), "DOOR32.SYS");
}

// Expected drop-file text with CRLF after every field. The handle defaults to the name, a sysop
// gets 255 and others 10, and ANSI gives 1, otherwise 0. For example, Drop(2, "Plain", false,
// false, 1) has the caller id 2 and the node 1 as separate fields.
std::string Drop(int id, const std::string& name, bool sysop, bool ansi, int node,
                 const std::string& handle = "") {
  return "0\r\n0\r\n38400\r\nKELV Test\r\n" + std::to_string(id) + "\r\n" + name + "\r\n" +
         (handle.empty() ? name : handle) + "\r\n" + (sysop ? "255" : "10") + "\r\n60\r\n" +
         (ansi ? "1" : "0") + "\r\n" + std::to_string(node) + "\r\n";
}

// Expected arguments as the test door echoes them, each prefixed by its position; for example,
// Args(srv, 1, 50) ends with "5 -r", "6 50".
std::vector<std::string> Args(TServerDir& srv, int node, int rows) {
  return {"1 -d", "2 " + DropPathText(srv, node), "3 -p", "4 " + GameDirText(srv),
          "5 -r", "6 " + std::to_string(rows)};
}

// Leaves the door with an exit code and waits for the menu again.
::testing::AssertionResult LeaveDoor(TTelnetClient& c, int code) {
  // The test door answers "BYE n" before ending with code n; the menu prompt follows once the
  // server has taken the caller back.
  c.Send("exit " + std::to_string(code) + "\r");
  auto r = c.ExpectText("BYE " + std::to_string(code) + "\r\n");
  // The first failing step is returned, so the message shows where the visit stopped.
  if (!r) return r;
  return c.ExpectText("Your choice: ");
}

}  // namespace

TEST(Visit, GameGetsItsDropFileArgumentsFolderAndOnlyStandardHandles) {
  TServerDir srv;
  srv.Set("Sysops", "Root");
  ASSERT_TRUE(StartWithDoor(srv));

  // A sysop with an ANSI terminal whose window has 50 rows.
  TTelnetClient root;
  // The window report of 100 columns by 50 rows reaches the game as the rows argument, 50.
  ASSERT_TRUE(NewCaller(root, srv, "Root", true, NawsReport(100, 50)));
  std::string lines;
  ASSERT_TRUE(EnterDoor(root, "a", &lines));
  EXPECT_EQ(DoorLine(lines, "ARGS"), "6");
  EXPECT_EQ(DoorLines(lines, "ARG"), Args(srv, 1, 50));
  EXPECT_EQ(DoorLine(lines, "CWD") + kSep, GameDirText(srv));
  EXPECT_EQ(DoorLine(lines, "DROP"), EscapedDrop(Drop(1, "Root", true, true, 1)));
  // The file on disk holds exactly the text the door read.
  EXPECT_EQ(srv.ReadFile(NodeFile(1)), Drop(1, "Root", true, true, 1));
  // Only where the separator is '/', the door lists its open handles; only 0, 1 and 2 may appear,
  // compared by their first two characters.
  if (plat::kPathSep == '/') {
    std::vector<std::string> numbers;
    for (const std::string& h : DoorLines(lines, "HANDLE")) numbers.push_back(h.substr(0, 2));
    EXPECT_EQ(numbers, (std::vector<std::string>{"0 ", "1 ", "2 "})) << lines;
  }
  EXPECT_TRUE(srv.WaitForLog("[1] Root entered game A node 1", 3000));

  // Meanwhile a plain caller, no sysop, with no window report: the next node.
  TTelnetClient plain(true, false);
  ASSERT_TRUE(NewCaller(plain, srv, "Plain", false));
  // Upper case "A" picks the same game as lower case "a".
  ASSERT_TRUE(EnterDoor(plain, "A", &lines));
  EXPECT_EQ(DoorLines(lines, "ARG"), Args(srv, 2, 24));
  EXPECT_EQ(DoorLine(lines, "DROP"), EscapedDrop(Drop(2, "Plain", false, false, 2)));
  EXPECT_TRUE(srv.WaitForLog("[2] Plain entered game A node 2", 3000));

  ASSERT_TRUE(LeaveDoor(root, 4));
  EXPECT_TRUE(srv.WaitForLog("[1] Root left game A node 1 (exit 4)", 3000));
  ASSERT_TRUE(LeaveDoor(plain, 0));
  EXPECT_TRUE(srv.WaitForLog("[2] Plain left game A node 2 (exit 0)", 3000));

  // Node 1 is free again, and its drop file is written afresh.
  ASSERT_TRUE(EnterDoor(plain, "a", &lines));
  EXPECT_EQ(DoorLines(lines, "ARG"), Args(srv, 1, 24));
  EXPECT_EQ(srv.ReadFile(NodeFile(1)), Drop(2, "Plain", false, false, 1));
  ASSERT_TRUE(LeaveDoor(plain, 0));
}

TEST(Visit, BBSPlayerIsNamedWithTheTagAndHandledWithoutIt) {
  TServerDir srv;
  srv.WriteFile("bbses.dat", BBSLine("FOO", "Foo BBS", kFooKey));
  ASSERT_TRUE(StartWithDoor(srv));
  TTelnetClient c(false);
  ASSERT_TRUE(RLoginConnect(c, srv.RLoginPort(), "Bob", kFooKey, "xtrn=A"));
  ASSERT_TRUE(c.ExpectText("READY\r\n", 8000));
  const std::string drop = Drop(1, "Bob@FOO", false, true, 1, "Bob");
  EXPECT_NE(c.Raw().find("DROP " + EscapedDrop(drop) + "\r\n"), std::string::npos)
      << Visible(c.Raw());
  EXPECT_EQ(srv.ReadFile(NodeFile(1)), drop);
  c.Send("exit 0\r");
  EXPECT_TRUE(c.WaitClosed(5000));
}

TEST(Visit, OneNodeGameIsBusyUntilItsPlayerLeaves) {
  TServerDir srv;
  ASSERT_TRUE(StartWithDoor(srv, 30000, 1));
  TTelnetClient first, second;
  ASSERT_TRUE(NewCaller(first, srv, "First"));
  ASSERT_TRUE(NewCaller(second, srv, "Second"));
  ASSERT_TRUE(EnterDoor(first, "a", nullptr));

  // Sent directly rather than through EnterDoor, because the entry is refused.
  second.Send("a");
  EXPECT_TRUE(
      second.ExpectRaw("\x1b[1;31m  All of that game's nodes are busy.  Try again soon."
                       "\x1b[0m\r\n\x1b[0;36m<Press any key>"));
  second.Send(" ");
  ASSERT_TRUE(second.ExpectText("Your choice: "));
  // The refused try leaves no entry in the log.
  EXPECT_EQ(srv.Log().find("[2] Second entered game"), std::string::npos);

  ASSERT_TRUE(LeaveDoor(first, 0));
  std::string lines;
  ASSERT_TRUE(EnterDoor(second, "a", &lines));
  // The freed node 1 goes to the second caller.
  EXPECT_EQ(DoorLines(lines, "ARG")[1], "2 " + DropPathText(srv, 1));
  EXPECT_TRUE(srv.WaitForLog("[2] Second entered game A node 1", 3000));
  ASSERT_TRUE(LeaveDoor(second, 0));
}

TEST(Visit, TwoCallersEnteringAtOnceGetDifferentNodes) {
  TServerDir srv;
  ASSERT_TRUE(StartWithDoor(srv));
  TTelnetClient a, b;
  ASSERT_TRUE(NewCaller(a, srv, "Anna"));
  ASSERT_TRUE(NewCaller(b, srv, "Bert"));
  // Both keys go out before either caller waits, so the two entries compete for nodes; EnterDoor
  // with "" adds no key.
  a.Send("a");
  b.Send("a");
  std::string la, lb;
  ASSERT_TRUE(EnterDoor(a, "", &la));
  ASSERT_TRUE(EnterDoor(b, "", &lb));
  // A set is compared, so it does not matter which caller got which node.
  std::set<std::string> drops = {DoorLines(la, "ARG")[1], DoorLines(lb, "ARG")[1]};
  EXPECT_EQ(drops,
            (std::set<std::string>{"2 " + DropPathText(srv, 1), "2 " + DropPathText(srv, 2)}));
  ASSERT_TRUE(LeaveDoor(a, 0));
  ASSERT_TRUE(LeaveDoor(b, 0));
}

TEST(Visit, MissingGameProgramIsReportedAndTheCallerIsBackAtTheMenu) {
  TServerDir srv;
  const std::string missing = srv.ServerDirText() + "no-such-game";
  srv.Set("GameExe", missing);
  ASSERT_TRUE(srv.StartAndWait());
  // The server warns about the missing program at start-up but still starts.
  EXPECT_TRUE(srv.WaitForLog("warning: " + missing + " not found", 3000));
  TTelnetClient c;
  ASSERT_TRUE(NewCaller(c, srv, "Hopeful"));
  c.Send("a");
  EXPECT_TRUE(
      c.ExpectRaw("\x1b[1;31mThe game could not be started.  Tell the sysop.\x1b[0m\r\n"
                  "\x1b[0;36m<Press any key>"));
  c.Send(" ");
  ASSERT_TRUE(c.ExpectText("Your choice: "));
  EXPECT_TRUE(srv.WaitForLog("[1] Hopeful entered game A node 1", 3000));
  // The failure reason follows the ": ".
  EXPECT_TRUE(srv.WaitForLog("[1] unable to run " + missing + ": ", 3000));
  // A game that never ran is logged with exit -1 and its node is released.
  EXPECT_TRUE(srv.WaitForLog("[1] Hopeful left game A node 1 (exit -1)", 3000));
  // The node went back with the visit.
  c.Send("w");
  EXPECT_TRUE(c.ExpectText("Hopeful" + std::string(24, ' ') + "menu"));
}

TEST(Visit, GameFolderGetsTheTemplateFilesItLacks) {
  TServerDir srv;
  const std::string game = JoinPath("games", "A");
  srv.WriteFile(JoinPath("template", "a.txt"), "template a");
  srv.WriteFile(JoinPath("template", "b.dat"), "template b");
  // Files in template subfolders are not copied.
  srv.WriteFile(JoinPath(JoinPath("template", "sub"), "c.txt"), "not copied");
  srv.WriteFile(JoinPath(game, "a.txt"), "the game's a");
  ASSERT_TRUE(StartWithDoor(srv));
  // At the start: only what was missing.
  EXPECT_EQ(srv.ReadFile(JoinPath(game, "a.txt")), "the game's a");
  EXPECT_EQ(srv.ReadFile(JoinPath(game, "b.dat")), "template b");
  EXPECT_FALSE(plat::DirExists(JoinPath(JoinPath(srv.Dir(), game), "sub")));

  // At a visit: a file the sysop removed is back before the game starts.
  ASSERT_TRUE(plat::RemoveFile(JoinPath(JoinPath(srv.Dir(), game), "b.dat")));
  // An existing file keeps its content even though the template has one of the same name.
  srv.WriteFile(JoinPath(game, "a.txt"), "changed while running");
  TTelnetClient c;
  ASSERT_TRUE(NewCaller(c, srv, "Filler"));
  ASSERT_TRUE(EnterDoor(c, "a", nullptr));
  EXPECT_EQ(srv.ReadFile(JoinPath(game, "b.dat")), "template b");
  EXPECT_EQ(srv.ReadFile(JoinPath(game, "a.txt")), "changed while running");
  ASSERT_TRUE(LeaveDoor(c, 0));
}

TEST(Visit, SysopRunsTheSetUpProgramForAGame) {
  TServerDir srv;
  srv.Set("Sysops", "Boss");
  ASSERT_TRUE(StartWithDoor(srv));
  TTelnetClient c;
  ASSERT_TRUE(NewCaller(c, srv, "Boss"));
  // "!" asks for a game and then runs its set-up program instead of the game.
  c.Send("!");
  ASSERT_TRUE(c.ExpectText("  Which game? "));
  std::string lines;
  ASSERT_TRUE(EnterDoor(c, "a", &lines));
  // The set-up run gets only the folder and "-remote"; no drop file is written, so the door
  // reports MISSING.
  EXPECT_EQ(DoorLines(lines, "ARG"),
            (std::vector<std::string>{"1 -p", "2 " + GameDirText(srv), "3 -remote"}));
  EXPECT_EQ(DoorLine(lines, "CWD") + kSep, GameDirText(srv));
  EXPECT_EQ(DoorLine(lines, "DROP"), "MISSING");
  EXPECT_TRUE(srv.WaitForLog("[1] Boss running kelvcfg for game A", 3000));
  std::vector<std::string> who = AdminCommand(srv, "who");
  bool shown = std::any_of(who.begin(), who.end(), [](const std::string& line) {
    return line.find("Boss") != std::string::npos && line.find("kelvcfg A") != std::string::npos;
  });
  EXPECT_TRUE(shown) << "who list without the set-up run";
  // The set-up program's exit code appears in the "done" log line.
  ASSERT_TRUE(LeaveDoor(c, 2));
  EXPECT_TRUE(srv.WaitForLog("[1] kelvcfg for game A done (exit 2)", 3000));
}
