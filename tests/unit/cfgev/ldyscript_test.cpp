// The install-script parser, quests, the event list file and safe paths.
#include "setup/cfgev/ldyscript.h"

#include <gtest/gtest.h>

#include "platform/fs.h"
#include "platform/launch.h"
#include "setup/cfgev/ladyev.h"

namespace {

// Wraps the given install lines in a fixed prologue (a comment, an @#MAIN quest with @show and the
// @#install heading in lower case) and a closing @#UNINSTALL quest that deletes &filename. Each
// test then writes only the lines it checks. The parse tests below pass with the lower-case
// heading.
std::vector<std::string> Script(std::vector<std::string> install) {
  std::vector<std::string> lines = {"; header", "@#MAIN", "@show", "@#install"};
  lines.insert(lines.end(), install.begin(), install.end());
  lines.push_back("@#UNINSTALL");
  lines.push_back("@del &filename");
  return lines;
}

// Each case trips one check, and the expected message shows which check wins. Checks run in this
// order: @authid, @author, @target, the OTHERPLACES pair, and last the code part. For example, the
// second case lacks both @authid and code lines but reports "no @authid". The last case shows that
// keywords are matched with leading blanks and in any case.
TEST(InstallScript, ErrorsInTheirOrder) {
  // A minimal code part, added to every case for the second parse.
  const std::vector<std::string> code = {"@codebegin", "@runsub X &filename", "@codeend"};
  struct TCase {
    std::vector<std::string> install;
    std::string error;
  } cases[] = {
      {{"@author A", "@authid ID"}, "no @codebegin / @codeend lines"},
      {{"@author A"}, "no @authid"},
      {{"@authid ID", "@target LEAVEBANK"}, "no @author"},
      {{"@authid ID", "@author A", "@target castle"}, "unknown @target CASTLE"},
      {{"@authid ID", "@author A", "@target otherplaces", "@eventname N"},
       "an OTHERPLACES event needs @eventname and @disp"},
      {{"@authid ID", "@author A", "@target OTHERPLACES", "@disp `2Hut"},
       "an OTHERPLACES event needs @eventname and @disp"},
      {{"  @AUTHID ID", "@Author A", "@target leaveinn"}, "no @codebegin / @codeend lines"},
  };
  for (const TCase& c : cases) {
    TInstallScript s = ParseInstallLines(Script(c.install), "EV.LDY");
    EXPECT_EQ(s.error, c.error) << c.install[0];
    std::vector<std::string> withCode = c.install;
    withCode.insert(withCode.end(), code.begin(), code.end());
    // With code, only the last two cases get past every check.
    s = ParseInstallLines(Script(withCode), "EV.LDY");
    // Only the cases whose sole fault was the missing code part must now parse cleanly. The others
    // are not checked a second time.
    if (c.error == "no @codebegin / @codeend lines") {
      EXPECT_EQ(s.error, "") << c.install[0];
    }
  }
  // A script with no @#INSTALL quest at all is refused with a message of its own.
  EXPECT_EQ(ParseInstallLines({"@#KELV", "1: @show"}, "OLD.LDY").error,
            "it has no @#INSTALL quest (KELV 4.06-style scripts are added to KELV.LDY by hand)");
}

// Blank and ';' lines are skipped, @eventname is trimmed, @target is upper-cased, and a @disp
// after @codeend is still read.
TEST(InstallScript, FieldsCodeLimitAndFileNameToken) {
  std::vector<std::string> install = {"; a comment", "", "@eventname  Old Well ",
                                      "@author J. Smith", "@authid SMITH-WELL",
                                      "@replace SMITH-OLDWELL", "@makedir well\\data",
                                      "@target forest", "@codebegin"};
  for (int i = 1; i <= 12; ++i)
    install.push_back("  @runsub L" + std::to_string(i) + " &FileName   ");
  install.push_back("@codeend");
  install.push_back("@disp read after the code part too");
  TInstallScript s = ParseInstallLines(Script(install), "WELL.LDY");
  ASSERT_EQ(s.error, "");
  EXPECT_EQ(s.ev.name, "Old Well");
  EXPECT_EQ(s.ev.author, "J. Smith");
  EXPECT_EQ(s.ev.id, "SMITH-WELL");
  EXPECT_EQ(s.ev.file, "WELL.LDY");
  EXPECT_EQ(s.ev.target, "FOREST");
  EXPECT_EQ(s.replaceId, "SMITH-OLDWELL");
  EXPECT_EQ(s.makeDir, "well\\data");
  // Twelve @runsub lines were given but ten are kept, so L11 and L12 are dropped.
  ASSERT_EQ(s.ev.code.size(), 10u);
  // Leading blanks of a code line stay and trailing ones go. "&FileName" in any case becomes the
  // script's own file name.
  EXPECT_EQ(s.ev.code[0], "  @runsub L1 WELL.LDY");
  EXPECT_EQ(s.ev.code[9], "  @runsub L10 WELL.LDY");
  EXPECT_TRUE(s.ev.enabled);
  EXPECT_EQ(s.ev.disp, "read after the code part too");
}

TEST(InstallScript, OtherPlacesWithoutCodeRunsItsOwnFile) {
  TInstallScript s = ParseInstallLines(
      Script({"@authid HUT", "@author A", "@target OTHERPLACES", "@eventname Hut", "@disp `2Hut"}),
      "HUT.LDY");
  ASSERT_EQ(s.error, "");
  EXPECT_EQ(s.ev.code, std::vector<std::string>{"@runsub Hut HUT.LDY"});
}

TEST(LadyEventsFile, RoundTripAndDefaults) {
  TLadyEv a;
  a.id = "A-1";
  a.name = "Alpha";
  a.file = "A.LDY";
  a.author = "Ann";
  a.code = {"@show", "  `2Hello"};
  TLadyEv b = a;
  b.id = "B-2";
  b.target = "OTHERPLACES";
  b.disp = "`2Bee = house";
  b.enabled = false;
  b.code = {};
  const std::vector<std::string> lines = LadyEventLines({a, b});
  EXPECT_EQ(lines[0], "; KELV FP - LADY events installed with KELVCFG (Events).  Edit them there.");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "[A-1]");
  EXPECT_EQ(lines[7], "enabled=1");
  EXPECT_EQ(lines[8], "code=@show");
  TLadyEvs back = ParseLadyEvents(lines);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].code, a.code);
  EXPECT_EQ(back[1].disp, b.disp);
  EXPECT_FALSE(back[1].enabled);
  EXPECT_EQ(LadyEventLines(back), lines);
  // Lines are read trimmed: a code line's trailing blanks do not survive.
  EXPECT_EQ(ParseLadyEvents({"[A]", "code=  x  "})[0].code, std::vector<std::string>{"  x"});

  // Keys before the first section are dropped, and keys match with blanks and in any case. The
  // unknown "colour" is ignored and a missing target reads as FOREST. "ENABLED=no" leaves the
  // event enabled while "enabled=0" turns it off. FindLadyEvent matches ids in any case and gives
  // -1 when none matches.
  TLadyEvs d = ParseLadyEvents({"name=before any section", "[X]", " Target = leaveinn",
                                "ENABLED=no", "colour=7", "[Y]", "enabled=0"});
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].name, "");
  EXPECT_EQ(d[0].target, "LEAVEINN");
  EXPECT_TRUE(d[0].enabled);
  EXPECT_EQ(d[1].target, "FOREST");
  EXPECT_FALSE(d[1].enabled);
  EXPECT_EQ(FindLadyEvent(d, "y"), 1);
  EXPECT_EQ(FindLadyEvent(d, "Z"), -1);
}

