// users.dat as a sysop may have edited it: every way of storing the lines
// reads every account; lines that cannot be read are logged with their number
// and kept in users.dat.rejected; nothing is lost across the next save.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "common/text.h"
#include "fixture.h"
#include "server/srvutil/users.h"
#include "text_variants.h"
#include "unit/platform/acl_probe.h"

namespace {

using namespace std::string_literals;

class TUsersHandEdit : public TServerDirTest {
 protected:
  void SetUp() override {
    TServerDirTest::SetUp();
    PublishCfg(TServerCfg{});
  }
  std::vector<std::string> Logged() {
    int64_t next = 0;
    std::vector<std::string> out;
    for (const std::string& line : LogSince(0, &next)) out.push_back(line.substr(21));
    return out;
  }
  // Every name of the store, in id order.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int id = 1; id < 100; id++) {
      TUser u;
      if (GetUser(id, &u)) names.push_back(u.Name);
    }
    return names;
  }
};

const std::vector<std::string> kGood = {
    "1\tAnn\tS\tAB\tcd\t2025-01-01\t\t3",
    "2\tBob\t\tEF\t01\t2025-01-02\t\t0",
    "3\tCyd\tR\t\t\t2025-01-03\t\t1",
};

TEST_F(TUsersHandEdit, EveryEncodingAndLineEndKeepsEveryAccount) {
  for (const TTextVariant& v : TextVariants(kGood)) {
    SCOPED_TRACE(v.what);
    ResetLogForTests();
    WriteFile("users.dat", v.bytes);
    const TResult loaded = LoadUsers();
    ASSERT_TRUE(loaded.ok()) << loaded.message;
    EXPECT_EQ(Names(), (std::vector<std::string>{"Ann", "Bob", "Cyd"}));
    for (const std::string& line : Logged())
      EXPECT_EQ(line.find("cannot be read"), std::string::npos) << line;
    // The next save writes all three back, as plain CR LF lines.
    TUser d;
    ASSERT_TRUE(AddUser("Dee", "pw", false, &d).ok());
    EXPECT_EQ(d.Id, 4);
    std::vector<std::string> saved = SplitLines(ReadFile("users.dat"));
    ASSERT_EQ(saved.size(), 4u);
    for (size_t i = 0; i < 3; i++) EXPECT_EQ(saved[i], kGood[i]);
    EXPECT_FALSE(plat::FileExists(UsersPath() + ".rejected"));
  }
}

