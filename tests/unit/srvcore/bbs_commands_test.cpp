// The console's bbs and reset commands against the real registry, slot table
// and settings in a temporary server folder. For the reset, this test program
// stands in for the set-up program (see kStandIn below).
#include <gtest/gtest.h>

#include "unit/srvcore/command_run.h"

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "server/srvbbs/bbses.h"
#include "server/srvconn/slots.h"
#include "server/srvcore/commands.h"
#include "server/srvcore/resetgame.h"
#include "server/srvutil/log.h"
#include "server/srvutil/settings.h"
#include "server/srvutil/users.h"

namespace {

const char kStandInVar[] = "KELV_TEST_RESET_STANDIN";

// Run with KELV_TEST_RESET_STANDIN set, this program is the set-up program of
// the reset tests: it reads its input to the end (as a program waiting for a
// key would), leaves a mark in its working folder, writes two lines to its
// output and one to its error output, and ends before any test starts.
[[maybe_unused]] const bool kStandIn = [] {
  // Runs during static initialization, before main and gtest. Without the variable it does nothing
  // and the tests run as usual.
  const char* mode = std::getenv(kStandInVar);
  if (!mode || !*mode) return false;
  // Reading to end of input lets the reset code's writes and closing of the child's input finish
  // without the child quitting early.
  while (std::fgetc(stdin) != EOF) {
  }
  // The relative name places the mark in the child's working folder, which is how the tests tell
  // where it ran.
  plat::WriteWholeFile("reset-ran", "yes");
  std::fputs("Game reset.\r\n2 file(s) deleted\r\n", stdout);
  std::fflush(stdout);
  std::fputs("kelv.ini kept\n", stderr);
  std::fflush(stderr);
  // _Exit ends the process without running exit handlers or static destructors, so no test starts
  // in the child.
  std::_Exit(0);
}();


// Frees every slot up to the current count, so no claimed slot stays behind between tests.
void ReleaseAllSlots() {
  for (int i = 0; i < SlotCount(); ++i) ReleaseSlot(i);
}

class ConsoleBBSAndReset : public ::testing::Test {
 protected:
  void SetUp() override {
    SetConsoleEcho(false);
    SetLogFile("");
    dir_ = plat::MakeTempDir("kelvbbscmd");
    ASSERT_FALSE(dir_.empty());
    ServerDir = dir_ + plat::kPathSep;
    ReleaseAllSlots();
    // Four slots, enough for the reset tests that claim two.
    SetSlotCount(4);
    saved_ = ResetTimes();
    // The wait step and the time allowed for players to leave are shortened so the reset tests run
    // quickly. The saved values are restored in TearDown.
    ResetTimes().StepMs = 20;
    ResetTimes().LeaveMs = 2000;
    plat::SetEnvVar(kStandInVar, "1");
  }
  void TearDown() override {
    plat::SetEnvVar(kStandInVar, "");
    ResetTimes() = saved_;
    ReleaseAllSlots();
    SetLogFile("");
    plat::RemoveTree(dir_);
  }

  void LoadServer(const std::string& serverLines = "", const std::string& games = "") {
    // The settings are written in CRLF form. Game A's Dir uses a backslash, and the tests then
    // read the resolved folder from CurrentCfg.
    std::string ini = "[Server]\r\nTemplate=template\r\nLogFile=\r\n" + serverLines;
    // Unless the caller names its own ConfigExe, the reset runs this very test program as the
    // set-up program.
    if (serverLines.find("ConfigExe=") == std::string::npos)
      ini += "ConfigExe=" + plat::ExecutablePath() + "\r\n";
    ini += "\r\n[Game A]\r\nName=Kelvmoor\r\nDir=games\\A\r\n" + games;
    ASSERT_TRUE(plat::WriteWholeFile(SettingsPath(), ini));
    // Settings are loaded first, then users, then BBSes, and any failure stops the test with the
    // loader's message.
    const TResult settings = LoadSettings();
    ASSERT_TRUE(settings.ok()) << settings.message;
    SetLogFile("");
    const TResult users = LoadUsers();
    ASSERT_TRUE(users.ok()) << users.message;
    const TResult bbses = LoadBBSes();
    ASSERT_TRUE(bbses.ok()) << bbses.message;
  }
  std::string GameDir() { return CurrentCfg()->Games[0].Dir; }

