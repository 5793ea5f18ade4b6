// The console command interpreter against real stores in a temporary server
// folder: the answer lines, the "console: " log lines, and what each command
// changed in users.dat, kelvsrv.ini and the slot table.
#include "server/srvcore/commands.h"

#include <gtest/gtest.h>

#include "unit/srvcore/command_run.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "server/srvconn/broadcast.h"
#include "server/srvconn/nodetap.h"
#include "server/srvconn/slots.h"
#include "server/srvcore/lifecycle.h"
#include "server/srvutil/log.h"
#include "server/srvutil/settings.h"
#include "server/srvutil/users.h"

namespace {


// Appends plat::kPathSep unless it is already the last character. An empty string comes back as
// the separator alone.
std::string WithSeparator(std::string dir) {
  if (dir.empty() || dir.back() != plat::kPathSep) dir += plat::kPathSep;
  return dir;
}

// The slot table is process-wide, so each test frees every slot before it starts and after it
// ends. A kick or claim left over from one test would otherwise show up in the next.
void ReleaseAllSlots() {
  for (int i = 0; i < SlotCount(); ++i) ReleaseSlot(i);
}

// Each test runs in a fresh temporary folder set as ServerDir, with a four-slot table. LoadServer
// must be called before commands that read settings or accounts.
class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetConsoleEcho(false);
    // MakeTempDir gives an empty string on failure, and the assertion then stops SetUp before
    // ServerDir is set.
    dir_ = plat::MakeTempDir("kelvcmd");
    ASSERT_FALSE(dir_.empty());
    ServerDir = WithSeparator(dir_);
    ReleaseAllSlots();
    // Four slots means that a number typed to kick or send counts from 1, so "4" is the last slot
    // (index 3) and "9" lies beyond the table.
    SetSlotCount(4);
  }
  void TearDown() override {
    ReleaseAllSlots();
    SetLogFile("");
    plat::RemoveTree(dir_);
  }

  // Loads the settings (writing the default file when `ini` is empty) and
  // the accounts of the folder.
  void LoadServer(const std::string& ini = "") {
    if (!ini.empty()) {
      ASSERT_TRUE(plat::WriteWholeFile(SettingsPath(), ini));
    }
    // A fatal assertion in a void helper returns only from the helper, so a failed load here does
    // not stop the calling test by itself.
    const TResult settings = LoadSettings();
    ASSERT_TRUE(settings.ok()) << settings.message;
    const TResult users = LoadUsers();
    ASSERT_TRUE(users.ok()) << users.message;
  }

  // The read's result is not checked. The before and after snapshots are compared only as text.
  std::string FileText(const std::string& path) {
    std::string text;
    plat::ReadWholeFile(path, &text);
    return text;
  }

  // ListSettings gives tab-separated lines: "S", key and value for each server setting, and a "G"
  // line per game with letter, name, folder, nodes, minutes and enabled flag.
  TLines Listing() {
    TLines lines;
    ListSettings(lines);
    return lines;
  }

  std::string dir_;
};

// ---- usage answers and unknown commands ----------------------------------------

