// The registry's table and file: adding and its refusals, the changes the
// console makes, player log-ins, the listing, and loading a file written by
// hand or left half-replaced.
#include <gtest/gtest.h>

#include <thread>

#include "bbs_fixture.h"
#include "common/dates.h"
#include "common/text.h"
#include "platform/clock.h"

namespace {

// Each test drives the registry only through its public calls and checks two things: the table,
// seen through GetBBS, BBSListing and FindBBSByKey, and the exact bytes of bbses.dat. The fixture
// starts every test in an empty temporary folder with an empty registry already loaded. Many
// checks call LoadBBSes again first, so they read what was saved rather than what stayed in
// memory. Tags are looked up without regard to case or surrounding blanks.
class BBSRegistry : public TBBSTest {};

// AB is taken first so the last two cases collide with it. Every refusal must leave the key
// out-parameter alone and the table at one entry.
TEST_F(BBSRegistry, AddRefusesBadTagsNamesAndTakenTags) {
  Add("AB", "First BBS");
  const struct {
    const char* tag;
    std::string name;  // owns its text: one case builds it
    const char* error;
  } cases[] = {
      {"ab-1", "Some BBS", "the tag is 2 to 8 letters or digits"},
      {"A", "Some BBS", "the tag is 2 to 8 letters or digits"},
      {"ABCDEFGH9", "Some BBS", "the tag is 2 to 8 letters or digits"},
      {"", "Some BBS", "the tag is 2 to 8 letters or digits"},
      {"A B", "Some BBS", "the tag is 2 to 8 letters or digits"},
      {"CD", "Ab", "the name is 3 to 40 characters"},
      {"CD", " Leading", "the name is 3 to 40 characters"},
      {"CD", "Trailing ", "the name is 3 to 40 characters"},
      {"CD", "Tab\there", "the name is 3 to 40 characters"},
      {"CD", "Caf\xc3\xa9 BBS", "the name is 3 to 40 characters"},
      {"CD", std::string(41, 'x'), "the name is 3 to 40 characters"},
      {"ab", "Another BBS", "the tag AB is taken"},
      {" aB ", "Another BBS", "the tag AB is taken"},
  };
  for (const auto& c : cases) {
    std::string key = "unchanged";
    const TResult added = AddBBS(c.tag, c.name, "", &key);
    EXPECT_EQ(added.message, c.error) << c.tag << " / " << c.name;
    // The expected code follows from the message: only a "taken" refusal is kExists. For example,
    // " aB " is trimmed and upper-cased to AB, which already exists.
    const bool taken = std::string(c.error).find("taken") != std::string::npos;
    EXPECT_EQ(added.code, taken ? EFailure::kExists : EFailure::kInvalid)
        << c.tag << " / " << c.name;
    EXPECT_EQ(key, "unchanged");
  }
  EXPECT_EQ(BBSListing().size(), 1u);
}

TEST_F(BBSRegistry, AddedBBSIsWrittenAsOneLine) {
  // A 40-character name is the longest accepted. The lower-case tag foo1 is stored as FOO1.
  std::string key = Add("foo1", std::string(40, 'n'), "10.1.2.3");
  std::string barKey = Add("Bar", "Bar's ~ Place!", "");
  const std::string today = FormatDate(plat::LocalNow());
  // Each entry is one CRLF line in the order added, with these fields: tag, name, hash of the
  // normalised key, empty disabled flag, creation date, From, empty last call, and call count 0.
  EXPECT_EQ(ReadFile("bbses.dat"),
            "FOO1\t" + std::string(40, 'n') + "\t" + KeyHash(NormaliseKey(key)) + "\t\t" + today +
                "\t10.1.2.3\t\t0\r\n"
                "BAR\tBar's ~ Place!\t" +
                KeyHash(NormaliseKey(barKey)) + "\t\t" + today + "\t\t\t0\r\n");
  TBBS b;
  ASSERT_TRUE(GetBBS(" foo1 ", &b));
  EXPECT_EQ(b.Tag, "FOO1");
  EXPECT_EQ(b.From, "10.1.2.3");
  EXPECT_EQ(b.Created, today);
  EXPECT_EQ(b.LastCall, "");
  EXPECT_EQ(b.Calls, 0);
  EXPECT_FALSE(b.Disabled);
  // Lookup matches the whole tag, so FOO does not find FOO1.
  EXPECT_FALSE(GetBBS("FOO", &b));
}

TEST_F(BBSRegistry, ConsoleChangesReachTheFileAndUnknownTagsChangeNothing) {
  Add("AA", "Alpha BBS");
  Add("BB", "Bravo BBS");
  Add("CC", "Charlie BBS");
  ASSERT_TRUE(SetBBSDisabled("bb", true).ok());
  // Reloading shows that the disabled flag reached the file.
  ASSERT_TRUE(LoadBBSes().ok());
  TBBS b;
  ASSERT_TRUE(GetBBS("BB", &b));
  EXPECT_TRUE(b.Disabled);
  ASSERT_TRUE(SetBBSDisabled("BB", false).ok());
  ASSERT_TRUE(LoadBBSes().ok());
  ASSERT_TRUE(GetBBS("BB", &b));
  EXPECT_FALSE(b.Disabled);

  ASSERT_TRUE(RemoveBBS("bb").ok());
  ASSERT_TRUE(LoadBBSes().ok());
  std::vector<std::string> listing = BBSListing();
  ASSERT_EQ(listing.size(), 2u);
  // Listing lines start with two blanks and the tag. After BB's removal, AA and CC remain in their
  // original order.
  EXPECT_EQ(listing[0].substr(0, 6), "  AA  ");
  EXPECT_EQ(listing[1].substr(0, 6), "  CC  ");

  // Failing calls on unknown tags, and a touch of one, must leave the file's bytes exactly as they
  // were.
  const std::string before = ReadFile("bbses.dat");
  EXPECT_FALSE(RemoveBBS("BB").ok());
  EXPECT_FALSE(SetBBSDisabled("ZZ", true).ok());
  TouchBBS("ZZ");
  EXPECT_EQ(ReadFile("bbses.dat"), before);
}

TEST_F(BBSRegistry, TouchCountsCallsAndStampsTheLastCall) {
  Add("AB", "Touched BBS");
  // Both spellings reach AB, so the count becomes 2.
  TouchBBS("ab");
  TouchBBS("AB");
  ASSERT_TRUE(LoadBBSes().ok());
  TBBS b;
  ASSERT_TRUE(GetBBS("AB", &b));
  EXPECT_EQ(b.Calls, 2);
  // LastCall has the form "date HH:MM", which is 10 + 1 + 5 = 16 characters.
  ASSERT_EQ(b.LastCall.size(), 16u) << b.LastCall;
  EXPECT_EQ(b.LastCall.substr(0, 10), FormatDate(plat::LocalNow()));
  EXPECT_EQ(b.LastCall[10], ' ');
  EXPECT_EQ(b.LastCall[13], ':');
}

// Four threads each touch AB 25 times. Any lost update would leave the reloaded count below 4 × 25
// = 100.
TEST_F(BBSRegistry, TouchesFromManyThreadsAreAllCounted) {
  Add("AB", "Busy BBS");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 25; ++i) TouchBBS("AB");
    });
  for (std::thread& t : threads) t.join();
  ASSERT_TRUE(LoadBBSes().ok());
  TBBS b;
  ASSERT_TRUE(GetBBS("AB", &b));
  EXPECT_EQ(b.Calls, 100);
}

