// kelvcfg keeps event scripts and remote sysops inside the game folder, over
// pipes: an @#UNINSTALL quest that names the game folder itself, a folder
// swapped for a link while "Delete these?" waits, an @replace that keeps its
// new file, failed installs that leave no copy, a relayed session that
// cannot reach outside, and two DOS prompts at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "e2e/cfgrun.h"
#include "e2e/door.h"
#include "e2e/kelvcfg_bytes.h"
#include "e2e/kelvcfg_drive.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/launch.h"
#include "platform/process.h"

namespace e2e {
namespace {

// Step is given this text to wait for, which closes the Events screen's menu; the Other Places
// screen ends with the same text but keeps its own name below.
constexpr const char* kEventsEnd = "Back\r\n  Choice: ";
constexpr const char* kPlacesEnd = "Back\r\n  Choice: ";
// True where the path separator is a backslash; it picks the .exe suffix and the copy method, and
// decides whether a failed folder link stops a test.
const bool kWindows = plat::kPathSep == '\\';
// A one-character string built from the separator, so it can be joined into relative paths such as
// "MyDir" + kSep + "a.dat".
const std::string kSep(1, plat::kPathSep);

// Ends every line with CR LF, the last one included, so {"a","b"} gives "a\r\nb\r\n"; an empty
// list gives an empty string.
std::string Crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

std::string Exe(const std::string& name) { return kWindows ? name + ".exe" : name; }

// Sets a variable for the enclosing scope and puts the earlier value back when destroyed; a
// variable that was unset gets an empty string from SetEnvVar rather than being left unset.
class TEnvVar {
 public:
  TEnvVar(const std::string& name, const std::string& value) : name_(name) {
    // The getenv text is copied into old_ before SetEnvVar runs, because a later change to the
    // environment may invalidate the returned pointer.
    const char* old = std::getenv(name.c_str());
    had_ = old != nullptr;
    if (had_) old_ = old;
    plat::SetEnvVar(name, value);
  }
  ~TEnvVar() { plat::SetEnvVar(name_, had_ ? old_ : std::string()); }