TEST_F(CommandsTest, BadArgumentsAnswerOneLineAndChangeNothing) {
  // Bob, a claimed slot 0 and snapshots of both files let the test prove afterwards that no bad
  // line changed an account, the ini or a slot.
  LoadServer();
  TUser bob;
  ASSERT_TRUE(AddUser("Bob", "secret1", false, &bob).ok());
  ASSERT_EQ(ClaimSlot(nullptr, "10.0.0.1", true), 0);
  const std::string usersBefore = FileText(UsersPath());
  const std::string iniBefore = FileText(SettingsPath());

  const std::string kPasswdUsage = "passwd <name> <password of 4 or more characters>";
  const std::string kAddUsage = "adduser <name> <password of 4 or more characters>";
  const std::string kSetgameUsage = "ERR setgame <letter> <key> <value>";
  const std::string kUnknown = "Unknown command; type help.";
  // Each bad line must answer exactly one line and log nothing. Examples: "kick 0" and "kick 000"
  // are rejected because node numbers start at 1, "passwd bob abc" has only three password
  // characters, and "enable" with no name reports the empty name "".
  const struct {
    const char* line;
    std::string answer;
  } cases[] = {
      {"kick", "kick <#|all>"},
      {"kick 0", "kick <#|all>"},
      {"kick 000", "kick <#|all>"},
      {"kick x", "kick <#|all>"},
      {"kick -1", "kick <#|all>"},
      {"kick +1", "kick <#|all>"},
      {"kick 1x", "kick <#|all>"},
      {"kick 1 2", "kick <#|all>"},
      {"kick alll", "kick <#|all>"},
      {"passwd bob abc", kPasswdUsage},
      {"passwd bob", kPasswdUsage},
      {"passwd", kPasswdUsage},
      {"PASSWD bob    a  ", kPasswdUsage},
      {"adduser Dana abc", kAddUsage},
      {"adduser Dana", kAddUsage},
      {"setgame A", kSetgameUsage},
      {"setgame A   ", kSetgameUsage},
      {"setgame AB Name x", kSetgameUsage},
      {"setgame", kSetgameUsage},
      {"addgame", "ERR addgame <letter>, e.g. addgame B"},
      {"addgame CD", "ERR addgame <letter>, e.g. addgame B"},
      {"delgame", "ERR delgame <letter>, e.g. delgame B"},
      {"delgame AB", "ERR delgame <letter>, e.g. delgame B"},
      {"sysop nobody", "No account \"nobody\"."},
      {"deluser Bobby", "No account \"Bobby\"."},
      {"enable", "No account \"\"."},
      {"passwd nobody abcd", "No account \"nobody\"."},
      {"adduser bob another1", "That name is taken or not allowed."},
      {"adduser new abcd", "That name is taken or not allowed."},
      {"adduser Eve@X abcd", "That name is taken or not allowed."},
      {"frobnicate", kUnknown},
      {"helpme", kUnknown},
      {"kick-all", kUnknown},
      {"set Colour red", "ERR Colour: no setting called Colour"},
      {"set TelnetPort 0", "ERR TelnetPort: a port is a number from 1 to 65535"},
      {"set maxconnections 1001", "ERR maxconnections: from 1 to 1000"},
      {"set Name", "ERR Name: a name is needed"},
      {"set Name x\r[Game Z]", "ERR Name: control characters are not allowed"},
      {"setgame b Name X", "ERR game B Name: there is no game B"},
      {"setgame a MaxNodes 300", "ERR game A MaxNodes: from 1 to 250"},
      {"setgame a Colour red", "ERR game A Colour: no game setting called Colour"},
      {"setgame a TimeLimit", "ERR game A TimeLimit: minutes from 1 to 1440"},
      {"addgame 7", "ERR games are A to Z"},
      {"addgame a", "ERR game A is already there"},
      {"delgame q", "ERR there is no game Q"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    TRun run = RunCommand(c.line);
    EXPECT_EQ(run.out, TLines{c.answer});
    EXPECT_TRUE(run.log.empty());
  }
  // After every case has run, both files are byte-for-byte unchanged and slot 0 was never kicked.
  EXPECT_EQ(FileText(UsersPath()), usersBefore);
  EXPECT_EQ(FileText(SettingsPath()), iniBefore);
  EXPECT_FALSE(SlotKicked(0));
}

TEST_F(CommandsTest, EmptyLinesDoNothing) {
  LoadServer();
  // Blanks, a tab and a trailing carriage return all count as an empty line: no answer and no log.
  for (const char* line : {"", "   ", "\t", " \r"}) {
    TRun run = RunCommand(line);
    EXPECT_TRUE(run.out.empty()) << "[" << line << "]";
    EXPECT_TRUE(run.log.empty());
  }
}

TEST_F(CommandsTest, HelpInAnyCaseAndQuestionMark) {
  LoadServer();
  TRun help = RunCommand("help");
  // The help text has exactly 36 lines, so adding or removing a command changes this count.
  ASSERT_EQ(help.out.size(), 36u);
  EXPECT_EQ(help.out.front(), "Commands:");
  EXPECT_EQ(help.out[2],
            "  kick <#|all>           disconnect a caller (a game saves the player first)");
  EXPECT_EQ(help.out.back(),
            "  shutdown               stop the server (games save their players first)");
  // The command word is matched in any case and surrounding blanks are dropped. "?" is an alias
  // giving the same lines.
  EXPECT_EQ(RunCommand("  HeLp  ").out, help.out);
  EXPECT_EQ(RunCommand("?").out, help.out);
  EXPECT_TRUE(help.log.empty());
}

TEST_F(CommandsTest, SshWithSshOffSaysHowToTurnItOn) {
  LoadServer();
  // The default ini has no SSHPort, so ssh answers with a single hint line, while help still lists
  // the command.
  const TLines out = RunCommand("ssh").out;
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], "SSH is off (set SSHPort in kelvsrv.ini to turn it on).");
  const TLines help = RunCommand("help").out;
  EXPECT_TRUE(std::any_of(help.begin(), help.end(), [](const std::string& l) {
    // rfind with position 0 finds only a match at the start, so this is a starts-with test on the
    // indented command column.
    return l.rfind("  ssh                    ", 0) == 0;
  }));
}