  std::string dir_;
  TResetTimes saved_;
};

// ---- bbs ---------------------------------------------------------------------

const char kListHeader[] =
    "  Tag      Name         Signed up  From            Last call        Calls";
const char kBBSUsage[] =
    "bbs [add <tag> <name> | newkey <tag> | disable <tag> | enable <tag> | remove <tag>]";

// "<TAG> added.  Its key is <key> (shown only now)." -> the key, or empty.
std::string KeyOf(const std::string& answer, const std::string& before, const std::string& after) {
  std::smatch m;
  std::regex re(before + "([2-9A-HJ-NP-Z]{4}(-[2-9A-HJ-NP-Z]{4}){3})" + after);
  return std::regex_match(answer, m, re) ? m[1].str() : "";
}

TEST_F(ConsoleBBSAndReset, BBSAddListAndRefusals) {
  LoadServer();
  EXPECT_EQ(RunCommand("bbs").out, TLines{"No BBSes have keys yet."});

  const struct {
    const char* line;
    const char* answer;
  } refusals[] = {
      {"bbs add ab-1 Some BBS", "bbs add <tag> <BBS name>: the tag is 2 to 8 letters or digits"},
      {"bbs add", "bbs add <tag> <BBS name>: the tag is 2 to 8 letters or digits"},
      {"bbs add foo Fo", "bbs add <tag> <BBS name>: the name is 3 to 40 characters"},
      {"bbs add foo", "bbs add <tag> <BBS name>: the name is 3 to 40 characters"},
      {"bbs list", kBBSUsage},
      {"bbs adds FOO Foo", kBBSUsage},
  };
  for (const auto& c : refusals) {
    TRun run = RunCommand(c.line);
    EXPECT_EQ(run.out, TLines{c.answer}) << c.line;
    EXPECT_TRUE(run.log.empty()) << c.line;
  }
  // No refused line may create bbses.dat.
  EXPECT_FALSE(plat::FileExists(BBSesPath()));

  // The command and subcommand words are matched in any case, and the tag is stored in upper case.
  // The name keeps its inner double space but loses the spaces around it.
  TRun added = RunCommand("BBS Add foo   Foo's  Place ");
  ASSERT_EQ(added.out.size(), 1u);
  std::string key = KeyOf(added.out[0], "FOO added\\.  Its key is ", " \\(shown only now\\)\\.");
  ASSERT_NE(key, "") << added.out[0];
  EXPECT_EQ(added.log, TLines{"console: bbs add FOO \"Foo's  Place\""});
  TBBS bbs;
  ASSERT_TRUE(FindBBSByKey(key, &bbs));
  EXPECT_EQ(bbs.Name, "Foo's  Place");
  EXPECT_EQ(bbs.From, "");

  // Tags compare without case, so Foo collides with FOO.
  TRun taken = RunCommand("bbs add Foo Another");
  EXPECT_EQ(taken.out, TLines{"bbs add <tag> <BBS name>: the tag FOO is taken"});
  EXPECT_TRUE(taken.log.empty());

  TRun list = RunCommand("bbs");
  ASSERT_EQ(list.out.size(), 3u);
  EXPECT_EQ(list.out[0], kListHeader);
  // The console's row must be the registry's own first listing row, and the header sits above it.
  EXPECT_EQ(list.out[1], BBSListing()[0]);
  EXPECT_NE(list.out[1].find("console"), std::string::npos);
  EXPECT_EQ(list.out[2], "1 BBSes");
  EXPECT_TRUE(list.log.empty());
}

TEST_F(ConsoleBBSAndReset, BBSChangesNameARegisteredBBS) {
  LoadServer();
  // A tag written by hand in lower case answers as stored.
  ASSERT_TRUE(plat::WriteWholeFile(BBSesPath(), "low\tLower Case\tx\t\t2024-01-01\t\t\t0\r\n"));
  ASSERT_TRUE(LoadBBSes().ok());
  std::string oldKey = KeyOf(RunCommand("bbs add FOO Foo BBS").out.at(0),
                             "FOO added\\.  Its key is ", " \\(shown only now\\)\\.");
  ASSERT_NE(oldKey, "");

  // A new key replaces the old one, which FindBBSByKey then no longer finds.
  TRun newkey = RunCommand("bbs NEWKEY foo");
  ASSERT_EQ(newkey.out.size(), 1u);
  std::string newKey = KeyOf(newkey.out[0], "FOO's new key is ",
                             " \\(shown only now\\)\\.  The old key no longer works\\.");
  ASSERT_NE(newKey, "") << newkey.out[0];
  EXPECT_EQ(newkey.log, TLines{"console: bbs newkey FOO"});
  TBBS bbs;
  EXPECT_FALSE(FindBBSByKey(oldKey, &bbs));
  EXPECT_TRUE(FindBBSByKey(newKey, &bbs));

  const struct {
    const char* line;
    const char* answer;
    const char* log;
  } changes[] = {
      {"bbs disable foo", "FOO's players can't log in now (bbs enable FOO undoes it).",
       "console: bbs disable FOO"},
      {"bbs enable Foo", "FOO's players can log in again.", "console: bbs enable FOO"},
      {"bbs disable LOW", "low's players can't log in now (bbs enable low undoes it).",
       "console: bbs disable low"},
      {"bbs remove foo", "FOO removed.  Its players' accounts (name@FOO) are kept.",
       "console: bbs remove FOO"},
  };
  for (const auto& c : changes) {
    TRun run = RunCommand(c.line);
    EXPECT_EQ(run.out, TLines{c.answer}) << c.line;
    EXPECT_EQ(run.log, TLines{c.log}) << c.line;
  }
  // The removed BBS is gone, and the disabled one is still stored with its flag set.
  EXPECT_FALSE(GetBBS("FOO", &bbs));
  ASSERT_TRUE(GetBBS("LOW", &bbs));
  EXPECT_TRUE(bbs.Disabled);

  const std::string before = [] {
    std::string s;
    plat::ReadWholeFile(BBSesPath(), &s);
    return s;
  }();
  const struct {
    const char* line;
    const char* tag;
  } unknown[] = {{"bbs newkey foo", "FOO"},
                 {"bbs disable FOO", "FOO"},
                 {"bbs enable foo", "FOO"},
                 {"bbs remove foo", "FOO"},
                 {"bbs remove", ""}};
  for (const auto& c : unknown) {
    TRun run = RunCommand(c.line);
    EXPECT_EQ(run.out,
              TLines{std::string("No BBS with the tag \"") + c.tag + "\" (type bbs for the list)."})
        << c.line;
    EXPECT_TRUE(run.log.empty()) << c.line;
  }
  std::string after;
  plat::ReadWholeFile(BBSesPath(), &after);
  // None of the refused commands may rewrite the file.
  EXPECT_EQ(after, before);
}

// A BBS added or changed in memory whose bbses.dat could not be written: the
// key is shown (it works until the stop) and the console says why the file
// did not get it.
TEST_F(ConsoleBBSAndReset, BBSChangesThatCannotBeSavedSayWhy) {
  LoadServer();
  // A folder at the name that TempFileName gives for bbses.dat makes the save fail, as the second
  // answer line shows.
  std::string blocker = plat::TempFileName(BBSesPath());
  ASSERT_TRUE(plat::CreateDirs(blocker));
  TRun add = RunCommand("bbs add FOO Foo BBS");
  ASSERT_EQ(add.out.size(), 2u);
  const std::string key =
      KeyOf(add.out[0], "FOO added\\.  Its key is ", " \\(shown only now\\)\\.");
  ASSERT_NE(key, "") << add.out[0];
  TBBS bbs;
  EXPECT_TRUE(FindBBSByKey(key, &bbs));
  const std::string said = "Unable to save bbses.dat: " + blocker + ": ";
  // The second line names the blocking path, then a system cause, then says that the change lasts
  // only until the server stops.
  EXPECT_EQ(add.out[1].rfind(said, 0), 0u) << add.out[1];
  EXPECT_NE(add.out[1].find(". The change holds until the server stops."), std::string::npos)
      << add.out[1];
  EXPECT_GT(add.out[1].size(), said.size() + std::string(". The change holds").size())
      << "no cause: " << add.out[1];

  // The name is taken again from TempFileName, and the disable message must name this blocker.
  blocker = plat::TempFileName(BBSesPath());
  ASSERT_TRUE(plat::CreateDirs(blocker));
  TRun off = RunCommand("bbs disable foo");
  ASSERT_EQ(off.out.size(), 2u);
  EXPECT_EQ(off.out[1].rfind("Unable to save bbses.dat: " + blocker + ": ", 0), 0u) << off.out[1];
  ASSERT_TRUE(GetBBS("FOO", &bbs));
  EXPECT_TRUE(bbs.Disabled);
}

TEST_F(ConsoleBBSAndReset, BBSListingFitsEightyColumnsAligned) {
  LoadServer();
  // Both the longest tag, eight characters, and the longest name, forty, must still fit in the
  // eighty-column check.
  ASSERT_EQ(RunCommand("bbs add LONGTAG1 A BBS whose name runs to forty letters..").out.size(),
            1u);
  ASSERT_EQ(RunCommand("bbs add ab Short").out.size(), 1u);
  ASSERT_TRUE(RunCommand("bbs disable ab").out.size() <= 1u);
  TLines list = RunCommand("bbs").out;
  ASSERT_EQ(list.size(), 4u);
  list.pop_back();  // the count
  EXPECT_TRUE(FitsEightyAligned(list, true));
  // The disabled BBS's row shows "off".
  EXPECT_NE(list[2].find("  off"), std::string::npos) << list[2];
}

TEST_F(ConsoleBBSAndReset, BBSListingSaysWhenSignUpsAreOff) {
  // With BBSSignup=0, a note follows both the empty message and the listing.
  LoadServer("BBSSignup=0\r\n");
  EXPECT_EQ(RunCommand("bbs").out,
            (TLines{"No BBSes have keys yet.", "Sign-ups are off (BBSSignup=0)."}));
  RunCommand("bbs add AB Alpha BBS");
  RunCommand("bbs add CD Charlie BBS");
  TLines out = RunCommand("bbs").out;
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0], kListHeader);
  // The tag column is two spaces of indent plus nine characters wide.
  EXPECT_EQ(out[1].substr(0, 11), "  AB       ");
  EXPECT_EQ(out[2].substr(0, 11), "  CD       ");
  EXPECT_EQ(out[3], "2 BBSes");
  EXPECT_EQ(out[4], "Sign-ups are off (BBSSignup=0).");
}