TEST_F(BBSRegistry, ListingLines) {
  LoadFile(
      "CON\tConsole Added\tx\tD\t2024-03-04\t\t\t7\r\n"
      "LONG\tA name that is longer than thirty-two chars\tx\t\t2024-03-05\t192.168.100.200\t"
      "2024-03-06 07:08\t123456\r\n");
  std::vector<std::string> lines = BBSListing();
  ASSERT_EQ(lines.size(), 2u);
  // The name is cut to 12 characters ("Console Adde"). An empty From shows as "console", and a
  // disabled entry ends in "off".
  EXPECT_EQ(lines[0],
            "  CON      Console Adde 2024-03-04 console                              7  off");
  EXPECT_EQ(lines[1],
            "  LONG     A name that  2024-03-05 192.168.100.200 2024-03-06 07:08 123456");
}

// Only three of these lines become entries: ok, SHORT and NUM. The lines with bad tags and the
// blank lines are skipped, and the last line ends in a bare LF.
TEST_F(BBSRegistry, LoadSkipsBadTagsAndFillsMissingFields) {
  LoadFile(
      "ok\tKept As Typed\th1\tD\t2024-01-01\t1.2.3.4\t2024-01-02 03:04\t5\r\n"
      "A\tOne letter\th2\r\n"
      "TOOLONGTAG\tNine letters\th3\r\n"
      "A-B\tDash\th4\r\n"
      " AB\tLeading blank\th5\r\n"
      "\r\n"
      "   \r\n"
      "SHORT\tFew Fields\r\n"
      "NUM\tBad Number\th6\t\t\t\t\tmany\n");
  std::vector<std::string> lines = BBSListing();
  ASSERT_EQ(lines.size(), 3u);
  TBBS b;
  ASSERT_TRUE(GetBBS("OK", &b));
  EXPECT_EQ(b.Tag, "ok");  // kept as in the file
  EXPECT_EQ(b.Name, "Kept As Typed");
  EXPECT_EQ(b.KeyHash, "h1");
  EXPECT_TRUE(b.Disabled);
  EXPECT_EQ(b.Created, "2024-01-01");
  EXPECT_EQ(b.From, "1.2.3.4");
  EXPECT_EQ(b.LastCall, "2024-01-02 03:04");
  EXPECT_EQ(b.Calls, 5);
  ASSERT_TRUE(GetBBS("SHORT", &b));
  EXPECT_EQ(b.Name, "Few Fields");
  // A line that stops after the name gets an empty hash, is not disabled, and has 0 calls.
  EXPECT_EQ(b.KeyHash, "");
  EXPECT_FALSE(b.Disabled);
  EXPECT_EQ(b.Calls, 0);
  ASSERT_TRUE(GetBBS("NUM", &b));
  // A count that is not a number reads as 0.
  EXPECT_EQ(b.Calls, 0);
  EXPECT_FALSE(GetBBS("A", &b));

  // The next save drops the skipped lines.
  TouchBBS("SHORT");
  std::string file = ReadFile("bbses.dat");
  EXPECT_EQ(file.find("One letter"), std::string::npos);
  EXPECT_EQ(file.find("Leading blank"), std::string::npos);
  // After the save, only the three kept entries remain as lines.
  EXPECT_EQ(SplitLines(file).size(), 3u);
}