 private:
  std::string name_, old_;
  bool had_ = false;
};

::testing::AssertionResult CopyProgram(const std::string& from, const std::string& to) {
  // On Windows a plain byte copy is enough; elsewhere cp is run as a child process.
  if (kWindows) {
    if (plat::CopyFileBytes(from, to)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "cannot copy " << from;
  }
  plat::TChildProcess cp;
  std::string error;
  int code = -1;
  // A failed start, a wait past 10000 ms and a non-zero exit code all count as failure; error
  // holds only what Start reported.
  if (!cp.Start("cp", {from, to}, std::string(), &error) || !cp.Wait(10000, &code) || code != 0)
    return ::testing::AssertionFailure() << "cp " << from << " " << to << ": " << error;
  return ::testing::AssertionSuccess();
}

// A text as the stand-in records it: backslash, CR and LF escaped.
std::string StandInEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else
      out.push_back(c);
  }
  return out;
}

// The game folder's player and settings files, which no script may touch.
void WriteGameData(const TTempFolder& game) {
  // An ASSERT failure here returns only from this helper, not from the calling test, which keeps
  // running.
  ASSERT_TRUE(game.Write("player.bin", TPlayerBytes("Ann").Bytes()));
  ASSERT_TRUE(game.Write("notes.txt", "sysop notes"));
}

TEST(KelvcfgPathSafety, UninstallStaysInsideAndFollowsNoSwappedLink) {
  TTempFolder game, outside;
  WriteGameData(game);
  ASSERT_TRUE(plat::CreateDirs(game.Path("MyDir")));
  ASSERT_TRUE(game.Write("MyDir" + kSep + "a.dat", "inside"));
  ASSERT_TRUE(game.Write("MyDir" + kSep + "b.dat", "inside"));
  ASSERT_TRUE(outside.Write("a.dat", "outside"));
  ASSERT_TRUE(outside.Write("b.dat", "outside"));
  // The uninstall section names the game folder's files in several spellings (".\", "./", ".\.\"),
  // the sub-folder in lower case, and the script itself through &filename; only MyDir's files and
  // OLD.LDY may be listed.
  ASSERT_TRUE(game.Write(
      "OLD.LDY",
      Crlf({"@#INSTALL", "@authid OLD", "@author A", "@makedir MYDIR\\Saves", "@codebegin", "@x",
            "@codeend", "@#UNINSTALL", "@del .\\*.*", "@del ./*.*", "@del .\\.\\*.*",
            "@del mydir\\*.DAT", "@rmdir mydir\\saves", "@del .\\&filename"})));
  TCfgProcess cfg;
  ASSERT_TRUE(StartAtMenu(cfg, game.Dir()));
  ASSERT_TRUE(Step(cfg, "e", kEventsEnd));
  ASSERT_TRUE(Step(cfg, "i", "  File: "));
  ASSERT_TRUE(Step(cfg, "old.ldy\r", "Install this event? (y/N) "));
  ASSERT_TRUE(Step(cfg, "y", "  Installed."));
  ASSERT_TRUE(Step(cfg, " ", kEventsEnd));
  // @makedir found MyDir in its own case.
  EXPECT_TRUE(plat::DirExists(game.Path("MyDir" + kSep + "Saves")));
  // The test wrote only player.bin and notes.txt of these, so kelv.ini, ladyevnt.dat and KELV.LDY
  // existing here shows the install made them.
  const std::vector<std::string> kelvini = {"kelv.ini", "player.bin", "notes.txt", "ladyevnt.dat",
                                            "KELV.LDY"};
  for (const std::string& f : kelvini) ASSERT_TRUE(game.Exists(f)) << f;

  ASSERT_TRUE(Step(cfg, "u", "  Event number (1..1): "));
  ASSERT_TRUE(Step(cfg, "1\r", "  Uninstall OLD? (y/N) "));
  // Output before this mark is ignored, so shown holds only the deletion list.
  size_t mark = cfg.Mark();
  ASSERT_TRUE(Step(cfg, "y", "  Delete these? (y/N) "));
  const std::string shown = ShownText(cfg.Output().substr(mark));
  // Listed in the sub-folder's own case; the game folder's files not at all.
  EXPECT_NE(shown.find("    " + game.Path("MyDir" + kSep + "a.dat") + "\r\n"), std::string::npos)
      << shown;
  EXPECT_NE(shown.find("    " + game.Path("OLD.LDY") + "\r\n"), std::string::npos) << shown;
  // A plain substring search: any of these names anywhere in the listing fails the test.
  for (const std::string& f : kelvini) EXPECT_EQ(shown.find(f), std::string::npos) << f;

  // While the question waits, MyDir becomes a link to a folder outside.
  ASSERT_TRUE(plat::RenameFile(game.Path("MyDir"), game.Path("MyDir.old")));
  std::string error;
  // Made, and showing the target (Wine's mklink /J leaves a plain folder).
  const bool swapped = plat::MakeFolderLink(game.Path("MyDir"), outside.Dir(), &error) &&
                       plat::FileExists(game.Path("MyDir" + kSep + "a.dat"));
  // On POSIX the link must work; on Windows the test goes on without it and prints a note at the
  // end.
  if (!kWindows) {
    ASSERT_TRUE(swapped) << error;
  }
  mark = cfg.Mark();
  // The second "y" answers "Delete these?" with the link now in place of the folder.
  ASSERT_TRUE(Step(cfg, "y", kEventsEnd));
  EXPECT_EQ(outside.Read("a.dat"), "outside") << "the swapped-in link was followed";
  EXPECT_EQ(outside.Read("b.dat"), "outside");
  // A " was not deleted: " report is expected only when the swap really happened.
  if (swapped) {
    EXPECT_NE(ShownText(cfg.Output().substr(mark)).find(" was not deleted: "), std::string::npos);
  }
  for (const std::string& f : {std::string("kelv.ini"), std::string("player.bin"),
                               std::string("notes.txt"), std::string("ladyevnt.dat")})
    EXPECT_TRUE(game.Exists(f)) << f;
  // OLD.LDY goes, through the "@del .\&filename" line that names the script itself.
  EXPECT_FALSE(game.Exists("OLD.LDY"));
  EXPECT_EQ(game.Read("player.bin"), TPlayerBytes("Ann").Bytes());
  ASSERT_TRUE(Step(cfg, "q", kMainMenuEnd));
  ASSERT_TRUE(QuitFromMenu(cfg));
  // The link made in place of MyDir is removed before the temporary folders go out of scope.
  plat::RemoveFolderLink(game.Path("MyDir"));
  if (kWindows && !swapped) {
    std::cout << "[ NOTE ] no folder link here (" << error << "): the swap was not tried\n";
  }
}

TEST(KelvcfgPathSafety, ReplaceKeepsItsFileAndFailedInstallsLeaveNoCopy) {
  TTempFolder game, pkg;
  WriteGameData(game);
  // Version 1, authid F1, is installed from the game folder itself.
  ASSERT_TRUE(game.Write("FOUNTAIN.LDY", Crlf({"@#INSTALL", "@authid F1", "@author A", "@codebegin",
                                               "@runsub ONE &filename", "@codeend"})));
  // Version 2 under the same file name: its @#UNINSTALL (read once it has
  // been copied over version 1) names the file it is itself installed from.
  const std::string v2 = Crlf({"@#INSTALL", "@authid F2", "@author A", "@replace F1", "@codebegin",
                               "@runsub TWO &filename", "@codeend", "@#UNINSTALL",
                               "@del .\\&filename", "@del ./FOUNTAIN.LDY.", "@del &filename"});
  // Installing this from pkg copies it over the game's FOUNTAIN.LDY; its @replace F1 then runs the
  // uninstall lines, which name that very file three ways, the trailing-dot form among them.
  ASSERT_TRUE(pkg.Write("FOUNTAIN.LDY", v2));
  // BAD.LDY has no @authid, so it is refused before any question is asked.
  ASSERT_TRUE(
      pkg.Write("BAD.LDY", Crlf({"@#INSTALL", "@author A", "@codebegin", "@x", "@codeend"})));
  ASSERT_TRUE(pkg.Write(
      "GOOD.LDY", Crlf({"@#INSTALL", "@authid G", "@author A", "@codebegin", "@x", "@codeend"})));
  // SAME.LDY reuses the authid F1 that is already installed, and the game already holds a sysop
  // file under its name, so replacing that file is asked first.
  ASSERT_TRUE(pkg.Write(
      "SAME.LDY", Crlf({"@#INSTALL", "@authid F1", "@author A", "@codebegin", "@y", "@codeend"})));
  ASSERT_TRUE(game.Write("SAME.LDY", "the sysop's own file"));

  TCfgProcess cfg;
  ASSERT_TRUE(StartAtMenu(cfg, game.Dir()));
  ASSERT_TRUE(Step(cfg, "e", kEventsEnd));
  ASSERT_TRUE(Step(cfg, "i", "  File: "));
  ASSERT_TRUE(Step(cfg, "fountain.ldy\r", "Install this event? (y/N) "));
  ASSERT_TRUE(Step(cfg, "y", "  Installed."));
  ASSERT_TRUE(Step(cfg, " ", kEventsEnd));

  // A script that cannot be installed is not copied in.
  ASSERT_TRUE(Step(cfg, "i", "  File: "));
  // A full path to a file outside the game folder is given; the refusal must leave no copy behind.
  ASSERT_TRUE(Step(cfg, pkg.Path("BAD.LDY") + "\r", "Press any key..."));
  EXPECT_NE(cfg.Output().find("  Can't install BAD.LDY: no @authid."), std::string::npos);
  ASSERT_TRUE(Step(cfg, " ", kEventsEnd));
  EXPECT_FALSE(game.Exists("BAD.LDY"));
  // Declined: the copy goes again.
  ASSERT_TRUE(Step(cfg, "i", "  File: "));
  ASSERT_TRUE(Step(cfg, pkg.Path("GOOD.LDY") + "\r", "Install this event? (y/N) "));
  // Declining at the install question takes the copy away again.
  ASSERT_TRUE(Step(cfg, "n", kEventsEnd));
  EXPECT_FALSE(game.Exists("GOOD.LDY"));
  // Refused as already installed: the file it replaced comes back.
  ASSERT_TRUE(Step(cfg, "i", "  File: "));
  ASSERT_TRUE(Step(cfg, pkg.Path("SAME.LDY") + "\r", "replace it? (y/N) "));
  // The sysop's file is overwritten for the check, and after the refusal its old contents must be
  // back.
  ASSERT_TRUE(Step(cfg, "y", "Press any key..."));
  EXPECT_NE(cfg.Output().find("  F1 is already installed"), std::string::npos);
  ASSERT_TRUE(Step(cfg, " ", kEventsEnd));
  EXPECT_EQ(game.Read("SAME.LDY"), "the sysop's own file");

  // Version 2 over version 1.
  ASSERT_TRUE(Step(cfg, "i", "  File: "));
  // The same file name from pkg clashes with version 1's file, so the replace question comes
  // before the install question.
  ASSERT_TRUE(Step(cfg, pkg.Path("FOUNTAIN.LDY") + "\r", "replace it? (y/N) "));
  ASSERT_TRUE(Step(cfg, "y", "Install this event? (y/N) "));
  ASSERT_TRUE(Step(cfg, "y", "  Installed."));
  ASSERT_TRUE(Step(cfg, " ", kEventsEnd));
  EXPECT_EQ(game.Read("FOUNTAIN.LDY"), v2) << "the new event's file was deleted";
  const std::string list = game.Read("ladyevnt.dat");
  // Event sections in ladyevnt.dat are keyed by authid in brackets: F1's is gone, F2's is there.
  EXPECT_EQ(list.find("[F1]"), std::string::npos) << list;
  EXPECT_NE(list.find("[F2]"), std::string::npos) << list;
  // KELV.LDY holds version 2's code as event 1, with &filename expanded to the file name.
  EXPECT_NE(game.Read("KELV.LDY").find("1: @runsub TWO FOUNTAIN.LDY \r\n"), std::string::npos);
  ASSERT_TRUE(Step(cfg, "q", kMainMenuEnd));
  ASSERT_TRUE(QuitFromMenu(cfg));
}

TEST(KelvcfgPathSafety, RemoteSessionStaysInTheGameFolder) {
  TTempFolder game, pkg;
  WriteGameData(game);
  const std::string script =
      Crlf({"@#INSTALL", "@authid R", "@author A", "@codebegin", "@x", "@codeend"});
  ASSERT_TRUE(pkg.Write("R.LDY", script));
  ASSERT_TRUE(game.Write("IN.LDY", script));
  std::string error;
  // A link inside the game folder to pkg: a path through it lies in the game folder by name only;
  // a failed link just drops that case.
  const bool linked = plat::MakeFolderLink(game.Path("pkglink"), pkg.Dir(), &error) &&
                      plat::FileExists(game.Path("pkglink" + kSep + "R.LDY"));

  TCfgProcess cfg;
  // The -remote switch starts a remote session; the menu and its prompt each get 10 s.
  ASSERT_TRUE(cfg.Start({"-p", game.Dir(), "-remote"}));
  ASSERT_TRUE(cfg.WaitFor("Main Menu", 10000) && cfg.WaitFor("  Choice: ", 10000))
      << Visible(cfg.Output());
  ASSERT_TRUE(Step(cfg, "e", kEventsEnd));
  const std::string refusal =
      "  In a remote session event scripts are installed only from the game directory.";
  // A path outside the game folder is always refused, and the one through the link only when the
  // link was made.
  std::vector<std::string> refused = {pkg.Path("R.LDY")};
  if (linked) refused.push_back(game.Path("pkglink" + kSep + "R.LDY"));
  for (const std::string& path : refused) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(Step(cfg, "i", "  File: "));
    const size_t mark = cfg.Mark();
    ASSERT_TRUE(Step(cfg, path + "\r", "Press any key..."));
    EXPECT_NE(cfg.Output().find(refusal, mark), std::string::npos);
    ASSERT_TRUE(Step(cfg, " ", kEventsEnd));
    // Neither refusal copies R.LDY into the game folder.
    EXPECT_FALSE(game.Exists("R.LDY"));
  }
  // A script in the game folder, named by its full path, installs.
  ASSERT_TRUE(Step(cfg, "i", "  File: "));
  // A full path that really is inside the game folder is accepted; "n" then declines, so nothing
  // is installed.
  ASSERT_TRUE(Step(cfg, game.Path("IN.LDY") + "\r", "Install this event? (y/N) "));
  ASSERT_TRUE(Step(cfg, "n", kEventsEnd));
  ASSERT_TRUE(Step(cfg, "q", kMainMenuEnd));

