// kelvcfg's LADY events screen over pipes: an event installed from a script
// outside the game folder, switched off and uninstalled, with the game's
// generated scripts checked after each step.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/cfgrun.h"
#include "e2e/kelvcfg_bytes.h"
#include "e2e/kelvcfg_drive.h"
#include "platform/fs.h"

namespace e2e {
namespace {

// The text each step waits for once the events screen is drawn in full: its last menu entry and
// the choice prompt, so a step does not pass on half a redraw.
constexpr const char* kEventsEnd = "Back\r\n  Choice: ";

// Joins the lines, each ended by CR LF as the scripts and generated files here are; an empty
// vector gives an empty string.
std::string Crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// Its uninstall part mixes deletes inside the event's folder with `*.*`, a path that climbs out of
// the game folder (`..\outside.txt`) and `&filename`, so the test can see which of them the
// confirmation lists and which files survive.
const std::string kFountain = Crlf({
    "@#INSTALL", "@eventname Fountain", "@author J. Smith", "@authid SMITH-FOUNTAIN",
    "@makedir fountain\\saves", "@codebegin",
    "@runsub FOUNTAIN &filename", "@codeend", "@#UNINSTALL", "@del fountain\\*.dat",
    "@del *.*", "@del ..\\outside.txt", "@del &filename", "@rmdir fountain\\saves",
    "@rmdir fountain", "@#FOUNTAIN", "@show", "`2A fountain."});

// The script sits in a folder beside the game folder, so installing it also copies it into the
// game folder.
TEST(KelvcfgEvents, InstallFromOutsideSwitchOffAndUninstall) {
  TTempFolder root;
  const std::string sep(1, plat::kPathSep);
  // The event's folder exists before the install and holds `a.dat` and `notes.txt`, so `@del
  // fountain\*.dat` has one match and one file it must leave alone.
  ASSERT_TRUE(plat::CreateDirs(root.Path("game") + sep + "fountain"));
  ASSERT_TRUE(plat::CreateDirs(root.Path("pkg")));
  const std::string game = root.Path("game") + sep;
  const std::string script = root.Path("pkg") + sep + "FOUNTAIN.LDY";
  ASSERT_TRUE(plat::WriteWholeFile(script, kFountain));
  ASSERT_TRUE(root.Write("outside.txt", "keep"));
  ASSERT_TRUE(plat::WriteWholeFile(game + "fountain" + sep + "a.dat", "1"));
  ASSERT_TRUE(plat::WriteWholeFile(game + "fountain" + sep + "notes.txt", "2"));
  // A hand-written forest script with one `@show` line; the events screen takes this over on its
  // first visit as event 1.
  ASSERT_TRUE(plat::WriteWholeFile(game + "kelv.ldy", "@#KELV\r\n1: @show\r\n"));

  TCfgProcess cfg;
  ASSERT_TRUE(StartAtMenu(cfg, game));
  // The first visit takes over the hand-written forest script.
  ASSERT_TRUE(Step(cfg, "e", kEventsEnd));
  std::vector<std::string> screen = LastScreen(cfg.Output());
  EXPECT_NE(LineStarting(screen, "   1  on   EVENT           FOREST      kelv.ldy       (from kelv.ldy)"),
            "");
  // The hand-written script is kept as `kelv.ORG` before kelvcfg writes its own `kelv.ldy`.
  EXPECT_TRUE(plat::FileExists(game + "kelv.ORG"));

  ASSERT_TRUE(Step(cfg, "i", "  File: "));
  // A path that does not exist gives a message and a key pause, then the list again.
  ASSERT_TRUE(Step(cfg, root.Path("pkg") + sep + "missing.ldy\r", "Press any key..."));
  EXPECT_NE(cfg.Output().find("  File not found: " + root.Path("pkg") + sep + "missing.ldy"),
            std::string::npos);
  ASSERT_TRUE(Step(cfg, " ", kEventsEnd));

  ASSERT_TRUE(Step(cfg, "i", "  File: "));
  // Marked before the path is sent, so `ShownText` looks only at this install's preview.
  size_t mark = cfg.Mark();
  ASSERT_TRUE(Step(cfg, script + "\r", "Install this event? (y/N) "));
  std::string shown = ShownText(cfg.Output().substr(mark));
  // `&filename` in the code line shows as `FOUNTAIN.LDY`, and with no `@target` the event goes to
  // FOREST.
  EXPECT_NE(shown.find("  Event   : Fountain\r\n  Author  : J. Smith   (id SMITH-FOUNTAIN)\r\n"
                       "  Where   : FOREST\r\n  Code    :\r\n    @runsub FOUNTAIN FOUNTAIN.LDY\r\n"),
            std::string::npos)
      << shown;
  ASSERT_TRUE(Step(cfg, "y", "  Installed."));
  ASSERT_TRUE(Step(cfg, " ", kEventsEnd));
  // The copy in the game folder matches the script byte for byte.
  EXPECT_EQ(root.Read("game" + sep + "FOUNTAIN.LDY"), kFountain) << "copied in";
  // `@makedir fountain\saves` ran at install.
  EXPECT_TRUE(plat::DirExists(game + "fountain" + sep + "saves"));
  std::string kelv;
  ASSERT_TRUE(plat::ReadWholeFile(game + "kelv.ldy", &kelv));
  // With two forest events on, the generated script draws `&rnd2` and picks by `@case`: 1 runs the
  // taken-over `@show`, 2 the new event's code.
  EXPECT_NE(kelv.find("@set &N1 to &rnd2\r\n@case &N1 1\r\n1: @show \r\n"
                      "2: @runsub FOUNTAIN FOUNTAIN.LDY \r\n@endcase 1\r\n@endquest\r\n"),
            std::string::npos)
      << kelv;
  // On a case-sensitive file system a second file named `KELV.LDY` would show up here.
  const std::vector<std::string> names = plat::ListFiles(game);
  EXPECT_EQ(std::count(names.begin(), names.end(), "KELV.LDY"), 0)
      << "the existing kelv.ldy is rewritten under its own name";

  // Installing the same id again is refused.
  ASSERT_TRUE(Step(cfg, "i", "  File: "));
  // A bare name is looked for in the game folder, where the copy now is; the refusal comes from
  // the `@authid` already in the list.
  ASSERT_TRUE(Step(cfg, "FOUNTAIN.LDY\r", "Press any key..."));
  EXPECT_NE(cfg.Output().find("  SMITH-FOUNTAIN is already installed (uninstall it first to "
                              "reinstall)."),
            std::string::npos);
  ASSERT_TRUE(Step(cfg, " ", kEventsEnd));

  // Both forest events off: the generated script goes.
  ASSERT_TRUE(Step(cfg, "e", "  Event number (1..2): "));
  ASSERT_TRUE(Step(cfg, "1\r", kEventsEnd));
  ASSERT_TRUE(Step(cfg, "e", "  Event number (1..2): "));
  ASSERT_TRUE(Step(cfg, "2\r", kEventsEnd));
  EXPECT_NE(LineStarting(LastScreen(cfg.Output()), "   2  off  Fountain        FOREST"), "");
  // With both forest events off there is nothing to draw from.
  EXPECT_FALSE(plat::FileExists(game + "kelv.ldy"));
  // `ladyevnt.dat` keeps the switched-off event as a section named by its author id, with
  // `enabled=0` and its code line already expanded.
  std::string list = root.Read("game" + sep + "ladyevnt.dat");
  EXPECT_NE(list.find("[SMITH-FOUNTAIN]\r\nname=Fountain\r\nfile=FOUNTAIN.LDY\r\n"
                      "author=J. Smith\r\ntarget=FOREST\r\nenabled=0\r\n"
                      "code=@runsub FOUNTAIN FOUNTAIN.LDY\r\n"),
            std::string::npos)
      << list;

  ASSERT_TRUE(Step(cfg, "u", "  Event number (1..2): "));
  ASSERT_TRUE(Step(cfg, "2\r", "  Uninstall Fountain? (y/N) "));
  // Marked after the first yes, so `shown` holds only the list of files to delete.
  mark = cfg.Mark();
  ASSERT_TRUE(Step(cfg, "y", "  Delete these? (y/N) "));
  shown = ShownText(cfg.Output().substr(mark));
  // Only `a.dat` matches `fountain\*.dat`; `notes.txt` and the file outside the game folder are
  // not listed.
  EXPECT_NE(shown.find("    " + game + "fountain" + sep + "a.dat\r\n"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("notes.txt"), std::string::npos);
  EXPECT_EQ(shown.find("outside.txt"), std::string::npos);
  EXPECT_NE(shown.find("    " + game + "fountain  (directory, if empty)"), std::string::npos);
  ASSERT_TRUE(Step(cfg, "y", kEventsEnd));
  // `notes.txt` keeps the folder from being removed, but `fountain\saves` was empty and goes.
  EXPECT_NE(cfg.Output().find(game + "fountain is not empty - left in place"), std::string::npos);
  EXPECT_FALSE(plat::FileExists(game + "fountain" + sep + "a.dat"));
  EXPECT_TRUE(plat::FileExists(game + "fountain" + sep + "notes.txt"));
  EXPECT_FALSE(plat::DirExists(game + "fountain" + sep + "saves"));
  // `@del &filename` took the copied script out of the game folder.
  EXPECT_FALSE(plat::FileExists(game + "FOUNTAIN.LDY"));
  EXPECT_EQ(root.Read("outside.txt"), "keep");
  // The event's section is gone from the list file.
  EXPECT_EQ(root.Read("game" + sep + "ladyevnt.dat").find("FOUNTAIN"), std::string::npos);
  ASSERT_TRUE(Step(cfg, "q", kMainMenuEnd));
  ASSERT_TRUE(QuitFromMenu(cfg));
}

// Scripts that cannot be installed leave `ladyevnt.dat` and the forest script as they were.
TEST(KelvcfgEvents, BadScriptsChangeNothing) {
  TTempFolder game;
  // It has an `@#INSTALL` quest but no `@authid`.
  ASSERT_TRUE(game.Write("NOID.LDY", Crlf({"@#INSTALL", "@author A", "@codebegin", "@x",
                                           "@codeend"})));
  // Only a `@#KELV` quest, with no `@#INSTALL`.
  ASSERT_TRUE(game.Write("OLD.LDY", Crlf({"@#KELV", "1: @show"})));
  TCfgProcess cfg;
  ASSERT_TRUE(StartAtMenu(cfg, game.Dir()));
  ASSERT_TRUE(Step(cfg, "e", kEventsEnd));
  EXPECT_NE(LineStarting(LastScreen(cfg.Output()), "  (none - the game's built-in events run)"),
            "");
  // Taken after the screen's first visit, so later reads compare against what that visit left.
  const std::string before = game.Read("ladyevnt.dat");
  ASSERT_TRUE(Step(cfg, "i", "  File: "));
  // Typed in lower case; the message names the file in upper case.
  ASSERT_TRUE(Step(cfg, "noid.ldy\r", "Press any key..."));
  EXPECT_NE(cfg.Output().find("  Can't install NOID.LDY: no @authid."), std::string::npos);
  ASSERT_TRUE(Step(cfg, " ", kEventsEnd));
  ASSERT_TRUE(Step(cfg, "i", "  File: "));
  ASSERT_TRUE(Step(cfg, "OLD.LDY\r", "Press any key..."));
  EXPECT_NE(cfg.Output().find("  Can't install OLD.LDY: it has no @#INSTALL quest (KELV "
                              "4.06-style scripts are added to KELV.LDY by hand)."),
            std::string::npos);
  ASSERT_TRUE(Step(cfg, " ", kEventsEnd));
  EXPECT_EQ(game.Read("ladyevnt.dat"), before);
  EXPECT_FALSE(game.Exists("KELV.LDY"));

  // A folder outside the game folder is never made.
  ASSERT_TRUE(game.Write("ESC.LDY", Crlf({"@#INSTALL", "@authid ESC", "@author A", "@target leaveinn",
                                          "@makedir ..\\escaped", "@codebegin", "@x", "@codeend"})));
  ASSERT_TRUE(Step(cfg, "i", "  File: "));
  // The `@makedir` that leaves the game folder does not stop the install.
  ASSERT_TRUE(Step(cfg, "ESC.LDY\r", "Install this event? (y/N) "));
  ASSERT_TRUE(Step(cfg, "y", "  Installed."));
  ASSERT_TRUE(Step(cfg, " ", kEventsEnd));
  // Neither outside the game folder nor inside it under the same name.
  EXPECT_FALSE(plat::DirExists(game.Dir() + ".." + plat::kPathSep + "escaped"));
  EXPECT_FALSE(plat::DirExists(game.Dir() + "escaped"));
  // `@target leaveinn` puts the code in `INN.LDY`; with a single event the draw is `&rnd1`.
  EXPECT_NE(game.Read("INN.LDY").find("@set &N1 to &rnd1\r\n@case &N1 1\r\n1: @x \r\n"),
            std::string::npos);
  ASSERT_TRUE(Step(cfg, "q", kMainMenuEnd));
  ASSERT_TRUE(QuitFromMenu(cfg));
}

}  // namespace
}  // namespace e2e