TEST_F(BBSRegistry, LoadStartsEmptyWithoutAFileAndRecoversALeftTemporaryFile) {
  ASSERT_TRUE(LoadBBSes().ok());
  EXPECT_TRUE(BBSListing().empty());
  // Loading with no file succeeds with an empty table and does not create the file.
  EXPECT_FALSE(plat::FileExists(BBSesPath()));

  // A writer that died between flushing the new file and renaming it.
  WriteFile("bbses.dat.tmp", "TMP\tFrom Temporary\th\t\t2024-01-01\t\t\t1\r\n");
  // The leftover temporary file is loaded and ends up as bbses.dat.
  ASSERT_TRUE(LoadBBSes().ok());
  TBBS b;
  EXPECT_TRUE(GetBBS("TMP", &b));
  EXPECT_TRUE(plat::FileExists(BBSesPath()));
}

TEST_F(BBSRegistry, LoadFailsOnAFolderInPlaceOfTheFile) {
  ASSERT_TRUE(plat::CreateDirs(BBSesPath()));
  const TResult loaded = LoadBBSes();
  EXPECT_EQ(loaded.code, EFailure::kRead);
  EXPECT_EQ(loaded.message, "unable to read " + BBSesPath() + ": it is a folder");
}

TEST_F(BBSRegistry, AFailedSaveKeepsTheChangeAndSaysSo) {
  // A folder where the next temporary file must go makes the save fail.
  const std::string blocker = plat::TempFileName(BBSesPath());
  // The folder sits on the path the save would use for its temporary file.
  ASSERT_TRUE(plat::CreateDirs(blocker));
  std::string key;
  const TResult added = AddBBS("AB", "Unsaved BBS", "", &key);
  // The answer names the file and the system's cause, as the log does.
  EXPECT_EQ(added.code, EFailure::kWrite);
  const std::string named = "unable to save bbses.dat: " + blocker + ": ";
  EXPECT_EQ(added.message.rfind(named, 0), 0u) << added.message;
  EXPECT_GT(added.message.size(), named.size()) << "no cause: " << added.message;
  TBBS b;
  // The save failed, but the new entry is still in memory and its key still finds it.
  EXPECT_TRUE(FindBBSByKey(key, &b));
  EXPECT_TRUE(LogHas(added.message));
  EXPECT_FALSE(plat::FileExists(BBSesPath()));

  // Once the way is clear the next change writes everything.
  ASSERT_TRUE(plat::RemoveTree(blocker));
  // Clearing a flag that is already clear still counts as a change, so it saves. The reload then
  // shows that the key's hash reached the file.
  EXPECT_TRUE(SetBBSDisabled("AB", false).ok());
  TouchBBS("AB");
  ASSERT_TRUE(LoadBBSes().ok());
  EXPECT_TRUE(FindBBSByKey(key, &b));
}

}  // namespace