// Every bad form is refused: empty or blank, any ".." part, a drive with or without a backslash,
// and a root even after a leading blank.
TEST(SafePaths, RefusedHoweverWritten) {
  for (const char* bad : {"", "   ", "..", "sub\\..\\..\\x", "a/../b", "C:\\KELV\\X",
                          "c:x", "\\abs", "/abs", " /abs"}) {
    std::string rel;
    EXPECT_FALSE(SafeRelativePath(bad, &rel)) << bad;
  }
  std::string rel;
  // An accepted path is trimmed, and both separators become the platform's own.
  ASSERT_TRUE(SafeRelativePath(" mydir/sub\\x.txt ", &rel));
  const std::string sep(1, plat::kPathSep);
  EXPECT_EQ(rel, "mydir" + sep + "sub" + sep + "x.txt");
}

// SafeGamePath joins a relative path to the game folder and accepts parts that do not exist yet.
// It refuses any path that goes through a folder link, even the link itself.
TEST(SafePaths, LinkLeadingOutsideIsRefused) {
  const std::string root = plat::MakeTempDir("safepath");
  const std::string sep(1, plat::kPathSep);
  const std::string game = root + sep + "game" + sep;
  const std::string outside = root + sep + "outside";
  ASSERT_TRUE(plat::CreateDirs(game + "inner"));
  ASSERT_TRUE(plat::CreateDirs(outside));
  std::string full, error;
  EXPECT_TRUE(SafeGamePath(game, "inner\\a.txt", &full));
  EXPECT_EQ(full, game + "inner" + sep + "a.txt");
  EXPECT_TRUE(SafeGamePath(game, "new\\folder", &full)) << "a folder yet to be made";
  // GTEST_SKIP and FAIL both return from the test, so the temporary tree is removed before either.
  if (!plat::MakeFolderLink(game + "away", outside, &error)) {
    plat::RemoveTree(root);
    // Wine's command interpreter has no mklink /J; Windows and POSIX do.
    if (plat::kPathSep == '\\') GTEST_SKIP() << "no junction here: " << error;
    FAIL() << error;
  }
  EXPECT_FALSE(SafeGamePath(game, "away\\a.txt", &full));
  EXPECT_FALSE(SafeGamePath(game, "away", &full));
  plat::RemoveFolderLink(game + "away");
  plat::RemoveTree(root);
}

}  // namespace