// ---- reset -----------------------------------------------------------------

TEST_F(ConsoleBBSAndReset, ResetUsageRunsNothing) {
  LoadServer();
  // Every form other than exactly one configured game letter gets the usage line. Q is a letter,
  // but only game A is configured.
  for (const char* line : {"reset", "reset AB", "reset Q", "reset 1", "reset a b"}) {
    TRun run = RunCommand(line);
    EXPECT_EQ(run.out, TLines{"reset <game letter>, e.g. reset A (type games for the list)"})
        << line;
    EXPECT_TRUE(run.log.empty()) << line;
  }
  EXPECT_FALSE(plat::FileExists(GameDir() + "reset-ran"));
}

TEST_F(ConsoleBBSAndReset, ResetOfAnEmptyGameFillsTheFolderAndRunsTheSetUpProgram) {
  LoadServer();
  ASSERT_TRUE(plat::CreateDirs(CurrentCfg()->Template));
  ASSERT_TRUE(plat::WriteWholeFile(CurrentCfg()->Template + "kelv.ini", "[Options]\r\n"));
  // Removing the game folder shows that the reset fills it from the template before the program
  // runs.
  plat::RemoveTree(GameDir());
  TRun run = RunCommand("reset a");
  // Standard output and error output, captured together, in the order written.
  EXPECT_EQ(run.out, (TLines{"Game reset.", "2 file(s) deleted", "kelv.ini kept"}));
  // The log line is the console prefix and the game, followed by the program's output lines joined
  // with single spaces in parentheses.
  EXPECT_EQ(run.log, TLines{"console: reset game A (Game reset. 2 file(s) deleted kelv.ini kept)"});
  // It ran in the game folder, which was filled from the template first.
  EXPECT_TRUE(plat::FileExists(GameDir() + "reset-ran"));
  EXPECT_TRUE(plat::FileExists(GameDir() + "kelv.ini"));
  EXPECT_TRUE(GameOpen(CurrentCfg()->Games[0]));
}

