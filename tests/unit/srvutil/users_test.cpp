#include "server/srvutil/users.h"

#include <gtest/gtest.h>

#include "common/dates.h"
#include "common/text.h"
#include "fixture.h"

namespace {

class TUsersTest : public TServerDirTest {
 protected:
  void SetUp() override {
    TServerDirTest::SetUp();
    PublishCfg(TServerCfg{});
    ASSERT_TRUE(LoadUsers().ok());  // an empty store for this folder
  }
  void TearDown() override {
    // Log-on counters still waiting for the group commit are written now,
    // into this test's folder, not by the writer thread as the program exits.
    EXPECT_TRUE(FlushUsers().ok());
    TServerDirTest::TearDown();
  }
};

TEST(UserNames, NameRule) {
  const char* valid[] = {"Al",      "O'Neil", "Mary Ann",
                         "x_y.z-9", "9lives", "abcdefghijklmnopqrstuvwxyz1234" /* 30 */,
                         "News",    "ne"};
  for (const char* name : valid) EXPECT_TRUE(ValidUserName(name)) << name;
  const char* invalid[] = {"A",      "",     "abcdefghijklmnopqrstuvwxyz12345" /* 31 */,
                           " Bob",   "Bob ", "-Bob",
                           "'Bob",   ".Bob", "new",
                           "NEW",    "nEw",  "Bob@AB",
                           "Bob\tX", "Bob!", "B\xC3\xA9"};
  for (const char* name : invalid) EXPECT_FALSE(ValidUserName(name)) << name;
}

TEST(PasswordHash, MatchesAnIndependentComputation) {
  // Computed once with Python's hashlib:
  //   d = sha1(salt.encode() + b"\0" + pw.encode()).digest()
  //   for _ in range(4999): d = sha1(d).digest()
  //   d.hex()
  EXPECT_EQ(HashPassword("00112233445566778899AABBCCDDEEFF", "secret"),
            "ea463a5789c19290acb18ad9df16712d1a628404");
  EXPECT_EQ(HashPassword("00112233445566778899AABBCCDDEEFF", "Secret"),
            "37d44e9579be76f72ac7ff1a453033a4b436baf6");
  EXPECT_EQ(HashPassword("F00DF00DF00DF00DF00DF00DF00DF00D", ""),
            "3b8f4f3dc537fd99352828b7a5df99badf17c4f2");
}

TEST(PasswordHash, SaltsAreFreshUpperCaseHex) {
  std::string a = MakeSalt(), b = MakeSalt();
  ASSERT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
  for (char c : a) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << a;
}

TEST_F(TUsersTest, AddFindAndCheckPassword) {
  TUser bob;
  ASSERT_TRUE(AddUser("Bob", "hunter2", false, &bob).ok());
  EXPECT_EQ(bob.Id, 1);
  EXPECT_EQ(bob.Name, "Bob");
  EXPECT_FALSE(bob.RLogin || bob.Sysop || bob.Disabled);
  EXPECT_EQ(bob.Salt.size(), 32u);
  EXPECT_EQ(bob.Hash, HashPassword(bob.Salt, "hunter2"));
  EXPECT_EQ(bob.Created, FormatDate(plat::LocalNow()));
  EXPECT_EQ(bob.LastCall, "");
  EXPECT_EQ(bob.Calls, 0);

  TUser found;
  ASSERT_TRUE(FindUser("  BOB ", &found));
  EXPECT_EQ(found.Id, 1);
  EXPECT_FALSE(AddUser("BOB", "x", false, nullptr).ok());
  EXPECT_FALSE(AddUser("new", "x", false, nullptr).ok());
  EXPECT_FALSE(FindUser("Bo", &found));

  EXPECT_TRUE(CheckPassword(bob, "hunter2"));
  EXPECT_FALSE(CheckPassword(bob, "Hunter2"));
  EXPECT_FALSE(CheckPassword(bob, ""));

  // An rlogin account has no password, whatever is given.
  TUser door;
  ASSERT_TRUE(AddUser("Door Guy", "ignored", true, &door).ok());
  EXPECT_EQ(door.Id, 2);
  EXPECT_TRUE(door.Salt.empty() && door.Hash.empty());
  for (const char* pw : {"", "ignored", "x"}) EXPECT_FALSE(CheckPassword(door, pw)) << pw;

  // Setting a password makes it a telnet account.
  ASSERT_TRUE(SetPassword(door.Id, "newpass").ok());
  ASSERT_TRUE(GetUser(door.Id, &door));
  EXPECT_FALSE(door.RLogin);
  EXPECT_TRUE(CheckPassword(door, "newpass"));
  EXPECT_EQ(SetPassword(99, "nobody").code, EFailure::kNotFound);  // nothing happens
  EXPECT_FALSE(GetUser(99, &door));
}

// Lookups go through an index of names and ids: after a deletion moves the
// accounts behind it, and after an account is added, each name and id still
// finds its own account.
TEST_F(TUsersTest, LookupsStayRightAcrossDeletionsAndAdditions) {
  std::vector<TUser> made(5);
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(AddUser("Player " + std::to_string(i), "secret", false, &made[i]).ok());
  ASSERT_TRUE(DeleteUser(made[1].Id).ok());
  TUser late;
  ASSERT_TRUE(AddUser("Latecomer", "secret", false, &late).ok());
  ASSERT_TRUE(DeleteUser(made[3].Id).ok());
  for (int i : {0, 2, 4}) {
    TUser byName, byId;
    ASSERT_TRUE(FindUser("PLAYER " + std::to_string(i), &byName)) << i;
    EXPECT_EQ(byName.Id, made[i].Id);
    ASSERT_TRUE(GetUser(made[i].Id, &byId)) << i;
    EXPECT_EQ(byId.Name, made[i].Name);
  }
  for (int i : {1, 3}) {
    TUser gone;
    EXPECT_FALSE(FindUser("player " + std::to_string(i), &gone)) << i;
    EXPECT_FALSE(GetUser(made[i].Id, &gone)) << i;
  }
  TUser found;
  ASSERT_TRUE(FindUser("latecomer", &found));
  EXPECT_EQ(found.Id, late.Id);
  // A reload builds the index again from the file.
  ASSERT_TRUE(LoadUsers().ok());
  ASSERT_TRUE(GetUser(late.Id, &found));
  EXPECT_EQ(found.Name, "Latecomer");
  EXPECT_FALSE(FindUser("Player 3", &found));
}

TEST_F(TUsersTest, BBSPlayersGetOneAccountPerBBS) {
  TUser ab, cd;
  ASSERT_TRUE(AddBBSUser("Bob", "ab", &ab).ok());
  EXPECT_EQ(ab.Name, "Bob@AB");
  EXPECT_TRUE(ab.RLogin);
  EXPECT_TRUE(ab.Hash.empty());
  ASSERT_TRUE(AddBBSUser("Bob", "CD", &cd).ok());
  EXPECT_EQ(cd.Name, "Bob@CD");
  EXPECT_NE(ab.Id, cd.Id);
  EXPECT_FALSE(AddBBSUser("bob", "Ab", nullptr).ok());    // Bob@AB exists
  EXPECT_FALSE(AddBBSUser("Bob", "", nullptr).ok());      // no tag
  EXPECT_FALSE(AddBBSUser("-Bob", "EF", nullptr).ok());   // player name fails the rule
  EXPECT_FALSE(AddBBSUser("Bob", "E\tF", nullptr).ok());  // would split a users.dat field
  EXPECT_FALSE(AddBBSUser("Bob", "EF\r\n9\tX", nullptr).ok());
  // A telnet account cannot take a BBS player's name.
  EXPECT_FALSE(AddUser("Bob@AB", "pw", false, nullptr).ok());
  TUser found;
  ASSERT_TRUE(FindUser("bob@ab", &found));
  EXPECT_EQ(found.Id, ab.Id);
}

TEST_F(TUsersTest, FileFormatAndReload) {
  TUser a, b, c;
  ASSERT_TRUE(AddUser("Alice", "pw1", false, &a).ok());
  ASSERT_TRUE(AddUser("Rob", "", true, &b).ok());
  ASSERT_TRUE(AddUser("Carl", "pw3", false, &c).ok());
  ASSERT_TRUE(SetUserFlag(a.Id, 'S', true).ok());
  ASSERT_TRUE(SetUserFlag(a.Id, 'D', true).ok());
  ASSERT_TRUE(SetUserFlag(a.Id, 'X', true).ok());  // no such flag: nothing changes
  RecordCall(a.Id);
  RecordCall(a.Id);
  ASSERT_TRUE(FlushUsers().ok());
  ASSERT_TRUE(GetUser(a.Id, &a));
  EXPECT_EQ(a.Calls, 2);
  EXPECT_EQ(a.LastCall.size(), 16u);

  const std::string today = FormatDate(plat::LocalNow());
  std::string expected =
      Format("1\tAlice\tSD\t%s\t%s\t%s\t%s\t2\r\n", a.Salt.c_str(), a.Hash.c_str(), today.c_str(),
             a.LastCall.c_str()) +
      Format("2\tRob\tR\t\t\t%s\t\t0\r\n", today.c_str()) +
      Format("3\tCarl\t\t%s\t%s\t%s\t\t0\r\n", c.Salt.c_str(), c.Hash.c_str(), today.c_str());
  EXPECT_EQ(ReadFile("users.dat"), expected);
  EXPECT_FALSE(plat::FileExists(UsersPath() + ".tmp"));

  ASSERT_TRUE(LoadUsers().ok());
  TUser back;
  ASSERT_TRUE(FindUser("alice", &back));
  EXPECT_TRUE(back.Sysop && back.Disabled && !back.RLogin);
  EXPECT_EQ(back.Salt, a.Salt);
  EXPECT_EQ(back.LastCall, a.LastCall);
  EXPECT_EQ(back.Calls, 2);
  EXPECT_TRUE(CheckPassword(back, "pw1"));
  EXPECT_EQ(ReadFile("users.dat"), expected);  // loading does not rewrite

  // Deleting the highest number and reloading hands that number out again.
  EXPECT_TRUE(DeleteUser(3).ok());
  EXPECT_FALSE(DeleteUser(3).ok());
  ASSERT_TRUE(LoadUsers().ok());
  TUser again;
  ASSERT_TRUE(AddUser("Dora", "pw", false, &again).ok());
  EXPECT_EQ(again.Id, 3);
}

TEST_F(TUsersTest, OddLinesAreSkippedOrFilledIn) {
  WriteFile("users.dat",
            "x\tBadId\t\t\t\t\t\t1\r\n"
            "0\tZeroId\t\t\t\t\t\t1\r\n"
            "-4\tNegative\r\n"
            "   \r\n"
            "\r\n"
            "5\tThree Fields\tsRD\n"
            "12\tFull Line\tS\tAB\tcd\t2025-03-01\t2025-03-02 10:11\tlots\r\n"
            "7\tTwin\t\t\t\t\t\t3\r\n"
            "8\ttwin\t\t\t\t\t\t4");
  ASSERT_TRUE(LoadUsers().ok());
  TUser u;
  EXPECT_FALSE(FindUser("BadId", &u));
  EXPECT_FALSE(FindUser("ZeroId", &u));
  EXPECT_FALSE(FindUser("Negative", &u));
  ASSERT_TRUE(FindUser("three fields", &u));
  EXPECT_EQ(u.Id, 5);
  EXPECT_TRUE(u.RLogin && u.Disabled);
  EXPECT_FALSE(u.Sysop);  // only the upper-case letter counts
  EXPECT_TRUE(u.Salt.empty() && u.Hash.empty() && u.Created.empty() && u.LastCall.empty());
  EXPECT_EQ(u.Calls, 0);
  ASSERT_TRUE(GetUser(12, &u));
  EXPECT_EQ(u.Calls, 0);  // "lots" is not a number
  EXPECT_EQ(u.LastCall, "2025-03-02 10:11");
  ASSERT_TRUE(FindUser("TWIN", &u));
  EXPECT_EQ(u.Id, 7);  // the first of two same names wins

  // The next number follows the highest, not the last; a save drops the
  // lines that could not be read.
  TUser added;
  ASSERT_TRUE(AddUser("Newer", "pw", false, &added).ok());
  EXPECT_EQ(added.Id, 13);
  std::vector<std::string> lines = SplitLines(ReadFile("users.dat"));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "5\tThree Fields\tRD\t\t\t\t\t0");
  EXPECT_EQ(lines[1], "12\tFull Line\tS\tAB\tcd\t2025-03-01\t2025-03-02 10:11\t0");
}