  // No DOS prompt: it would open on the server's desktop.
  ASSERT_TRUE(Step(cfg, "o", kPlacesEnd));
  // The last screen has no line starting "  D", so there is no DOS prompt entry.
  EXPECT_EQ(LineStarting(LastScreen(cfg.Output()), "  D"), "");
  EXPECT_EQ(cfg.Output().find("DOS prompt (DOSBox-X"), std::string::npos);
  const size_t mark = cfg.Mark();
  // Pressing d anyway just redraws the screen, with no DOSBox-X message after the mark.
  ASSERT_TRUE(Step(cfg, "d", kPlacesEnd));
  EXPECT_EQ(cfg.Output().find("DOSBox-X is", mark), std::string::npos);
  ASSERT_TRUE(Step(cfg, "q", kMainMenuEnd));
  ASSERT_TRUE(QuitFromMenu(cfg));
  plat::RemoveFolderLink(game.Path("pkglink"));
}

// G makes the scripts only; a switch rewrites ladyevnt.dat keeping what a
// sysop wrote into it by hand.
TEST(KelvcfgPathSafety, HandWrittenLinesOfTheEventListStay) {
  TTempFolder game;
  // Comment lines, a blank line and a comment inside the [WELL] section, all of which a rewrite
  // must keep.
  const std::string list =
      Crlf({"; KELV FP - LADY events installed with KELVCFG (Events).  "
            "Edit them there.",
            "; kept by hand: the well came from the 1998 pack", "", "[WELL]",
            "; ask Ann before changing", "name=Well", "file=WELL.LDY", "author=Ann",
            "target=FOREST", "rating=pg", "enabled=1", "code=@show"});
  ASSERT_TRUE(game.Write("ladyevnt.dat", list));
  TCfgProcess cfg;
  ASSERT_TRUE(StartAtMenu(cfg, game.Dir()));
  ASSERT_TRUE(Step(cfg, "e", kEventsEnd));
  // G writes the scripts; the list must stay byte for byte as it was.
  ASSERT_TRUE(Step(cfg, "g", "  Done."));
  ASSERT_TRUE(Step(cfg, " ", kEventsEnd));
  EXPECT_EQ(game.Read("ladyevnt.dat"), list) << "G rewrote the list";
  // WELL's code becomes event 1 in KELV.LDY.
  EXPECT_NE(game.Read("KELV.LDY").find("1: @show \r\n"), std::string::npos);
  // E on the Events screen asks for an event number and switches it, which rewrites ladyevnt.dat.
  ASSERT_TRUE(Step(cfg, "e", "  Event number (1..1): "));
  ASSERT_TRUE(Step(cfg, "1\r", kEventsEnd));
  const std::string after = game.Read("ladyevnt.dat");
  // After the switch the hand-written comments and rating=pg are still there, and enabled has gone
  // from 1 to 0.
  for (const char* kept : {"; kept by hand: the well came from the 1998 pack\r\n",
                           "; ask Ann before changing\r\n", "rating=pg\r\n", "enabled=0\r\n"})
    EXPECT_NE(after.find(kept), std::string::npos) << kept << " in\n" << after;
  ASSERT_TRUE(Step(cfg, "q", kMainMenuEnd));
  ASSERT_TRUE(QuitFromMenu(cfg));
}