TEST_F(CommandsTest, HelpListsTheSettingCommandsAndBroadcast) {
  LoadServer();
  const TLines help = RunCommand("help").out;
  for (const char* word : {"  set <key> <value>", "  setgame <letter>", "  addgame <letter>",
                           "  broadcast <text>", "  send <#|all> <text>", "  spy <#>",
                           "  chat <#>"}) {
    EXPECT_TRUE(std::any_of(help.begin(), help.end(),
                            [&](const std::string& l) { return l.rfind(word, 0) == 0; }))
        << word;
  }
}

TEST_F(CommandsTest, SetAloneSaysHowAndListsTheKeys) {
  LoadServer();
  const TRun run = RunCommand("set");
  ASSERT_GE(run.out.size(), 2u);
  EXPECT_EQ(run.out[0], "set <key> <value>   (settings shows the values)");
  std::string all;
  for (const std::string& l : run.out) all += l + " ";
  // The answer is joined with blanks, and each key is searched with a blank on both sides. A key
  // that appears only as part of a longer word therefore does not count.
  for (const TSettingDef& def : kServerSettingDefs)
    EXPECT_NE(all.find(std::string(" ") + def.Key + " "), std::string::npos) << def.Key;
  EXPECT_EQ(all.find("ERR"), std::string::npos);
  EXPECT_TRUE(run.log.empty());
}

TEST_F(CommandsTest, SendReachesOneNodeOrAllAndSaysWhenNoOneIsThere) {
  LoadServer();
  // Taps on slots 0 and 3 stand for callers on nodes 1 and 4. Node 2 has none, so "send 2" answers
  // that no caller is there.
  AttachNodeTap(0);
  AttachNodeTap(3);
  const struct {
    const char* line;
    TLines out;
    TLines log;
  } cases[] = {
      {"send", {"send <#|all> <text>"}, {}},
      {"send 1", {"send <#|all> <text>"}, {}},
      {"send x hello", {"send <#|all> <text>"}, {}},
      {"send 0 hello", {"send <#|all> <text>"}, {}},
      {"send 2 hello", {"No caller on node 2."}, {}},
      {"send 99999999999 hello", {"No caller on node 99999999999."}, {}},
      {"send 04 Your turn, Bob.", {"Sent to node 04."}, {"console: send 4 Your turn, Bob."}},
      {"send ALL Back soon", {"Sent to 2 caller(s)."}, {"console: send all Back soon"}},
  };
  for (const auto& c : cases) {
    const TRun run = RunCommand(c.line);
    EXPECT_EQ(run.out, c.out) << c.line;
    EXPECT_EQ(run.log, c.log) << c.line;
  }
  // Messages arrive at a node in the order sent: node 4 got the personal message and then the one
  // sent to all, while node 1 got only the second.
  EXPECT_EQ(TakeNodeWork(3, true).Messages, (TLines{"Your turn, Bob.", "Back soon"}));
  EXPECT_EQ(TakeNodeWork(0, true).Messages, TLines{"Back soon"});
  // spy and chat need a screen: the interpreter only says so.
  EXPECT_EQ(RunCommand("spy 1").out, TLines{"spy opens a screen of its own: type it in a console."});
  // Detached so the taps do not outlive the test.
  DetachNodeTap(0);
  DetachNodeTap(3);
}

TEST_F(CommandsTest, BroadcastCountsCallersOutsideGamesAndLogs) {
  LoadServer();
  ASSERT_EQ(ClaimSlot(nullptr, "10.0.0.1", true), 0);
  ASSERT_EQ(ClaimSlot(nullptr, "10.0.0.2", true), 1);
  ASSERT_EQ(ClaimSlot(nullptr, "10.0.0.3", true), 2);
  // Slot 2 is set to playing in game A, so the broadcast counts only the other two callers.
  SetSlotState(2, "playing", 'A', 1);
  const uint64_t before = BroadcastMark();
  const TRun run = RunCommand("broadcast Back up in five minutes");
  EXPECT_EQ(run.out, TLines{"Sent to 2 caller(s) at the menu or logging in."});
  EXPECT_EQ(run.log, TLines{"console: broadcast Back up in five minutes"});
  // BroadcastsSince returns the messages after *seen and moves it forward, so a second call with
  // the same mark finds nothing.
  uint64_t seen = before;
  EXPECT_EQ(BroadcastsSince(&seen), TLines{"Back up in five minutes"});
  EXPECT_TRUE(BroadcastsSince(&seen).empty());
  EXPECT_EQ(RunCommand("broadcast").out, TLines{"broadcast <text>"});
  // The bare "broadcast" answered with its usage and queued nothing, so the mark has not moved.
  EXPECT_EQ(BroadcastMark(), seen);
}

