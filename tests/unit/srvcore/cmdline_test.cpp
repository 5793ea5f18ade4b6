/*
 * Tests ParseCmdLine and UsageLines. ParseCmdLine turns an argument list into a TCmdLine with the
 * fields Usage, Action, Pause, ServerDir, Firewall, FirewallValue and Help. UsageLines gives the
 * help text. A table of argument lists shows several rules: options match in any case with '-' or
 * '/', a later action replaces an earlier one, and -d makes its folder absolute and normalised
 * with a closing separator. Any unknown, bare or malformed argument sets Usage. Separate tests
 * cover -firewall, which lower-cases its value and ends parsing, the accepted spellings of help,
 * and the fixed lines and width of the usage text.
 */
#include "server/srvcore/cmdline.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/service.h"

namespace {

// The separator as a one-character string, so that expected paths can be built with +.
const std::string kSep(1, plat::kPathSep);

// Relative -d values resolve against this folder: "rel" + S + "dir" is expected back as Cwd() + S
// + "rel" + S + "dir" + S.
std::string Cwd() { return std::filesystem::current_path().string(); }

// One table row: the arguments, the expected Usage flag, then the Action, Pause and ServerDir that
// are compared only when Usage is expected false.
struct TCase {
  std::vector<std::string> args;
  bool usage;
  std::string action;
  bool pause;
  std::string dir;
};

TEST(CmdLine, OptionsTable) {
  // Absolute values are built on the current folder so that they are
  // absolute on every system; on POSIX they begin with '/', which must not
  // be taken for an option's slash.
  const std::string R = Cwd();
  const std::string S = kSep;
  // Rows include "a/../b/./c", which collapses to "b/c" with "." and ".." resolved. They also
  // include "-d" with no folder after it, a word without a dash, a doubled dash and an empty
  // argument, each of which sets Usage.
  const std::vector<TCase> cases = {
      {{}, false, "", false, ""},
      {{"/INSTALL"}, false, "-install", false, ""},
      {{"-Uninstall"}, false, "-uninstall", false, ""},
      {{"-stop", "-start"}, false, "-start", false, ""},
      {{"-service", "-pause", "-readme"}, false, "-readme", true, ""},
      {{"/PAUSE"}, false, "", true, ""},
      {{"-d", R + S + "srv"}, false, "", false, R + S + "srv" + S},
      {{"-d", R + S + "srv" + S}, false, "", false, R + S + "srv" + S},
      {{"/D", R + S + "Srv" + S + "KELV"}, false, "", false, R + S + "Srv" + S + "KELV" + S},
      {{"-d", R + S + "a" + S + ".." + S + "b" + S + "." + S + "c"},
       false,
       "",
       false,
       R + S + "b" + S + "c" + S},
      {{"-d", "rel" + S + "dir"}, false, "", false, R + S + "rel" + S + "dir" + S},
      {{"-d", R + S + "a", "-stop", "-D", R + S + "b"}, false, "-stop", false, R + S + "b" + S},
      {{"-d"}, true, "", false, ""},
      {{"-start", "-d"}, true, "-start", false, ""},
      {{"-x"}, true, "", false, ""},
      {{"stop"}, true, "", false, ""},
      {{"-stop", "--stop"}, true, "-stop", false, ""},
      {{""}, true, "", false, ""},
  };
  for (const TCase& c : cases) {
    std::string shown;
    // Each argument is shown in brackets, so the empty-argument row prints as "[]" and stays
    // distinct from the row with no arguments, which prints nothing.
    for (const std::string& a : c.args) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    TCmdLine cmd = ParseCmdLine(c.args);
    EXPECT_EQ(cmd.Usage, c.usage);
    // Once Usage is set, the other fields are not compared. The "-start" listed for the "-start
    // -d" row is therefore never checked.
    if (c.usage) continue;
    EXPECT_EQ(cmd.Action, c.action);
    EXPECT_EQ(cmd.Pause, c.pause);
    EXPECT_EQ(cmd.ServerDir, c.dir);
    // No row passes -firewall, so Firewall stays false throughout.
    EXPECT_FALSE(cmd.Firewall);
  }
}

TEST(CmdLine, FirewallTakesLowerCasedValueAndStopsParsing) {
  // "-bogus" and "-d" come after the firewall value, yet Usage stays false: parsing ends once the
  // value is taken, and "ADD" comes back as "add".
  TCmdLine cmd = ParseCmdLine({"-stop", "/FIREWALL", "ADD", "-bogus", "-d"});
  EXPECT_FALSE(cmd.Usage);
  EXPECT_TRUE(cmd.Firewall);
  EXPECT_EQ(cmd.FirewallValue, "add");

  cmd = ParseCmdLine({"-firewall", "Remove"});
  EXPECT_TRUE(cmd.Firewall);
  EXPECT_EQ(cmd.FirewallValue, "remove");

  // -firewall with nothing after it is a usage error.
  EXPECT_TRUE(ParseCmdLine({"-firewall"}).Usage);
  // Arguments before it are still checked.
  cmd = ParseCmdLine({"-bogus", "-firewall", "add"});
  // "-bogus" is seen before -firewall, so Usage is set and Firewall is never reached.
  EXPECT_TRUE(cmd.Usage);
  EXPECT_FALSE(cmd.Firewall);
}

TEST(CmdLine, UsageText) {
  std::vector<std::string> lines = UsageLines();
  // Lines are checked by index, so inserting or reordering usage lines changes which text
  // lines[4], [8] and [9] must hold.
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(lines[0], "KELV Server 1.4.2");
  EXPECT_EQ(lines[1],
            "usage: kelvsrv [-d server directory] [-install | -uninstall | -start | -stop]");
  // "Windows service" on Windows; the kind of service this system has elsewhere.
  EXPECT_EQ(lines[4], std::string("  -install    install the ") + plat::kServiceWords.Kind +
                          " \"KELV Server\" and start it");
  EXPECT_EQ(lines[8], "  -pause      wait for Enter before closing (for Start menu shortcuts)");
  EXPECT_EQ(lines[9], "  -check      read kelvsrv.ini, print every warning; exit 1 when there is one");
  // -check is an action like the others, and a following -d does not displace it.
  EXPECT_EQ(ParseCmdLine({"-check", "-d", "x"}).Action, "-check");
  // Every option a sysop may type is described (-service is the service
  // manager's own), and every line fits an 80-column terminal.
  std::string all;
  for (const std::string& line : lines) {
    // 79 rather than 80 keeps the last column of an 80-column terminal free.
    EXPECT_LE(line.size(), 79u) << line;
    all += line + "\n";
  }
  // Each option is looked for with its leading indent and a following word or blank, so it must
  // appear as a described entry and not only inside another line.
  for (const char* option : {"  -readme ", "  -firewall add | remove", "  -d folder ", "  -help "})
    EXPECT_NE(all.find(option), std::string::npos) << option;
  EXPECT_EQ(all.find("-service"), std::string::npos);
}

TEST(CmdLine, HelpIsAskedForInAnyForm) {
  for (const char* arg : {"-help", "--help", "-h", "-?", "/?", "/HELP"}) {
    SCOPED_TRACE(arg);
    // A following "-stop" is not taken as the action once help is asked for, and no spelling of
    // help sets Usage.
    TCmdLine cmd = ParseCmdLine({arg, "-stop"});
    EXPECT_TRUE(cmd.Help);
    EXPECT_FALSE(cmd.Usage);
    EXPECT_EQ(cmd.Action, "");
  }
  // Help is matched as a whole word: "-helpme" is unknown and sets Usage instead.
  EXPECT_FALSE(ParseCmdLine({"-helpme"}).Help);
  EXPECT_TRUE(ParseCmdLine({"-helpme"}).Usage);
}

}  // namespace
