// The console's bbs and reset commands through the admin port, as an attached
// console sends them, against callers on real sockets.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "common/text.h"
#include "e2e/door.h"
#include "e2e/harness.h"
#include "e2e/rlogin_client.h"

using namespace e2e;

namespace {

const char kKeyPattern[] =
    "[2-9A-HJ-NP-Z]{4}-[2-9A-HJ-NP-Z]{4}-[2-9A-HJ-NP-Z]{4}-[2-9A-HJ-NP-Z]{4}";

// An rlogin caller sending `key`: the menu (then Q), or the refusal line.
::testing::AssertionResult TryKey(TServerDir& srv, const std::string& key,
                                  const std::string& refusal = "") {
  // false makes it a plain rlogin client rather than a telnet one.
  TTelnetClient c(false);
  auto r = RLoginConnect(c, srv.RLoginPort(), "Bob", key);
  if (!r) return r;
  // With a refusal given, only that line and a close within 6 seconds count as success; the menu
  // is never expected.
  if (!refusal.empty()) {
    if (!(r = c.ExpectText(refusal + "\r\n"))) return r;
    if (!c.WaitClosed(6000)) return ::testing::AssertionFailure() << "not closed after the refusal";
    return ::testing::AssertionSuccess();
  }
  if (!(r = ExpectMenu(c))) return r;
  c.Send("Q");
  if (!c.WaitClosed(5000)) return ::testing::AssertionFailure() << "still connected after Q";
  return ::testing::AssertionSuccess();
}

// `before` is itself a regex fragment, so callers escape dots and anchor with ^. The result is
// empty when nothing matches, which callers assert against.
std::string KeyIn(const std::string& line, const std::string& before) {
  std::smatch m;
  std::regex re(before + "(" + kKeyPattern + ")");
  return std::regex_search(line, m, re) ? m[1].str() : "";
}

TEST(ConsoleBBS, KeysMadeAtTheConsoleLetPlayersInUntilDisabledOrReplaced) {
  TServerDir srv;
  srv.Set("RLoginAllow", "none");
  ASSERT_TRUE(srv.StartAndWait());

  // The name is given in lower case; replies and the log show it as FOO, with the title quoted.
  std::vector<std::string> added = AdminCommand(srv, "bbs add foo Foo BBS");
  ASSERT_EQ(added.size(), 1u);
  const std::string key = KeyIn(added[0], "^FOO added\\.  Its key is ");
  ASSERT_NE(key, "") << added[0];
  EXPECT_TRUE(srv.WaitForLog("console: bbs add FOO \"Foo BBS\"", 3000));
  EXPECT_TRUE(TryKey(srv, key));

  EXPECT_EQ(AdminCommand(srv, "bbs disable foo"),
            std::vector<std::string>{"FOO's players can't log in now (bbs enable FOO undoes it)."});
  EXPECT_TRUE(TryKey(srv, key,
                     "KELV Server: your BBS's access to KELV Test is turned off.  Ask its sysop."));
  EXPECT_EQ(AdminCommand(srv, "bbs enable FOO"),
            std::vector<std::string>{"FOO's players can log in again."});

  std::vector<std::string> rekeyed = AdminCommand(srv, "bbs newkey foo");
  ASSERT_EQ(rekeyed.size(), 1u);
  const std::string newKey = KeyIn(rekeyed[0], "^FOO's new key is ");
  ASSERT_NE(newKey, "") << rekeyed[0];
  // After newkey, the old key is refused as unknown, not as turned off.
  EXPECT_TRUE(TryKey(srv, key, "KELV Server: this BBS has no key for KELV Test."));
  EXPECT_TRUE(TryKey(srv, newKey));

  std::vector<std::string> list = AdminCommand(srv, "bbs");
  ASSERT_EQ(list.size(), 3u);
  // The list has a header row, one row per BBS and a count line. The last column of 2 matches the
  // two TryKey calls that reached the menu.
  EXPECT_EQ(list[1].substr(0, 24), "  FOO      Foo BBS      ");
  EXPECT_LE(list[1].size(), 79u) << list[1];
  EXPECT_NE(list[1].find(" console "), std::string::npos) << list[1];
  EXPECT_EQ(list[1].substr(list[1].size() - 6), "     2") << list[1];
  EXPECT_EQ(list[2], "1 BBSes");
  EXPECT_TRUE(srv.WaitForLog("console: bbs newkey FOO", 3000));
  // Four rlogin visits as Bob from FOO leave exactly one user record.
  std::vector<std::string> names = UserNames(srv.ReadFile("users.dat"));
  EXPECT_EQ(names, std::vector<std::string>{"Bob@FOO"});
}

TEST(ConsoleReset, SeesThePlayerOutThenRunsTheSetUpProgramInTheGameFolder) {
  TServerDir srv;
  ASSERT_TRUE(StartWithDoor(srv));
  TTelnetClient ann;
  ASSERT_TRUE(NewCaller(ann, srv, "Ann"));
  ASSERT_TRUE(EnterDoor(ann, "A", nullptr));

  // The reply holds the disconnect line, then the set-up program's own output lines; here the
  // set-up program is the test door.
  std::vector<std::string> reply = AdminCommand(srv, "reset a");
  ASSERT_FALSE(reply.empty());
  EXPECT_EQ(reply[0], "Disconnecting 1 player(s) in game A...");
  // The set-up program's own lines: its arguments, its folder, and the end of
  // its input, which nobody writes to.
  auto has = [&](const std::string& line) {
    return std::find(reply.begin(), reply.end(), line) != reply.end();
  };
  EXPECT_TRUE(has("ARGS 3"));
  EXPECT_TRUE(has("ARG 1 -p"));
  EXPECT_TRUE(has("ARG 2 " + GameDirText(srv)));
  EXPECT_TRUE(has("ARG 3 -reset"));
  EXPECT_TRUE(has("DROP MISSING"));
  EXPECT_EQ(reply.back(), "EOF");
  // GameDirText ends with a separator, so the working folder is accepted with or without it.
  std::string cwd = GameDirText(srv);
  cwd.pop_back();
  EXPECT_TRUE(has("CWD " + cwd) || has("CWD " + GameDirText(srv)));

  // The player's game was ended first (it saves on the end of its input).
  EXPECT_TRUE(ann.WaitClosed(5000));
  EXPECT_TRUE(srv.WaitForLog("[1] Ann left game A node 1", 3000));
  // The log line starts with the program's output lines joined by spaces.
  EXPECT_TRUE(srv.WaitForLog("console: reset game A (TESTDOOR START ARGS 3 ARG 1 -p ARG 2 ", 3000));
  // The game is open again afterwards.
  std::vector<std::string> games = AdminCommand(srv, "games");
  ASSERT_EQ(games.size(), 1u);
  EXPECT_EQ(games[0].find("CLOSED"), std::string::npos) << games[0];
}

}  // namespace