TEST_F(CommandsTest, ListingsFitEightyColumnsAligned) {
  LoadServer();
  TUser made;
  // A 30-character name, a 15-character address and a playing caller push the who and users
  // columns to their widest.
  const std::string longName(30, 'W');
  ASSERT_TRUE(AddUser(longName, "secret1", false, &made).ok());
  ASSERT_TRUE(AddUser("Bo", "", true, &made).ok());
  ASSERT_EQ(ClaimSlot(nullptr, "192.168.100.200", true), 0);
  SetSlotUser(0, longName);
  ASSERT_EQ(ClaimSlot(nullptr, "10.0.0.2", false), 1);
  SetSlotUser(1, "Bo");
  SetSlotState(1, "playing", 'A', 12);
  EXPECT_TRUE(FitsEightyAligned(RunCommand("who").out, true));
  TLines users = RunCommand("users").out;
  // The closing count line is not a table row and would fail the alignment check, so it is dropped
  // first.
  users.pop_back();  // the count under the table
  EXPECT_TRUE(FitsEightyAligned(users, true));
  EXPECT_TRUE(FitsEightyAligned(RunCommand("help").out, false));
  EXPECT_TRUE(FitsEightyAligned(RunCommand("set").out, false));
  EXPECT_TRUE(FitsEightyAligned(RunCommand("settings").out, false));
}

TEST_F(CommandsTest, WindowCommandsAnswerWithANote) {
  LoadServer();
  const struct {
    const char* line;
    const char* answer;
  } cases[] = {
      {"config A", "config opens a window of its own: type it in the server console."},
      {"DOS a", "dos opens a window of its own: type it in the server console."},
      {"service install", "service opens a window of its own: type it in the server console."},
      {"service", "service opens a window of its own: type it in the server console."},
  };
  // The note names the command in lower case whatever case was typed: "DOS a" answers "dos opens
  // …".
  for (const auto& c : cases) EXPECT_EQ(RunCommand(c.line).out, TLines{c.answer}) << c.line;
}

// ---- connections ---------------------------------------------------------------

TEST_F(CommandsTest, WhoShowsHeaderAndListOnlyWhenSomeoneIsOn) {
  LoadServer();
  EXPECT_EQ(RunCommand("who").out, TLines{"No one is connected."});

  ASSERT_EQ(ClaimSlot(nullptr, "10.0.0.1", true), 0);
  ASSERT_EQ(ClaimSlot(nullptr, "10.0.0.2", false), 1);
  SetSlotUser(1, "Bob");
  TLines out = RunCommand("WHO").out;
  ASSERT_EQ(out.size(), 3u);
  // The header is added above the rows that WhoList gives. Slot 1 is shown as #2 because numbers
  // count from 1.
  EXPECT_EQ(out[0], "  #  User                 Via    Address         Node  State      Since  Chars");
  EXPECT_EQ(TLines(out.begin() + 1, out.end()), WhoList());
  EXPECT_EQ(out[2].substr(0, 8), "  2  Bob");

  // With both slots released, who falls back to the single "No one is connected." line.
  ReleaseSlot(0);
  ReleaseSlot(1);
  EXPECT_EQ(RunCommand("who").out, TLines{"No one is connected."});
}

TEST_F(CommandsTest, KickByNumberRepeatsTheNumberAsTyped) {
  LoadServer();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(ClaimSlot(nullptr, "10.0.0.1", true), i);

  // "kick 2" kicks slot index 1 only, and no log line is written for a kick.
  TRun run = RunCommand("kick 2");
  EXPECT_EQ(run.out, TLines{"Disconnecting #2."});
  EXPECT_TRUE(run.log.empty());
  EXPECT_FALSE(SlotKicked(0));
  EXPECT_TRUE(SlotKicked(1));
  EXPECT_FALSE(SlotKicked(2));

  // Leading zeros select the same node, "003" being slot 2, and the answer echoes the digits
  // exactly as typed.
  EXPECT_EQ(RunCommand("kick 003").out, TLines{"Disconnecting #003."});
  EXPECT_TRUE(SlotKicked(2));
  EXPECT_FALSE(SlotKicked(0));

  // Beyond the table, or a free slot: answered, nobody kicked.
  for (const char* n : {"4", "9", "2147483648", "99999999999999999999"}) {
    EXPECT_EQ(RunCommand(std::string("kick ") + n).out,
              TLines{std::string("Disconnecting #") + n + "."});
  }
  EXPECT_FALSE(SlotKicked(0));
  EXPECT_FALSE(SlotKicked(3));
}