TEST_F(ConsoleBBSAndReset, ResetWaitsForThePlayersAndKeepsTheGameClosedMeanwhile) {
  LoadServer();
  // Slot 0 is marked as playing in game A, so the reset has someone to disconnect.
  int slot = ClaimSlot(nullptr, "10.0.0.1", true);
  ASSERT_EQ(slot, 0);
  SetSlotState(slot, "playing", 'A', 1);
  bool closedWhileWaiting = false;
  bool kicked = false;
  // The player's session: sees the kick, looks at the game's flag and leaves.
  std::thread player([&] {
    // Polls for the kick for up to 3000 ms. The 100 ms pause lets the check below see the game
    // while the reset is still waiting.
    uint64_t until = plat::TickCount64() + 3000;
    while (!SlotKicked(slot) && plat::TickCount64() < until) plat::SleepMs(5);
    kicked = SlotKicked(slot);
    plat::SleepMs(100);
    closedWhileWaiting = !GameOpen(CurrentCfg()->Games[0]);
    ReleaseSlot(slot);
  });
  TRun run = RunCommand("reset A");
  player.join();
  EXPECT_TRUE(kicked);
  EXPECT_TRUE(closedWhileWaiting);
  EXPECT_EQ(run.out, (TLines{"Disconnecting 1 player(s) in game A...", "Game reset.",
                             "2 file(s) deleted", "kelv.ini kept"}));
  EXPECT_TRUE(plat::FileExists(GameDir() + "reset-ran"));
  EXPECT_TRUE(GameOpen(CurrentCfg()->Games[0]));
}