// Waits until `count` files whose names begin with `prefix` are in `dir`.
std::vector<std::string> WaitForFiles(const std::string& dir, const std::string& prefix,
                                      size_t count, int timeoutMs) {
  std::vector<std::string> found;
  // Checks every 100 ms, up to timeoutMs; with 20000 that is at most 201 listings, and the last
  // one is returned even when it holds fewer than count names.
  for (int waited = 0; waited <= timeoutMs; waited += 100) {
    found.clear();
    for (const std::string& f : plat::ListFiles(dir))
      if (f.compare(0, prefix.size(), prefix) == 0 && f.find(".part") == std::string::npos)
        found.push_back(f);
    if (found.size() >= count) break;
    plat::SleepMs(100);
  }
  return found;
}

TEST(KelvcfgPathSafety, TwoDosPromptsAtOnceEachSeeTheirOwnGame) {
  // prog takes a copy of kelvcfg with a dosbox folder beside it; the test door, copied as
  // dosbox-x, writes a record of each run there.
  TTempFolder prog, gameA, gameB, data;
  ASSERT_TRUE(plat::CreateDirs(prog.Path("dosbox")));
  ASSERT_TRUE(CopyProgram(KelvcfgPath(), prog.Path(Exe("kelvcfg"))));
  ASSERT_TRUE(CopyProgram(TestDoorPath(), prog.Path("dosbox" + kSep + Exe("dosbox-x"))));
  // The test removes this file only after both run records are listed, and then waits for both
  // screens to come back.
  ASSERT_TRUE(prog.Write("dosbox" + kSep + "dosbox-hold", "hold"));
  ASSERT_TRUE(gameA.Write("marker-A.txt", "A"));
  ASSERT_TRUE(gameB.Write("marker-B.txt", "B"));
  // Dir() ends with a separator, which substr drops; both variables point at data so each run's
  // work folder lands there on either platform.
  TEnvVar xdg("XDG_DATA_HOME", data.Dir().substr(0, data.Dir().size() - 1));
  TEnvVar local("LOCALAPPDATA", data.Dir().substr(0, data.Dir().size() - 1));
  // kelvcfg is told it runs from the copy, so the dosbox folder beside it is used.
  TEnvVar exe("KELVCFG_EXE", prog.Path(Exe("kelvcfg")));

  TCfgProcess a, b;
  ASSERT_TRUE(StartAtMenu(a, gameA.Dir()));
  ASSERT_TRUE(StartAtMenu(b, gameB.Dir()));
  ASSERT_TRUE(Step(a, "o", kPlacesEnd));
  ASSERT_TRUE(Step(b, "o", kPlacesEnd));
  ASSERT_TRUE(Step(a, "d", "(or close the window) to come back here."));
  ASSERT_TRUE(Step(b, "d", "(or close the window) to come back here."));
  // Both DOSBox-X stand-ins are open at once before either ends.
  const std::vector<std::string> runs = WaitForFiles(prog.Path("dosbox"), "dosbox-run-", 2, 20000);
  ASSERT_EQ(runs.size(), 2u);
  ASSERT_TRUE(plat::RemoveFile(prog.Path("dosbox" + kSep + "dosbox-hold")));
  // The search for the screen title starts at the last notice, so the title drawn before D was
  // pressed does not count.
  const size_t markA = a.Output().rfind("(or close the window)");
  const size_t markB = b.Output().rfind("(or close the window)");
  ASSERT_TRUE(a.WaitFor("Other Places - DOS KELV IGMs", 20000, markA));
  ASSERT_TRUE(b.WaitFor("Other Places - DOS KELV IGMs", 20000, markB));
  // The records are final once both are back at their screens.
  std::vector<std::string> markers;
  std::vector<std::string> confs;
  for (const std::string& run : runs) {
    const std::string record = prog.Read("dosbox" + kSep + run);
    SCOPED_TRACE(record);
    ASSERT_NE(record.find("SEES-END"), std::string::npos);
    // The "ARG 2 " line holds the configuration path; 6 is that prefix's length, and the path runs
    // to the end of the line.
    const size_t argAt = record.find("ARG 2 ");
    ASSERT_NE(argAt, std::string::npos);
    confs.push_back(record.substr(argAt + 6, record.find('\n', argAt) - argAt - 6));
    // The record escapes backslashes, so this literal matches a CD into \KELV, made only when the
    // game is reached through a folder link.
    const bool linked = record.find("CD \\\\KELV") != std::string::npos;
    if (!kWindows) {
      EXPECT_TRUE(linked);
    }
    std::string mine;
    if (linked) {
      // What C:\KELV shows at the start and at the end: one game, the same.
      const size_t sees = record.find("\nSEES ") + 6;
      const std::string start = record.substr(sees, record.find('\n', sees) - sees);
      const size_t end = record.find("SEES-END ") + 9;
      EXPECT_EQ(record.substr(end, record.find('\n', end) - end), start)
          << "the other run's link removal changed what this one sees";
      const bool seesA = start.find("marker-A.txt") != std::string::npos;
      const bool seesB = start.find("marker-B.txt") != std::string::npos;
      // Each run must see one game's marker, not both and not neither.
      EXPECT_NE(seesA, seesB) << start;
      mine = seesA ? "marker-A.txt" : "marker-B.txt";
    } else {
      // Without a junction drive C: is the game folder itself.
      const bool isA = record.find(StandInEscaped(gameA.Dir().substr(0, gameA.Dir().size() - 1))) !=
                       std::string::npos;
      mine = isA ? "marker-A.txt" : "marker-B.txt";
    }
    markers.push_back(mine);
  }
  // Sorted, so the order in which runs were listed does not matter: each game is seen by exactly
  // one run.
  std::sort(markers.begin(), markers.end());
  EXPECT_EQ(markers, (std::vector<std::string>{"marker-A.txt", "marker-B.txt"}));
  EXPECT_NE(confs[0], confs[1]) << "each run writes its own KELVCFG.CONF";
  // The folder holding each run's KELVCFG.CONF must be gone once the run ends.
  for (const std::string& conf : confs)
    EXPECT_FALSE(plat::DirExists(conf.substr(0, conf.find_last_of(kSep))))
        << "the run's work folder is removed afterwards";
  ASSERT_TRUE(Step(a, "q", kMainMenuEnd));
  ASSERT_TRUE(Step(b, "q", kMainMenuEnd));
  ASSERT_TRUE(QuitFromMenu(a));
  ASSERT_TRUE(QuitFromMenu(b));
}

}  // namespace
}  // namespace e2e