TEST_F(CommandsTest, KickAllInAnyCaseKicksEveryone) {
  LoadServer();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(ClaimSlot(nullptr, "10.0.0.1", true), i);
  // "ALL" in any case kicks every claimed slot at once.
  EXPECT_EQ(RunCommand("KICK ALL").out, TLines{"Disconnecting everyone."});
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(SlotKicked(i)) << i;
}

// ---- games and accounts listings --------------------------------------------

TEST_F(CommandsTest, GamesListsEachGameAndMarksClosedOnes) {
  // Game A gives only a name, so it lists the default 20 nodes and 60 minutes. Game B sets its own
  // limits and Enabled=0, which adds CLOSED.
  LoadServer(
      "[Server]\r\n"
      "[Game A]\r\nName=Kelvmoor\r\n"
      "[Game B]\r\nName=Second Realm\r\nMaxNodes=5\r\nTimeLimit=30\r\nEnabled=0\r\n");
  ASSERT_EQ(CurrentCfg()->Games.size(), 2u);
  const std::string dirA = CurrentCfg()->Games[0].Dir, dirB = CurrentCfg()->Games[1].Dir;
  EXPECT_NE(dirA.find("games"), std::string::npos);
  TRun run = RunCommand("games");
  // Each row is the letter, the name padded to a fixed column, the folder, then nodes and minutes,
  // with CLOSED appended for a disabled game.
  EXPECT_EQ(
      run.out,
      (TLines{"  A  Kelvmoor                            " + dirA + "  nodes 20, 60 min",
              "  B  Second Realm                        " + dirB + "  nodes 5, 30 min  CLOSED"}));
  EXPECT_TRUE(run.log.empty());
}

TEST_F(CommandsTest, GamesWithNoGameSetUpAnswersNothing) {
  LoadServer("[Server]\r\nName=Empty\r\n");
  // With no game section, games answers no lines at all, not even a note.
  EXPECT_TRUE(RunCommand("games").out.empty());
}

TEST_F(CommandsTest, UsersShowsHeaderListingAndCount) {
  LoadServer();
  const std::string kHeader =
      "  Id  Name                           Type Created    Last call        Calls";
  // With no accounts there is still the header, then "0 accounts". With accounts, the UserListing
  // rows sit between header and count.
  EXPECT_EQ(RunCommand("users").out, (TLines{kHeader, "0 accounts"}));

  TUser made;
  ASSERT_TRUE(AddUser("Bob", "secret1", false, &made).ok());
  ASSERT_TRUE(AddUser("Carl", "", true, &made).ok());
  TLines expected{kHeader};
  for (const std::string& l : UserListing()) expected.push_back(l);
  expected.push_back("2 accounts");
  ASSERT_EQ(expected.size(), 4u);
  EXPECT_EQ(RunCommand("Users").out, expected);
}

// ---- account changes -----------------------------------------------------------

TEST_F(CommandsTest, FlagCommandsChangeTheAccountAndLogItsStoredName) {
  LoadServer();
  TUser bob;
  ASSERT_TRUE(AddUser("Bob", "secret1", false, &bob).ok());
  // The steps run in order, each starting from the flags the previous one left. The name is typed
  // in any case and padded with blanks, but the answer and log use the stored "Bob".
  const struct {
    const char* line;
    const char* log;
    bool sysop, disabled;
    const char* answer;
  } steps[] = {
      {"sysop bob", "console: sysop Bob", true, false,
       "Bob is a sysop now: [!] on the game menu runs kelvcfg for them."},
      {"disable  BOB ", "console: disable Bob", true, true,
       "Bob can no longer log in (enable Bob undoes it)."},
      {"UNSYSOP Bob", "console: unsysop Bob", false, true, "Bob is no longer a sysop."},
      {"enable bob", "console: enable Bob", false, false, "Bob can log in again."},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.line);
    TRun run = RunCommand(s.line);
    EXPECT_EQ(run.out, TLines{s.answer});
    EXPECT_EQ(run.log, TLines{s.log});
    ASSERT_TRUE(LoadUsers().ok());  // what reached users.dat
    TUser u;
    ASSERT_TRUE(FindUser("Bob", &u));
    EXPECT_EQ(u.Sysop, s.sysop);
    EXPECT_EQ(u.Disabled, s.disabled);
  }

  TRun del = RunCommand("deluser bOB");
  // deluser answers and logs the stored name. After a reload from users.dat the account is gone.
  EXPECT_EQ(del.out, TLines{"Deleted the account Bob (its KELV characters stay)."});
  EXPECT_EQ(del.log, TLines{"console: deluser Bob"});
  ASSERT_TRUE(LoadUsers().ok());
  TUser gone;
  EXPECT_FALSE(FindUser("Bob", &gone));
}