// A damaged file may hold a NUL inside a field: a save keeps the whole
// field, so saving and loading again changes nothing.
TEST_F(TUsersTest, SaveKeepsAFieldWithANulWhole) {
  const std::string line = std::string("3\tNul\tS\tsa\0lt\thash\t2025-01-01\t\t2\r\n", 34);
  WriteFile("users.dat", line);
  ASSERT_TRUE(LoadUsers().ok());
  (void)SetUserFlag(3, 'S', true);  // changes nothing, saves
  EXPECT_EQ(ReadFile("users.dat"), line);
}

TEST_F(TUsersTest, LoadRecoversALoneTemporaryFile) {
  WriteFile("users.dat.tmp", "4\tSaved\t\t\t\t2025-01-01\t\t9\r\n");
  ASSERT_TRUE(LoadUsers().ok());
  TUser u;
  ASSERT_TRUE(FindUser("Saved", &u));
  EXPECT_EQ(u.Calls, 9);
  EXPECT_EQ(ReadFile("users.dat"), "4\tSaved\t\t\t\t2025-01-01\t\t9\r\n");
  EXPECT_FALSE(plat::FileExists(UsersPath() + ".tmp"));

  // With both present, users.dat is the file of record.
  WriteFile("users.dat.tmp", "6\tStale\t\t\t\t\t\t0\r\n");
  ASSERT_TRUE(LoadUsers().ok());
  EXPECT_TRUE(FindUser("Saved", &u));
  EXPECT_FALSE(FindUser("Stale", &u));
}