TEST_F(TUsersHandEdit, BadLinesAreLoggedAndKeptDuplicateIdsGetTheirOwn) {
  const struct {
    std::string line;     // written between two good accounts
    const char* logged;   // the start of the log line it gives
    bool rejected;        // kept aside in users.dat.rejected
    const char* account;  // name of the account it gives, when it gives one
  } cases[] = {
      {"99999999999\tHuge\t\t\t\t\t\t0",
       "users.dat line 2 cannot be read (the id \"99999999999\" is not a number from 1 to "
       "2147483647): it is kept in users.dat.rejected from the next save on",
       true, nullptr},
      {"x7\tBadId\t\t\t\t\t\t0",
       "users.dat line 2 cannot be read (the id \"x7\" is not a number from 1 to 2147483647): it "
       "is kept in users.dat.rejected from the next save on",
       true, nullptr},
      {"8\t\t\t\t\t\t\t0",
       "users.dat line 2 cannot be read (it has no name): it is kept in users.dat.rejected from "
       "the next save on",
       true, nullptr},
      {"9\tNul\0Name\t\t\t\t\t\t0"s, "users.dat line 2 cannot be read (it is not text)",
       true, nullptr},
      {"1\tTwin\t\t\t\t\t\t0",
       "users.dat line 2: id 1 is taken by an earlier line: Twin gets id 4", false, "Twin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    ResetLogForTests();
    plat::RemoveFile(UsersPath() + ".rejected");
    const std::string& line = c.line;
    WriteFile("users.dat", kGood[0] + "\r\n" + line + "\r\n" + kGood[1] + "\r\n" + kGood[2] +
                               "\r\n");
    const TResult loaded = LoadUsers();
    ASSERT_TRUE(loaded.ok()) << loaded.message;
    std::vector<std::string> logged = Logged();
    bool found = false;
    for (const std::string& l : logged) found = found || l.rfind(c.logged, 0) == 0;
    EXPECT_TRUE(found) << (logged.empty() ? "(no log)" : logged.back());
    TUser ann;
    ASSERT_TRUE(GetUser(1, &ann));
    EXPECT_EQ(ann.Name, "Ann");  // the first of a duplicate id keeps it
    if (c.account) {
      TUser u;
      ASSERT_TRUE(FindUser(c.account, &u));
      EXPECT_EQ(u.Id, 4);
    }
    // The next save: the good accounts and the renumbered one in users.dat,
    // the unreadable line in users.dat.rejected, owner-only like the file.
    ASSERT_TRUE(AddUser("Newbie", "pw", false, nullptr).ok());
    const std::string saved = ReadFile("users.dat");
    for (const std::string& good : kGood) EXPECT_NE(saved.find(good + "\r\n"), std::string::npos);
    if (c.rejected) {
      const std::string kept = ReadFile("users.dat.rejected");
      EXPECT_NE(kept.find("; users.dat line 2, set aside "), std::string::npos) << kept;
      EXPECT_NE(kept.find(line + "\r\n"), std::string::npos) << kept;
      if (OwnerOnlyIsKept(dir_)) {
        EXPECT_TRUE(plat::IsOwnerOnly(UsersPath() + ".rejected"));
      }
    } else {
      EXPECT_NE(saved.find("4\tTwin\t"), std::string::npos) << saved;
      EXPECT_FALSE(plat::FileExists(UsersPath() + ".rejected"));
    }
    if (OwnerOnlyIsKept(dir_)) {
      EXPECT_TRUE(plat::IsOwnerOnly(UsersPath()));
    }
    // Reloaded, the saved file gives the same accounts and logs nothing.
    ResetLogForTests();
    const TResult reloaded = LoadUsers();
    ASSERT_TRUE(reloaded.ok()) << reloaded.message;
    for (const std::string& l : Logged()) EXPECT_EQ(l.find("users.dat line"), std::string::npos);
  }
}

TEST_F(TUsersHandEdit, TheLargestIdDoesNotStopNewAccounts) {
  WriteFile("users.dat", "1\tAnn\t\t\t\t\t\t0\r\n2147483647\tMax\t\t\t\t\t\t0\r\n");
  ASSERT_TRUE(LoadUsers().ok());
  TUser a, b;
  ASSERT_TRUE(AddUser("Eve", "pw", false, &a).ok());
  EXPECT_EQ(a.Id, 2);  // the lowest free id
  ASSERT_TRUE(AddUser("Fay", "pw", false, &b).ok());
  EXPECT_EQ(b.Id, 3);
  TUser max;
  ASSERT_TRUE(GetUser(INT_MAX, &max));
  EXPECT_EQ(max.Name, "Max");
}

TEST_F(TUsersHandEdit, AnOlderFileOpenToAllBecomesOwnerOnly) {
  if (!OwnerOnlyIsKept(dir_)) GTEST_SKIP() << "this system does not keep file ACLs (Wine)";
  WriteFile("users.dat", JoinLines(kGood, "\r\n"));
  if (plat::IsOwnerOnly(UsersPath())) GTEST_SKIP() << "new files here are owner-only already";
  ASSERT_TRUE(LoadUsers().ok());
  EXPECT_TRUE(plat::IsOwnerOnly(UsersPath()));
  // A fresh folder's first save makes it owner-only too.
  plat::RemoveFile(UsersPath());
  ASSERT_TRUE(LoadUsers().ok());
  ASSERT_TRUE(AddUser("Gil", "pw", false, nullptr).ok());
  EXPECT_TRUE(plat::IsOwnerOnly(UsersPath()));
}

}  // namespace