// A change that reaches the accounts but not users.dat holds until the stop;
// the console says so with the system's cause, as the log does. An account
// that cannot be written is not made.
TEST_F(CommandsTest, AccountChangesThatCannotBeSavedSayWhy) {
  LoadServer();
  TUser bob;
  ASSERT_TRUE(AddUser("Bob", "secret1", false, &bob).ok());
  // A folder in the next temporary file's place makes the next save fail.
  auto blockNextSave = [] {
    // Placed where the next save's temporary file would go, for the reason given above.
    const std::string blocker = plat::TempFileName(UsersPath());
    EXPECT_TRUE(plat::CreateDirs(blocker));
    return blocker;
  };
  std::string blocker = blockNextSave();
  TRun run = RunCommand("sysop bob");
  // The first line is the normal answer and the second the save error. The account itself still
  // changed in memory, as FindUser shows below.
  ASSERT_EQ(run.out.size(), 2u);
  EXPECT_EQ(run.out[0], "Bob is a sysop now: [!] on the game menu runs kelvcfg for them.");
  const std::string said = "Unable to save users.dat: " + blocker + ": ";
  EXPECT_EQ(run.out[1].rfind(said, 0), 0u) << run.out[1];
  // The error must carry some cause text between the blocker path and the closing sentence, not
  // just the two joined.
  EXPECT_GT(run.out[1].size(), said.size() + std::string(" The change holds").size())
      << "no cause: " << run.out[1];
  EXPECT_NE(run.out[1].find(". The change holds until the server stops."), std::string::npos)
      << run.out[1];
  ASSERT_FALSE(run.log.empty());
  // The log's error line starts in lower case, and the console line "console: sysop Bob" is still
  // logged after it.
  EXPECT_EQ(run.log[0].rfind("unable to save users.dat: " + blocker + ": ", 0), 0u) << run.log[0];
  EXPECT_EQ(run.log.back(), "console: sysop Bob");
  TUser now;
  ASSERT_TRUE(FindUser("Bob", &now));
  EXPECT_TRUE(now.Sysop);

  // A second blocker is placed for the adduser save.
  blocker = blockNextSave();
  run = RunCommand("adduser Dana password");
  ASSERT_EQ(run.out.size(), 1u);
  EXPECT_EQ(run.out[0].rfind("Unable to save users.dat: " + blocker + ": ", 0), 0u) << run.out[0];
  EXPECT_NE(run.out[0].find(". The account was not made."), std::string::npos) << run.out[0];
  // When the save fails, the new account is not kept in memory either. This differs from sysop
  // above, whose change holds.
  EXPECT_FALSE(FindUser("Dana", nullptr));
}

TEST_F(CommandsTest, PasswdSetsThePasswordAndMakesRLoginAccountTelnet) {
  LoadServer();
  TUser carl;
  ASSERT_TRUE(AddUser("Carl", "", true, &carl).ok());
  // The password is everything after the name, with trailing blanks dropped and inner blanks kept:
  // "new pass".
  TRun run = RunCommand("passwd carl   new pass ");
  EXPECT_EQ(run.out, TLines{"Set a new password for Carl."});
  EXPECT_EQ(run.log, TLines{"console: passwd Carl"});
  ASSERT_TRUE(LoadUsers().ok());
  TUser u;
  ASSERT_TRUE(FindUser("Carl", &u));
  EXPECT_FALSE(u.RLogin);
  // The same account is reused (Id unchanged), and it is no longer an RLogin account.
  EXPECT_EQ(u.Id, carl.Id);
  EXPECT_TRUE(CheckPassword(u, "new pass"));
  EXPECT_FALSE(CheckPassword(u, "new"));
}