namespace {

// A save over a hand-edited ladyevnt.dat keeps what the program does not
// own: the lines before the first event, and each event's comments and
// unknown keys (with its event); a removed event takes its own lines along.
TEST(LadyEventsFile, SaveKeepsForeignLines) {
  // A hand-edited file: a note under the header, an event with a comment and an unknown key, an
  // event that will be removed, and a lower-case id with an unknown key.
  const std::vector<std::string> old = {
      "; KELV FP - LADY events installed with KELVCFG (Events).  Edit them there.",
      "; my own note at the top",
      "",
      "[A]",
      "; A is the fountain from the 1998 pack",
      "name=Alpha",
      "colour=7",
      "enabled=1",
      "code=@old",
      "",
      "[GONE]",
      "; about GONE",
      "name=Gone",
      "",
      "[b]",
      "name=Bee",
      "x-rating=pg"};
  TLadyEvs evs = ParseLadyEvents(old);
  ASSERT_EQ(evs.size(), 3u);
  evs[0].enabled = false;
  evs[0].code = {"@new"};
  evs.erase(evs.begin() + 1);
  evs[1].id = "B";  // ids match in any case
  TLadyEv c;
  c.id = "C";
  c.name = "Cee";
  c.code = {"@c"};
  evs.push_back(c);
  // Each event's foreign lines move right under its section line, ahead of the keys the program
  // writes, so "colour=7" now comes before "name=Alpha". GONE and its comment are gone, "[b]" is
  // written as the saved id "B", and the new C is appended after a blank line.
  const std::vector<std::string> want = {
      "; KELV FP - LADY events installed with KELVCFG (Events).  Edit them there.",
      "; my own note at the top",
      "",
      "[A]",
      "; A is the fountain from the 1998 pack",
      "colour=7",
      "name=Alpha",
      "file=",
      "author=",
      "target=FOREST",
      "enabled=0",
      "code=@new",
      "",
      "[B]",
      "x-rating=pg",
      "name=Bee",
      "file=",
      "author=",
      "target=FOREST",
      "enabled=1",
      "",
      "[C]",
      "name=Cee",
      "file=",
      "author=",
      "target=FOREST",
      "enabled=1",
      "code=@c"};
  // The merge must be stable on a second run, match a plain write when there is no old file, and
  // read back as the same list.
  const std::vector<std::string> merged = MergeLadyEventLines(old, evs);
  EXPECT_EQ(merged, want);
  EXPECT_EQ(MergeLadyEventLines(merged, evs), merged) << "a second save changes nothing";
  EXPECT_EQ(MergeLadyEventLines({}, evs), LadyEventLines(evs)) << "a new file";
  // What the program reads back is the list it saved.
  EXPECT_EQ(LadyEventLines(ParseLadyEvents(merged)), LadyEventLines(evs));
}

}  // namespace