TEST_F(ConsoleBBSAndReset, ResetGivesUpWhenSomeoneStaysAndReopensTheGame) {
  LoadServer();
  // Only 300 ms is allowed for the player to leave. The slot in game A is never released, and the
  // one in game B must not be kicked.
  ResetTimes().LeaveMs = 300;
  int slot = ClaimSlot(nullptr, "10.0.0.1", true);
  SetSlotState(slot, "playing", 'A', 1);
  int other = ClaimSlot(nullptr, "10.0.0.2", true);
  SetSlotState(other, "playing", 'B', 1);
  uint64_t start = plat::TickCount64();
  TRun run = RunCommand("reset a");
  // The reset must have waited out at least the whole 300 ms before giving up.
  EXPECT_GE(plat::TickCount64() - start, 300u);
  EXPECT_EQ(run.out, (TLines{"Disconnecting 1 player(s) in game A...",
                             "Someone is still in the game; not reset.  Try again in a moment."}));
  EXPECT_TRUE(run.log.empty());
  EXPECT_FALSE(SlotKicked(other));
  EXPECT_FALSE(plat::FileExists(GameDir() + "reset-ran"));
  // Giving up reopens the game that the reset had closed.
  EXPECT_TRUE(GameOpen(CurrentCfg()->Games[0]));
}

TEST_F(ConsoleBBSAndReset, ResetWithoutTheSetUpProgramSaysSoAndKeepsAClosedGameClosed) {
  const std::string missing = dir_ + plat::kPathSep + "no-such-kelvcfg";
  // ConfigExe names a missing program, and Enabled=0 starts the game closed.
  LoadServer("ConfigExe=" + missing + "\r\n", "Enabled=0\r\n");
  ASSERT_FALSE(GameOpen(CurrentCfg()->Games[0]));
  TRun run = RunCommand("reset A");
  ASSERT_EQ(run.out.size(), 1u);
  // The answer names the program and a non-empty system cause. The closed game is not reopened.
  EXPECT_EQ(run.out[0].rfind("Unable to run " + missing + ": ", 0), 0u) << run.out[0];
  EXPECT_GT(run.out[0].size(), ("Unable to run " + missing + ": ").size());
  EXPECT_FALSE(GameOpen(CurrentCfg()->Games[0]));
}

TEST_F(ConsoleBBSAndReset, TwoResetsOfOneGameAtOnceLeaveItOpen) {
  LoadServer();
  int slot = ClaimSlot(nullptr, "10.0.0.1", true);
  SetSlotState(slot, "playing", 'A', 1);
  // The first reset waits for the player; the second is typed meanwhile.
  TRun first, second;
  std::thread a([&] { first = RunCommand("reset A"); });
  // The 100 ms pauses make the first reset start waiting before the second is typed, and release
  // the player only after both are running.
  plat::SleepMs(100);
  std::thread b([&] { second = RunCommand("reset A"); });
  plat::SleepMs(100);
  ReleaseSlot(slot);
  a.join();
  b.join();
  // Both resets ran the program, and after both have finished the game is open.
  EXPECT_EQ(first.out.back(), "kelv.ini kept");
  EXPECT_EQ(second.out.back(), "kelv.ini kept");
  EXPECT_TRUE(GameOpen(CurrentCfg()->Games[0]));
}

}  // namespace