TEST_F(CommandsTest, AddUserMakesATelnetAccount) {
  LoadServer();
  TRun run = RunCommand("adduser Mary Ann");
  // The name ends at the first space: "Mary" with the password "Ann" is too
  // short, so nothing is made.
  EXPECT_EQ(run.out, TLines{"adduser <name> <password of 4 or more characters>"});
  TUser none;
  EXPECT_FALSE(FindUser("Mary", &none));

  run = RunCommand("adduser Dana  pass word");
  EXPECT_EQ(run.out, TLines{"Made the telnet account Dana."});
  EXPECT_EQ(run.log, TLines{"console: adduser Dana"});
  ASSERT_TRUE(LoadUsers().ok());
  TUser u;
  // Lookups ignore case ("dana"), while the stored name keeps the case typed, "Dana".
  ASSERT_TRUE(FindUser("dana", &u));
  EXPECT_EQ(u.Name, "Dana");
  EXPECT_FALSE(u.RLogin);
  EXPECT_FALSE(u.Sysop);
  EXPECT_TRUE(CheckPassword(u, "pass word"));

  // A name differing only in case is taken.
  EXPECT_EQ(RunCommand("adduser DANA other1").out, TLines{"That name is taken or not allowed."});
}

// ---- settings ------------------------------------------------------------------

TEST_F(CommandsTest, SettingsAnswersTheListing) {
  LoadServer();
  TLines out = RunCommand("settings").out;
  // One line per server setting plus the single "G" line of the default game A.
  ASSERT_EQ(out.size(), kServerSettingDefs.size() + 1);  // every server setting and game A
  EXPECT_EQ(out.front(), "S\tName\tKELV Server");
  // The first start's game folder is written with this system's separator.
  EXPECT_EQ(out.back(), std::string("G\tA\tKelvmoor\tgames") + plat::kPathSep + "A\t20\t60\t1");
}