TEST_F(TUsersTest, UnreadableFileFailsTheLoad) {
  ASSERT_TRUE(plat::CreateDirs(UsersPath()));  // a folder where the file should be
  const TResult loaded = LoadUsers();
  EXPECT_EQ(loaded.code, EFailure::kRead);
  EXPECT_EQ(loaded.message, "unable to read " + UsersPath() + ": it is a folder");
}

// A failed save keeps a change to an account in memory (the next save
// writes it) and says why in the log; a new account is another matter: it is
// made only once it is on disk, so nobody is told of an account that a
// restart would forget.
TEST_F(TUsersTest, FailedSaveKeepsAChangeButMakesNoAccount) {
  const std::string path = ServerDir + "kelvsrv.log";
  SetLogFile(path);
  TUser first;
  ASSERT_TRUE(AddUser("First", "pw", false, &first).ok());
  // A folder in the next temporary file's place makes the next save fail.
  std::vector<std::string> blockers;
  auto blockNextSave = [&] {
    blockers.push_back(plat::TempFileName(UsersPath()));
    ASSERT_TRUE(plat::CreateDirs(blockers.back()));
  };
  // Every failed save answers the file, the temporary file it could not
  // make and the system's cause, as the log says it.
  auto expectCause = [&](const TResult& r) {
    EXPECT_EQ(r.code, EFailure::kWrite);
    const std::string named = "unable to save users.dat: " + blockers.back() + ": ";
    EXPECT_EQ(r.message.rfind(named, 0), 0u) << r.message;
    EXPECT_GT(r.message.size(), named.size()) << "no cause: " << r.message;
  };
  blockNextSave();
  expectCause(SetUserFlag(first.Id, 'S', true));
  TUser now;
  ASSERT_TRUE(GetUser(first.Id, &now));
  EXPECT_TRUE(now.Sysop);

  TUser second;
  blockNextSave();
  const TResult unsaved = AddUser("Second", "pw", false, &second);
  expectCause(unsaved);
  EXPECT_FALSE(FindUser("Second", nullptr));
  blockNextSave();
  expectCause(AddBBSUser("Third", "BBS", &second));
  EXPECT_FALSE(FindUser("Third@BBS", nullptr));
  EXPECT_EQ(SplitLines(ReadFile("users.dat")).size(), 1u);  // the old file is intact
  std::string log = ReadFile("kelvsrv.log");
  EXPECT_NE(log.find("  unable to save users.dat: "), std::string::npos) << log;
  EXPECT_NE(log.find("  " + unsaved.message), std::string::npos) << log;

  // The next successful save writes the change, and the name is free.
  for (const std::string& blocker : blockers) ASSERT_TRUE(plat::RemoveTree(blocker));
  RecordCall(first.Id);
  const TResult flushed = FlushUsers();
  EXPECT_TRUE(flushed.ok()) << flushed.message;
  std::vector<std::string> lines = SplitLines(ReadFile("users.dat"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(SplitAt(lines[0], '\t').at(2), "S");
  ASSERT_TRUE(AddUser("Second", "pw", false, &second).ok());
  EXPECT_EQ(second.Id, first.Id + 1) << "the number of the account not made is not lost";
  EXPECT_EQ(SplitLines(ReadFile("users.dat")).size(), 2u);
}

// Log-on counters reach the file by a group commit: not with each log-on,
// but within the commit interval, all together; a change that must be on
// disk before it is confirmed takes pending counters with it at once.
TEST_F(TUsersTest, LogOnCountersAreWrittenTogetherAndCarriedByOtherChanges) {
  TUser a, b;
  ASSERT_TRUE(AddUser("Alice", "pw1", false, &a).ok());
  ASSERT_TRUE(AddUser("Bob", "pw2", false, &b).ok());
  auto callsInFile = [this](const std::string& name) {
    for (const std::string& line : SplitLines(ReadFile("users.dat"))) {
      std::vector<std::string> f = SplitAt(line, '\t');
      if (f.size() == 8 && f[1] == name) return f[7];
    }
    return std::string("?");
  };

  // The writer commits on its own: both counters arrive, without a flush.
  for (int i = 0; i < 3; ++i) RecordCall(a.Id);
  RecordCall(b.Id);
  const uint64_t until = plat::TickCount64() + 10000;
  while ((callsInFile("Alice") != "3" || callsInFile("Bob") != "1") &&
         plat::TickCount64() < until)
    plat::SleepMs(20);
  EXPECT_EQ(callsInFile("Alice"), "3");
  EXPECT_EQ(callsInFile("Bob"), "1");

  // A password change is written before it returns, pending counters included.
  RecordCall(b.Id);
  ASSERT_TRUE(SetPassword(a.Id, "fresh").ok());
  EXPECT_EQ(callsInFile("Bob"), "2");
  TUser reread;
  ASSERT_TRUE(LoadUsers().ok());
  ASSERT_TRUE(FindUser("Alice", &reread));
  EXPECT_TRUE(CheckPassword(reread, "fresh"));
  EXPECT_EQ(reread.Calls, 3);
}

TEST_F(TUsersTest, ListingLines) {
  TUser t, r;
  ASSERT_TRUE(AddUser("Telnet Sysop", "pw", false, &t).ok());
  ASSERT_TRUE(AddUser("Doorman", "", true, &r).ok());
  ASSERT_TRUE(SetUserFlag(t.Id, 'S', true).ok());
  ASSERT_TRUE(SetUserFlag(t.Id, 'D', true).ok());
  RecordCall(t.Id);
  ASSERT_TRUE(GetUser(t.Id, &t));
  std::vector<std::string> lines = UserListing();
  ASSERT_EQ(lines.size(), 2u);
  const std::string today = FormatDate(plat::LocalNow());
  EXPECT_EQ(lines[0],
            "   1  Telnet Sysop                   TSD  " + today + " " + t.LastCall + " 1");
  EXPECT_EQ(lines[1], "   2  Doorman                        R    " + today + "                  0");
}

TEST_F(TUsersTest, SysopByFlagOrBySetting) {
  TUser u;
  ASSERT_TRUE(AddUser("Alice", "pw", false, &u).ok());
  EXPECT_FALSE(IsSysop(u));
  TServerCfg withSysops;
  withSysops.Sysops = {"bob", "ALICE"};
  PublishCfg(withSysops);
  EXPECT_TRUE(IsSysop(u));
  PublishCfg(TServerCfg{});
  ASSERT_TRUE(SetUserFlag(u.Id, 'S', true).ok());
  EXPECT_FALSE(u.Sysop);  // a copy does not follow later changes
  ASSERT_TRUE(GetUser(u.Id, &u));
  EXPECT_TRUE(IsSysop(u));
}

}  // namespace