TEST_F(CommandsTest, SetWritesTheFileAndLogsTheArguments) {
  LoadServer();
  // Keys are matched in any case, while the answer and listing use the canonical spelling. The log
  // keeps the arguments as typed, dropping only the outer blanks. "no" is stored as 0, and a
  // missing value stores a blank.
  const struct {
    const char* line;
    const char* log;
    const char* listed;
    const char* answer;  // the stored value, canonical key, and the restart
  } cases[] = {
      {"set telnetport 2323", "console: set telnetport 2323", "S\tTelnetPort\t2323",
       "TelnetPort is 2323 in kelvsrv.ini now. Restart the server to use it (type restart)."},
      {"SET  Name   My  Server ", "console: set Name   My  Server", "S\tName\tMy  Server",
       "Name is My  Server in kelvsrv.ini now. Restart the server to use it (type restart)."},
      {"set BBSSignup no", "console: set BBSSignup no", "S\tBBSSignup\t0",
       "BBSSignup is 0 in kelvsrv.ini now. Restart the server to use it (type restart)."},
      {"set Deny", "console: set Deny", "S\tDeny\t",
       "Deny is blank in kelvsrv.ini now. Restart the server to use it (type restart)."},
      {"set logmaxkb 1", "console: set logmaxkb 1", "S\tLogMaxKB\t1",
       "LogMaxKB is 1 in kelvsrv.ini now. Restart the server to use it (type restart)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    TRun run = RunCommand(c.line);
    EXPECT_EQ(run.out, TLines{c.answer});
    EXPECT_EQ(run.log, TLines{c.log});
    // The listing after each command shows what the stored settings now hold.
    TLines listing = Listing();
    EXPECT_NE(std::find(listing.begin(), listing.end(), c.listed), listing.end());
  }
}

TEST_F(CommandsTest, SetGameWritesTheGameSection) {
  LoadServer();
  // The letter and key are matched in any case. The final listing shows the name from the second
  // step together with MaxNodes 5 from the first.
  TRun run = RunCommand("setgame a maxnodes 5");
  EXPECT_EQ(run.out, TLines{"Game A MaxNodes is 5 in kelvsrv.ini now. Restart the server to use it "
                            "(type restart)."});
  EXPECT_EQ(run.log, TLines{"console: setgame a maxnodes 5"});
  run = RunCommand("setgame A Name  The  Realm ");
  EXPECT_EQ(run.log, TLines{"console: setgame A Name  The  Realm"});
  EXPECT_EQ(Listing().back(), std::string("G\tA\tThe  Realm\tgames") + plat::kPathSep + "A\t5\t60\t1");
}

TEST_F(CommandsTest, AddGameAndDelGameEditTheSections) {
  LoadServer();
  // The letter is upper-cased in the answer and log. The new game takes the name Kelvmoor and the
  // default limits 20 nodes, 60 minutes, enabled.
  TRun run = RunCommand("addgame c");
  EXPECT_EQ(run.out, TLines{std::string("Added game C to kelvsrv.ini (folder games") +
                            plat::kPathSep +
                            "C, filled from the template at its first visit). Restart the server "
                            "to use it (type restart)."});
  EXPECT_EQ(run.log, TLines{"console: addgame C"});
  // The folder is written with this system's separator.
  EXPECT_EQ(Listing().back(), std::string("G\tC\tKelvmoor\tgames") + plat::kPathSep + "C\t20\t60\t1");
  EXPECT_EQ(RunCommand("addgame C").out, TLines{"ERR game C is already there"});

  run = RunCommand("DELGAME c");
  EXPECT_EQ(run.out, TLines{"Removed game C from kelvsrv.ini; its folder stays. Restart the server "
                            "to use it (type restart)."});
  EXPECT_EQ(run.log, TLines{"console: delgame C"});
  // With C removed, the last game line is A's again.
  EXPECT_EQ(Listing().back().substr(0, 3), "G\tA");
  EXPECT_EQ(RunCommand("delgame c").out, TLines{"ERR there is no game C"});
}

TEST_F(CommandsTest, GameDirAnswersFolderAndProgramsOfOneGame) {
  LoadServer();
  ASSERT_EQ(CurrentCfg()->Games.size(), 1u);
  // The answer is the game folder, the config program and the DOSBox setting joined by tabs.
  const std::string line = CurrentCfg()->Games[0].Dir + "\t" + CurrentCfg()->ConfigExe + "\t" + CurrentCfg()->DOSBox;
  EXPECT_NE(CurrentCfg()->ConfigExe.find("kelvcfg"), std::string::npos);
  EXPECT_EQ(RunCommand("gamedir A").out, TLines{line});
  EXPECT_EQ(RunCommand("gamedir a").out, TLines{line});
  for (const char* bad : {"gamedir", "gamedir B", "gamedir AB", "gamedir 1"})
    EXPECT_EQ(RunCommand(bad).out, TLines{""}) << bad;
}

// ---- process-wide requests (in a child process: the stop event never resets) ----

// The child is a fresh run of this test (threadsafe style), with a folder of
// its own that it removes itself; the restart thread it starts is still
// waiting for the two pretend callers to leave when the child exits.
TEST_F(CommandsTest, RestartCountsConnectionsAndRequestsARestart) {
  // With the threadsafe style, the child is a fresh run of the test binary, and only the
  // EXPECT_EXIT body decides its exit code. std::_Exit skips destructors and atexit handlers, so
  // the still-waiting restart thread does not hold up the exit.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  LoadServer();
  ASSERT_EQ(ClaimSlot(nullptr, "10.0.0.1", true), 0);
  ASSERT_EQ(ClaimSlot(nullptr, "10.0.0.2", true), 1);
  // The child exits with 0 only if the answer counts both claimed slots, a restart is marked and
  // the stop event is not set.
  EXPECT_EXIT(
      {
        TRun run = RunCommand("restart");
        bool ok = run.out == TLines{"Restarting (2 connected; their games save first)."} &&
                  Restarting() && !StopEvent().IsSet();
        SetLogFile("");  // the restart thread logs on
        plat::RemoveTree(dir_);
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// This test runs without the fixture: there is no temporary folder and nothing is loaded, because
// shutdown needs neither. It runs in a child because the stop event it sets never resets.
TEST(CommandsProcessTest, ShutdownLogsAnswersAndSignalsStop) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SetConsoleEcho(false);
        TRun run = RunCommand("shutdown");
        bool ok = run.out == TLines{"Shutting down."} && run.log == TLines{"console: shutdown"} &&
                  StopEvent().IsSet();
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// What an attached console changes is logged as its own doing; the server's
// console stays "console". The console's config run is logged too.
TEST_F(CommandsTest, ChangesAreLoggedWithWhoMadeThem) {
  LoadServer();
  {
    // Inside this scope, changes are logged under "attached console". Once the scope ends, the
    // prefix is "console" again.
    TCommandSourceScope attached("attached console");
    EXPECT_EQ(RunCommand("set IdleMinutes 5").log, TLines{"attached console: set IdleMinutes 5"});
    // configrun upper-cases the letter and logs "config <letter>: kelvcfg" followed by the rest of
    // the line. Without arguments it logs nothing.
    EXPECT_EQ(RunCommand("configrun A started").log,
              TLines{"attached console: config A: kelvcfg started"});
  }
  EXPECT_EQ(RunCommand("configrun a ended (exit 0)").log,
            TLines{"console: config A: kelvcfg ended (exit 0)"});
  EXPECT_TRUE(RunCommand("configrun").log.empty());
}

}  // namespace
