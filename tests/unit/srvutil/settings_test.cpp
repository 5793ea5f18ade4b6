/*
 * Tests for loading, checking, editing and listing the server's settings file in a scratch server
 * folder set up by the TServerDirTest fixture. Most tests write kelvsrv.ini with WriteFile, call
 * LoadSettings, then read the published record through CurrentCfg. CheckSettings returns the same
 * warnings the load logs, and SetServerSetting and AddGame edit the file in place. The expected
 * default file is spelt out by hand and adjusted for platforms without a program suffix, so the
 * generated text is compared against an independent copy.
 */
#include "server/srvutil/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fixture.h"
#include "platform/findprog.h"
#include "platform/process.h"
#include "text_variants.h"

namespace {

using TSettingsTest = TServerDirTest;

// The platform separator as a one-character string, for building expected paths by concatenation.
std::string Sep() { return std::string(1, plat::kPathSep); }

// The default file as the operator must find it, written out here on its own
// (not taken from the code) so that any drift in a byte shows.
const char kDefaultFile[] =
    "; KELV Server settings.  Restart kelvsrv after changing this file.\r\n"
    "\r\n"
    "[Server]\r\n"
    "Name=KELV Server\r\n"
    "; listen on these ports (0 or Enabled=0 turns one off)\r\n"
    "TelnetPort=23\r\n"
    "TelnetEnabled=1\r\n"
    "RLoginPort=513\r\n"
    "RLoginEnabled=1\r\n"
    "; address to listen on (blank = all)\r\n"
    "Bind=\r\n"
    "MaxConnections=32\r\n"
    "; disconnect callers idle this many minutes (0 = never)\r\n"
    "IdleMinutes=10\r\n"
    "; telnet callers may make their own accounts\r\n"
    "AllowNewUsers=1\r\n"
    "; rlogin trusts the user name the caller sends, so only let your BBS's address\r\n"
    "; connect: a comma separated list of addresses or prefixes (10.0.0.46, 192.168.1.)\r\n"
    "; Blank lets anyone in by rlogin; none = only BBSes with a key (below).\r\n"
    "RLoginAllow=\r\n"
    "; other BBSes may sign up for a key by rlogin with the server user name\r\n"
    "; \"register\"; their door then sends the key as the server user name\r\n"
    "BBSSignup=1\r\n"
    "; the address and rlogin port BBSes use to reach this server, for the\r\n"
    "; sign-up screen (bbs.example.com:513)\r\n"
    "PublicAddress=\r\n"
    "; addresses or prefixes refused on both ports\r\n"
    "Deny=\r\n"
    "; account names (comma separated) that are sysops: they get the [!] menu option\r\n"
    "; that runs kelvcfg.  The console's sysop command does the same.\r\n"
    "Sysops=\r\n"
    "GameExe=kelv.exe\r\n"
    "ConfigExe=kelvcfg.exe\r\n"
    "; DOSBox-X, for the console's DOS prompt (dos <game>); kelv.exe runs IGMs with\r\n"
    "; the copy in the dosbox folder beside it\r\n"
    "DOSBox=dosbox\\dosbox-x.exe\r\n"
    "; new game directories are filled from here\r\n"
    "Template=template\r\n"
    "; the console connects to a running server (a Windows service) on this port,\r\n"
    "; on this computer only (0 = off)\r\n"
    "AdminPort=2399\r\n"
    "; welcome.ans / welcome.asc, goodbye.ans / goodbye.asc\r\n"
    "TextDir=text\r\n"
    "LogFile=kelvsrv.log\r\n"
    "\r\n"
    "; One section per game, [Game A] to [Game Z].  Dir is the game directory\r\n"
    "; (kelv.ini, the player file and the text files).\r\n"
    "[Game A]\r\n"
    "Name=Kelvmoor\r\n"
    "Dir=games\\A\r\n"
    "MaxNodes=20\r\n"
    "; minutes per visit\r\n"
    "TimeLimit=60\r\n"
    "Enabled=1\r\n";

// Elsewhere than on Windows a new server names installed programs and a
// folder with this system's separator.
std::string ExpectedDefaultFile() {
  std::string text = kDefaultFile;
  // With a program suffix the literal is used as written; without one, four lines are swapped for
  // their suffix-free and '/' forms.
  if (plat::kProgramSuffix[0] != '\0') return text;
  const std::pair<const char*, const char*> lines[] = {
      {"GameExe=kelv.exe\r\n", "GameExe=kelv\r\n"},
      {"ConfigExe=kelvcfg.exe\r\n", "ConfigExe=kelvcfg\r\n"},
      {"DOSBox=dosbox\\dosbox-x.exe\r\n", "DOSBox=dosbox-x\r\n"},
      {"Dir=games\\A\r\n", "Dir=games/A\r\n"},
  };
  for (const auto& l : lines) {
    // Only the first occurrence of each line is replaced; a line that is not found is left alone,
    // so the later comparison is what shows the mismatch.
    size_t at = text.find(l.first);
    if (at != std::string::npos) text.replace(at, std::string(l.first).size(), l.second);
  }
  return text;
}

// Where a program named without a folder is taken from when the server
// folder has none: beside the running program (here the test program).
std::string ProgramFor(const std::string& name) {
  const std::string exe = plat::ExecutablePath();
  // The folder part is cut just after the last '/' or '\\'; with no separator, npos + 1 wraps to 0
  // and beside is just the name.
  const std::string beside = exe.substr(0, exe.find_last_of("/\\") + 1) + name;
  // Falls back to the server folder when no copy sits beside the test program.
  return plat::FileExists(beside) ? beside : ServerDir + name;
}

TEST_F(TSettingsTest, FreshFolderGetsTheDefaultFileAndOneGame) {
  const TResult loaded = LoadSettings();
  ASSERT_TRUE(loaded.ok()) << loaded.message;
  // With no file present, the load writes the default text and then reads it back.
  EXPECT_EQ(ReadFile("kelvsrv.ini"), DefaultSettingsText());
  // The first edition's lines come first, unchanged (on Windows byte for
  // byte), and the newer settings follow in a [Server] section of their own.
  const std::string first = ExpectedDefaultFile();
  EXPECT_EQ(DefaultSettingsText().substr(0, first.size()), first);
  if (plat::kProgramSuffix[0] != '\0') {
    // With a suffix the adjusted copy equals the literal, so this compares against the untouched
    // literal; sizeof minus 1 drops its terminating NUL.
    EXPECT_EQ(DefaultSettingsText().substr(0, sizeof kDefaultFile - 1), kDefaultFile);
  }
  const std::string more =
      "\r\n; More server settings (the [Server] section goes on here).\r\n[Server]\r\n";
  // The newer settings start right after the first edition's text, with a blank line, a comment
  // and a second [Server] header.
  EXPECT_EQ(DefaultSettingsText().substr(first.size(), more.size()), more);
  // The write leaves no ".tmp" file behind beside the settings file.
  EXPECT_FALSE(plat::FileExists(SettingsPath() + ".tmp"));

  EXPECT_EQ(CurrentCfg()->Name, "KELV Server");
  EXPECT_EQ(CurrentCfg()->TelnetPort, 23);
  EXPECT_TRUE(CurrentCfg()->TelnetEnabled);
  EXPECT_EQ(CurrentCfg()->RLoginPort, 513);
  EXPECT_EQ(CurrentCfg()->MaxConnections, 32);
  EXPECT_EQ(CurrentCfg()->IdleMinutes, 10);
  EXPECT_EQ(CurrentCfg()->AdminPort, 2399);
  EXPECT_TRUE(CurrentCfg()->RLoginAllow.empty());
  // GameExe names no folder, so it resolves beside the test program when a copy is there, else
  // into ServerDir.
  EXPECT_EQ(CurrentCfg()->GameExe, ProgramFor(std::string("kelv") + plat::kProgramSuffix));
  if (plat::kProgramSuffix[0] != '\0') {
    // Checked only with a suffix; without one, the default value has no folder and is looked up
    // like the other programs.
    EXPECT_EQ(CurrentCfg()->DOSBox, ServerDir + "dosbox" + Sep() + "dosbox-x.exe");
  }
  // Folder settings end in a separator; file settings such as LogFile do not.
  EXPECT_EQ(CurrentCfg()->Template, ServerDir + "template" + Sep());
  EXPECT_EQ(CurrentCfg()->TextDir, ServerDir + "text" + Sep());
  EXPECT_EQ(CurrentCfg()->LogFile, ServerDir + "kelvsrv.log");
  ASSERT_EQ(CurrentCfg()->Games.size(), 1u);
  EXPECT_EQ(CurrentCfg()->Games[0].Letter, 'A');
  EXPECT_EQ(CurrentCfg()->Games[0].Name, "Kelvmoor");
  EXPECT_EQ(CurrentCfg()->Games[0].Dir, ServerDir + "games" + Sep() + "A" + Sep());
  EXPECT_EQ(CurrentCfg()->Games[0].MaxNodes, 20);
  EXPECT_EQ(CurrentCfg()->Games[0].TimeLimit, 60);
  EXPECT_TRUE(CurrentCfg()->Games[0].Enabled);
  // FindGame matches the letter without regard to case and returns null for a game that is not
  // configured.
  EXPECT_EQ(FindGame(*CurrentCfg(), 'a'), &CurrentCfg()->Games[0]);
  EXPECT_EQ(FindGame(*CurrentCfg(), 'B'), nullptr);

  // A second load reads the file it wrote and does not rewrite it.
  ASSERT_TRUE(plat::WriteWholeFile(SettingsPath(), "[Server]\r\nName=Mine\r\n"));
  ASSERT_TRUE(LoadSettings().ok());
  EXPECT_EQ(CurrentCfg()->Name, "Mine");
  EXPECT_TRUE(CurrentCfg()->Games.empty());
}

TEST_F(TSettingsTest, ProgramsWithoutAFolderAreLookedForInTheServerFolderThenOnThePath) {
  const std::string name = std::string("kelvtest-door") + plat::kProgramSuffix;
  const std::string bin = dir_ + Sep() + "bin";
  ASSERT_TRUE(plat::CreateDirs(bin));
  ASSERT_TRUE(plat::WriteWholeFile(bin + Sep() + name, "#!/bin/sh\n"));
  // On '/' systems the script must be executable to count as found on the PATH, so chmod runs as a
  // child process and the test waits for it.
  if (plat::kPathSep == '/') {
    plat::TChildProcess chmod;
    std::string error;
    ASSERT_TRUE(chmod.Start("chmod", {"755", bin + Sep() + name}, "", &error)) << error;
    int code = -1;
    ASSERT_TRUE(chmod.Wait(10000, &code));
  }
  // PATH is saved (empty if unset) and narrowed to the bin folder, so the lookup has exactly one
  // place to find the program.
  const char* oldPath = std::getenv("PATH");
  const std::string savedPath = oldPath ? oldPath : "";
  ASSERT_TRUE(plat::SetEnvVar("PATH", bin));
  // Three cases in one file: a bare name that is on the PATH, a name with a folder, and a bare
  // name found nowhere.
  WriteFile("kelvsrv.ini", "[Server]\r\nGameExe=" + name + "\r\nConfigExe=sub/" + name +
                               "\r\nDOSBox=nowhere-" + name + "\r\n");
  ASSERT_TRUE(LoadSettings().ok());
  EXPECT_EQ(CurrentCfg()->GameExe, plat::FullPath(bin + Sep() + name));  // found on the PATH
  EXPECT_EQ(CurrentCfg()->ConfigExe, ServerDir + "sub" + Sep() + name);   // a folder: the server's
  EXPECT_EQ(CurrentCfg()->DOSBox, ServerDir + "nowhere-" + name);         // found nowhere

  WriteFile(name, "");  // the server folder's own copy comes first
  ASSERT_TRUE(LoadSettings().ok());
  EXPECT_EQ(CurrentCfg()->GameExe, ServerDir + name);
  plat::SetEnvVar("PATH", savedPath);
}

TEST_F(TSettingsTest, LoadReadsValuesClampsAndDefaults) {
  // Lower-case section and key names, '\n' line ends, blanks around values, out-of-range and
  // non-numeric values, and games out of letter order; each check below shows how one of these is
  // read.
  WriteFile("kelvsrv.ini",
            "[server]\n"
            "name=\n"
            "TelnetPort=0\n"
            "TelnetEnabled=1\n"
            "RLoginPort=abc\n"
            "RLoginEnabled=yes\n"
            "Bind=  127.0.0.1  \n"
            "MaxConnections=5000\n"
            "IdleMinutes= 0 \n"
            "AllowNewUsers=\n"
            "RLoginAllow= 10.0.0.46 , ,192.168.1. \n"
            "BBSSignup=0\n"
            "PublicAddress=  bbs.example.org:513 \n"
            "Deny=1.2.3.4\n"
            "Sysops=Alice, Bob Smith\n"
            "GameExe=/opt/kelv/kelv\n"
            "Template=tmpl/\n"
            "TextDir=C:\\text\n"
            "AdminPort=0\n"
            "LogFile=  \n"
            "[Game C]\n"
            "MaxNodes=999\n"
            "TimeLimit=0\n"
            "Enabled=yes\n"
            "[Game B]\n"
            "Name=Second\n"
            "Dir=games/B\n"
            "MaxNodes=0\n"
            "TimeLimit=5000\n"
            "[Game Z]\n"
            "Dir=\n"
            "[Game 7]\n"
            "Name=not a game\n");
  ASSERT_TRUE(LoadSettings().ok());
  // An empty Name stays empty, whereas an empty AllowNewUsers falls back to its default.
  EXPECT_EQ(CurrentCfg()->Name, "");
  EXPECT_EQ(CurrentCfg()->TelnetPort, 0);
  EXPECT_FALSE(CurrentCfg()->TelnetEnabled);  // port below 1 turns it off
  EXPECT_EQ(CurrentCfg()->RLoginPort, 513);   // not a number: the default
  EXPECT_FALSE(CurrentCfg()->RLoginEnabled);  // "yes" does not begin with 1
  EXPECT_EQ(CurrentCfg()->Bind, "127.0.0.1");
  EXPECT_EQ(CurrentCfg()->MaxConnections, 1000);  // clamped to what the server serves
  EXPECT_EQ(CurrentCfg()->IdleMinutes, 0);
  EXPECT_TRUE(CurrentCfg()->AllowNewUsers);  // empty: the default
  // Each entry is trimmed and empty entries are dropped.
  EXPECT_EQ(CurrentCfg()->RLoginAllow, (std::vector<std::string>{"10.0.0.46", "192.168.1."}));
  EXPECT_FALSE(CurrentCfg()->BBSSignup);
  EXPECT_EQ(CurrentCfg()->PublicAddress, "bbs.example.org:513");
  EXPECT_EQ(CurrentCfg()->Deny, std::vector<std::string>{"1.2.3.4"});
  EXPECT_EQ(CurrentCfg()->Sysops, (std::vector<std::string>{"Alice", "Bob Smith"}));
  // An absolute path is kept as given, with each '/' turned into the platform separator; TextDir
  // counts as absolute by its drive letter.
  EXPECT_EQ(CurrentCfg()->GameExe, Sep() + "opt" + Sep() + "kelv" + Sep() + "kelv");
  // ConfigExe is absent, so its default is resolved the same way GameExe's is.
  EXPECT_EQ(CurrentCfg()->ConfigExe, ProgramFor(std::string("kelvcfg") + plat::kProgramSuffix));
  EXPECT_EQ(CurrentCfg()->Template, ServerDir + "tmpl" + Sep());
  EXPECT_EQ(CurrentCfg()->TextDir, "C:" + Sep() + "text" + Sep());
  EXPECT_EQ(CurrentCfg()->AdminPort, 0);
  EXPECT_EQ(CurrentCfg()->LogFile, "");  // blank: no log file

  ASSERT_EQ(CurrentCfg()->Games.size(), 3u);  // letter order, [Game 7] is no game
  const TGameCfg& b = CurrentCfg()->Games[0];
  EXPECT_EQ(b.Letter, 'B');
  EXPECT_EQ(b.Name, "Second");
  EXPECT_EQ(b.Dir, ServerDir + "games" + Sep() + "B" + Sep());
  // MaxNodes is clamped: 0 becomes 1 here and 999 becomes 250 in game C; TimeLimit 0 becomes 1 and
  // 5000 becomes 1440.
  EXPECT_EQ(b.MaxNodes, 1);
  EXPECT_EQ(b.TimeLimit, 1440);  // a day at most
  const TGameCfg& c = CurrentCfg()->Games[1];
  EXPECT_EQ(c.Letter, 'C');
  // Game C has no Name or Dir, so it takes the default name and games plus its own letter.
  EXPECT_EQ(c.Name, "Kelvmoor");
  EXPECT_EQ(c.Dir, ServerDir + "games" + Sep() + "C" + Sep());
  EXPECT_EQ(c.MaxNodes, 250);
  EXPECT_EQ(c.TimeLimit, 1);
  // "yes" does not read as yes here either, as with RLoginEnabled.
  EXPECT_FALSE(c.Enabled);
  // A blank Dir would make the server folder the game folder: the default.
  EXPECT_EQ(CurrentCfg()->Games[2].Dir, ServerDir + "games" + Sep() + "Z" + Sep());
  EXPECT_EQ(FindGame(*CurrentCfg(), 'z'), &CurrentCfg()->Games[2]);
}

// Hand-edited files: each value that is not read as written, each key and
// section nothing reads gives one warning in the log and in -check, which
// fails; a clean file gives none.
TEST_F(TSettingsTest, WarningsForValuesNotReadAsWrittenAndUnknownKeys) {
  const struct {
    const char* body;     // lines after "[Server]\n"
    const char* warning;  // the one warning expected; empty: none
  } cases[] = {
      {"TelnetPort=2323\nIdleMinutes=5\n", ""},
      {"TelnetPort=25x5\n", "[Server] TelnetPort=25x5 is not a number: using 23"},
      {"IdleMinutes=\n", "[Server] IdleMinutes= is not a number: using 10"},
      {"AdminPort=99999999999\n", "[Server] AdminPort=99999999999 is not a number: using 2399"},
      {"RLoginPort=70000\n", "[Server] RLoginPort=70000 is not a port (0 to 65535): using 0 (off)"},
      {"MaxConnections=2000000000\n",
       "[Server] MaxConnections=2000000000 is out of range (1 to 1000): using 1000"},
      {"IdleMinuets=5\n", "[Server] IdleMinuets is not a known setting: ignored"},
      {"AllowNewUsers=yes\n", "[Server] AllowNewUsers=yes reads as no: write 1 for yes, 0 for no"},
      {"LogFile=x.log\nGameExe=kelv\nLogMaxKB=100\nLogKeep=3\n", ""},
      {"NodeMessagesInGames=1\n[Game A]\nRedrawKey=^L\n", ""},
      {"NodeMessagesInGames=on\n",
       "[Server] NodeMessagesInGames=on reads as no: write 1 for yes, 0 for no"},
      {"[Game A]\nMaxNodes=lots\n", "[Game A] MaxNodes=lots is not a number: using 20"},
      {"[Game A]\nColour=red\n", "[Game A] Colour is not a known setting: ignored"},
      {"[Game A]\nTimeLimit=0\n", "[Game A] TimeLimit=0 is out of range (1 to 1440): using 1"},
      {"Bind=127.0.0.1, ::1\nDeny=10.0.0.0/8, 2001:db8::/32, 10.0.0.\nIPv6PrefixLength=56\n", ""},
      {"Bind=127.0.0.l\n",
       "[Server] Bind=127.0.0.l: 127.0.0.l (not an IPv4 address) is not an IPv4 or IPv6 address: "
       "the caller ports will not open"},
      {"Bind=::1, fe80::1%eth0\n",
       "[Server] Bind=::1, fe80::1%eth0: fe80::1%eth0 (zone ids are not accepted) is not an IPv4 "
       "or IPv6 address: the caller ports will not open"},
      {"IPv6PrefixLength=32\n",
       "[Server] IPv6PrefixLength=32 is out of range (48 to 128): using 48"},
      {"Deny=10.0.0.0/33\n",
       "[Server] Deny: 10.0.0.0/33 is not an address or network (prefix length over 32): it "
       "matches nothing"},
      {"RLoginAllow=none, 2001:db8::/\n",
       "[Server] RLoginAllow: 2001:db8::/ is not an address or network (bad prefix length): it "
       "matches nothing"},
      {"[Game 1]\nName=x\n",
       "section [Game 1] is not known (only [Server] and [Game A] to [Game Z]): ignored"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // Each case starts from a fresh file and an empty log, so only its own warnings are counted.
    WriteFile("kelvsrv.ini", std::string("[Server]\n") + c.body);
    ResetLogForTests();
    ASSERT_TRUE(LoadSettings().ok());
    int64_t next = 0;
    std::vector<std::string> logged;
    // Warning lines are found by the "  warning: " marker, whose length is 11, so everything after
    // the marker is compared.
    for (const std::string& line : LogSince(0, &next)) {
      if (line.find("  warning: ") != std::string::npos)
        logged.push_back(line.substr(line.find("  warning: ") + 11));
    }
    std::vector<std::string> checked;
    const int rc = CheckSettings(checked);
    // A clean case must log nothing, return 0 and give no -check lines. Any other case must give
    // exactly one warning, identical in the log and in -check and prefixed with the file name, and
    // -check must return 1.
    if (std::string(c.warning).empty()) {
      EXPECT_TRUE(logged.empty()) << logged.front();
      EXPECT_EQ(rc, 0);
      EXPECT_TRUE(checked.empty());
    } else {
      const std::string want = std::string("kelvsrv.ini: ") + c.warning;
      EXPECT_EQ(logged, std::vector<std::string>{want});
      EXPECT_EQ(checked, std::vector<std::string>{want});
      EXPECT_EQ(rc, 1);
    }
  }
  // The sysop's keys of a caller's side: read as written.
  WriteFile("kelvsrv.ini", "[Server]\nNodeMessagesInGames=1\n[Game A]\nRedrawKey= ^L \n[Game B]\n");
  ASSERT_TRUE(LoadSettings().ok());
  EXPECT_TRUE(CurrentCfg()->NodeMessagesInGames);
  ASSERT_EQ(CurrentCfg()->Games.size(), 2u);
  EXPECT_EQ(CurrentCfg()->Games[0].RedrawKey, "^L");
  EXPECT_EQ(CurrentCfg()->Games[1].RedrawKey, "");
  // The value used is the one the warning names.
  WriteFile("kelvsrv.ini", "[Server]\nTelnetPort=25x5\nMaxConnections=2000000000\n");
  ASSERT_TRUE(LoadSettings().ok());
  EXPECT_EQ(CurrentCfg()->TelnetPort, 23);
  EXPECT_EQ(CurrentCfg()->MaxConnections, 1000);
  WriteFile("kelvsrv.ini", "[Server]\nIPv6PrefixLength=200\n");
  ASSERT_TRUE(LoadSettings().ok());
  // Above its range the value clamps to 128; a missing key gives 64, not the 48 that the low-range
  // warning uses.
  EXPECT_EQ(CurrentCfg()->IPv6PrefixLength, 128);
  WriteFile("kelvsrv.ini", "[Server]\n");
  ASSERT_TRUE(LoadSettings().ok());
  EXPECT_EQ(CurrentCfg()->IPv6PrefixLength, 64);
}

// A file the server cannot read as its settings stops the start (no open
// defaults: port 23 everywhere, rlogin for anyone) and is left as it was;
// one it can read in any encoding and line-end style gives what it says.
TEST_F(TSettingsTest, FileEncodingsAndLineEnds) {
  const std::vector<std::string> lines = {"[Server]", "TelnetPort=2323", "AllowNewUsers=0",
                                          "[Game B]", "Name=Bee"};
  struct TCase {
    std::string what;
    std::string bytes;
    bool starts;
    std::string error;  // part of the error text when it does not start
  };
  std::vector<TCase> cases;
  // TextVariants gives the same lines in each encoding and line-end style it covers; every one
  // must load.
  for (const TTextVariant& v : TextVariants(lines)) cases.push_back({v.what, v.bytes, true, ""});
  // A misspelt or missing [Server] section, UTF-16 without a byte-order mark, and non-text bytes
  // must all fail.
  cases.push_back({"no [Server]", "[Sever]\nTelnetPort=2323\n", false, "has no [Server] section"});
  cases.push_back({"empty", "", false, "has no [Server] section"});
  cases.push_back({"UTF-16 without a mark", Utf16(JoinLines(lines, "\r\n"), false, false), false,
                   "is not a text file"});
  // The length is passed explicitly because the literal holds NUL bytes, which would cut a C
  // string short.
  cases.push_back({"binary", std::string("\x7f" "ELF\0\0\x01[Server]\n", 14), false,
                   "is not a text file"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The record is reset before each case, so the later check that TelnetPort is still 23 shows
    // that a failed load published nothing.
    PublishCfg(TServerCfg());
    WriteFile("kelvsrv.ini", c.bytes);
    const TResult loaded = LoadSettings();
    const std::string& error = loaded.message;
    EXPECT_EQ(loaded.ok(), c.starts) << error;
    std::vector<std::string> checked;
    if (c.starts) {
      EXPECT_EQ(CurrentCfg()->TelnetPort, 2323);
      EXPECT_FALSE(CurrentCfg()->AllowNewUsers);
      ASSERT_EQ(CurrentCfg()->Games.size(), 1u);
      EXPECT_EQ(CurrentCfg()->Games[0].Name, "Bee");
      EXPECT_EQ(CheckSettings(checked), 0);
      // An edit keeps every line and reads back the same.
      EXPECT_TRUE(SetServerSetting("IdleMinutes", "7").ok());
      const TResult reloaded = LoadSettings();
      ASSERT_TRUE(reloaded.ok()) << reloaded.message;
      EXPECT_EQ(CurrentCfg()->IdleMinutes, 7);
      EXPECT_EQ(CurrentCfg()->TelnetPort, 2323);
      EXPECT_EQ(CurrentCfg()->Games.size(), 1u);
    } else {
      // A file that cannot be read is reported as kInvalid, distinct from the kWrite failure
      // tested next.
      EXPECT_EQ(loaded.code, EFailure::kInvalid);
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      EXPECT_NE(error.find("does not start"), std::string::npos) << error;
      EXPECT_EQ(CurrentCfg()->TelnetPort, 23);  // nothing published
      // Nor does an edit write over it.
      EXPECT_FALSE(SetServerSetting("IdleMinutes", "7").ok());
      EXPECT_FALSE(AddGame('C').ok());
      EXPECT_EQ(ReadFile("kelvsrv.ini"), c.bytes);  // nothing written over it
      EXPECT_EQ(CheckSettings(checked), 1);
      ASSERT_EQ(checked.size(), 1u);
      EXPECT_NE(checked[0].find(c.error), std::string::npos) << checked[0];
    }
  }
}

TEST_F(TSettingsTest, LoadFailsWhenTheDefaultFileCannotBeWritten) {
  std::string saved = ServerDir;
  // A ServerDir that does not exist makes writing the default file fail.
  ServerDir = ServerDir + "missing" + Sep();
  const TResult loaded = LoadSettings();
  EXPECT_EQ(loaded.code, EFailure::kWrite);
  // The file it could not make and the system's cause.
  const std::string named = "unable to write " + ServerDir + "kelvsrv.ini: ";
  // rfind at position 0 checks that the message starts with the named path; the next check
  // requires text after it, the system's cause.
  EXPECT_EQ(loaded.message.rfind(named, 0), 0u) << loaded.message;
  EXPECT_GT(loaded.message.size(), named.size()) << loaded.message;
  ServerDir = saved;
}

TEST_F(TSettingsTest, ListingShowsRawValuesDefaultsAndYesNo) {
  // The listing shows values as written, not as loaded: TelnetPort 0 and MaxNodes 999 appear
  // unchanged, and Name keeps its trailing blank. Yes/no values are normalised, so "yes" and "Y"
  // list as 0, and missing keys list their defaults.
  WriteFile("kelvsrv.ini",
            "[Server]\r\n"
            "Name=Raw Name \r\n"
            "TelnetPort=0\r\n"
            "TelnetEnabled=yes\r\n"
            "RLoginEnabled=1\r\n"
            "AdminPort=0\r\n"
            "[Game B]\r\n"
            "MaxNodes=999\r\n"
            "TimeLimit=0\r\n"
            "Enabled=Y\r\n"
            "[Game A]\r\n"
            "Name=Alpha\r\n"
            "Dir=D:\\games\\x\r\n"
            "MaxNodes=0\r\n");
  // ListSettings appends, so the existing "kept" line must stay first.
  std::vector<std::string> lines{"kept"};
  ListSettings(lines);
  std::vector<std::string> expected = {
      "kept",
      "S\tName\tRaw Name ",
      "S\tTelnetPort\t0",
      "S\tTelnetEnabled\t0",
      "S\tRLoginPort\t513",
      "S\tRLoginEnabled\t1",
      "S\tBind\t",
      "S\tMaxConnections\t32",
      "S\tIdleMinutes\t10",
      "S\tAllowNewUsers\t1",
      "S\tRLoginAllow\t",
      "S\tBBSSignup\t1",
      "S\tPublicAddress\t",
      "S\tDeny\t",
      "S\tSysops\t",
      "S\tAdminPort\t0",
  };
  // Then every newer setting, its default when missing.
  for (size_t i = 15; i < kServerSettingDefs.size(); ++i) {
    // Index 15 is the first newer setting, after AdminPort at 14; without a program suffix the
    // three program defaults lose their suffix and folder, as in the default file.
    const TSettingDef& def = kServerSettingDefs[i];
    expected.push_back(std::string("S\t") + def.Key + "\t" +
                       (plat::kProgramSuffix[0] == '\0' && std::string(def.Key) == "GameExe"
                            ? "kelv"
                        : plat::kProgramSuffix[0] == '\0' && std::string(def.Key) == "ConfigExe"
                            ? "kelvcfg"
                        : plat::kProgramSuffix[0] == '\0' && std::string(def.Key) == "DOSBox"
                            ? "dosbox-x"
                            : def.Default));
  }
  // Game lines follow the server lines in letter order, as letter, name, Dir, MaxNodes, TimeLimit
  // and Enabled; B's missing Name and Dir list unresolved defaults.
  const std::vector<std::string> games = {
      "G\tA\tAlpha\tD:\\games\\x\t0\t60\t1",
      "G\tB\tKelvmoor\tgames\\B\t999\t0\t0",
  };
  expected.insert(expected.end(), games.begin(), games.end());
  EXPECT_EQ(lines, expected);
}

TEST_F(TSettingsTest, ListingOnAMissingFileWritesTheDefaults) {
  // A running record is published first, to show that listing with no file writes and lists the
  // defaults without publishing them.
  TServerCfg running;
  running.Name = "running";
  PublishCfg(running);
  std::vector<std::string> lines;
  ListSettings(lines);
  EXPECT_EQ(ReadFile("kelvsrv.ini"), DefaultSettingsText());
  // One line per server setting plus the one default game.
  ASSERT_EQ(lines.size(), kServerSettingDefs.size() + 1);
  EXPECT_EQ(lines[0], "S\tName\tKELV Server");
  EXPECT_EQ(lines.back(), std::string("G\tA\tKelvmoor\tgames") + plat::kPathSep + "A\t20\t60\t1");
  EXPECT_EQ(CurrentCfg()->Name, "running");  // the running record is left alone
}

TEST(SettingDefs, TablesInListingOrder) {
  // Pins positions the listing relies on: the first 15 server keys end with AdminPort at 14, and
  // the five game keys have Dir second with an empty default.
  ASSERT_GE(kServerSettingDefs.size(), 15u);
  ASSERT_EQ(kGameSettingDefs.size(), 5u);
  EXPECT_STREQ(kServerSettingDefs[0].Key, "Name");
  EXPECT_STREQ(kServerSettingDefs[14].Key, "AdminPort");
  EXPECT_EQ(kServerSettingDefs[14].Kind, TSettingKind::Port);
  EXPECT_STREQ(kServerSettingDefs[14].Default, "2399");
  EXPECT_STREQ(kGameSettingDefs[1].Key, "Dir");
  EXPECT_STREQ(kGameSettingDefs[1].Default, "");
}

// Looks up a definition by exact key; an unknown key records a failure and returns a static empty
// Text definition so the loop can go on.
const TSettingDef& Def(const std::vector<TSettingDef>& defs, const std::string& key) {
  for (const TSettingDef& d : defs) {
    if (key == d.Key) return d;
  }
  static TSettingDef none{"", TSettingKind::Text, ""};
  ADD_FAILURE() << "no definition " << key;
  return none;
}

// ValidateSetting trims the value in place and rewrites accepted yes/no words to 1 or 0; a refused
// value is left trimmed, except that text with control characters is left as given. An empty
// message means accepted.
TEST(ValidateSetting, KindsRangesAndErrorTexts) {
  struct TCase {
    bool game;
    const char* key;
    const char* in;
    const char* error;
    const char* out;
  };
  // TelnetPort 0 is refused here, while AdminPort 0 is accepted; empty MaxConnections and empty
  // Enabled are refused rather than defaulted.
  const TCase cases[] = {
      {false, "Name", "  My BBS  ", "", "My BBS"},
      {false, "Name", "   ", "a name is needed", ""},
      {true, "Name", "", "a name is needed", ""},
      {true, "Dir", " ", "a folder is needed", ""},
      {true, "Dir", " games\\Q ", "", "games\\Q"},
      {false, "Bind", "", "", ""},
      {false, "Deny", " 10.0.0., 1.2.3.4 ", "", "10.0.0., 1.2.3.4"},
      {false, "Name", "two\r\nlines", "control characters are not allowed", "two\r\nlines"},
      {false, "Sysops", "a\tb", "control characters are not allowed", "a\tb"},
      {false, "TelnetPort", "1", "", "1"},
      {false, "TelnetPort", " 65535 ", "", "65535"},
      {false, "TelnetPort", "0", "a port is a number from 1 to 65535", "0"},
      {false, "RLoginPort", "65536", "a port is a number from 1 to 65535", "65536"},
      {false, "RLoginPort", "abc", "a port is a number from 1 to 65535", "abc"},
      {false, "AdminPort", "0", "", "0"},
      {false, "AdminPort", "-1", "a port is a number from 1 to 65535", "-1"},
      {false, "IdleMinutes", "0", "", "0"},
      {false, "IdleMinutes", "1440", "", "1440"},
      {false, "IdleMinutes", "1441", "minutes from 0 (never) to 1440", "1441"},
      {true, "MaxNodes", "250", "", "250"},
      {true, "MaxNodes", "300", "from 1 to 250", "300"},
      {true, "MaxNodes", "0", "from 1 to 250", "0"},
      {true, "TimeLimit", "0", "minutes from 1 to 1440", "0"},
      {true, "TimeLimit", "1440", "", "1440"},
      {false, "MaxConnections", "1000", "", "1000"},
      {false, "MaxConnections", "1001", "from 1 to 1000", "1001"},
      {false, "MaxConnections", "", "from 1 to 1000", ""},
      {false, "TelnetEnabled", " yes", "", "1"},
      {false, "TelnetEnabled", "Y", "", "1"},
      {false, "TelnetEnabled", "true", "", "1"},
      {false, "TelnetEnabled", "1", "", "1"},
      {true, "Enabled", "no", "", "0"},
      {true, "Enabled", "False", "", "0"},
      {true, "Enabled", "0", "", "0"},
      {true, "Enabled", "", "yes or no", ""},
      {true, "Enabled", "maybe", "yes or no", "maybe"},
  };
  for (const TCase& c : cases) {
    const TSettingDef& def = Def(c.game ? kGameSettingDefs : kServerSettingDefs, c.key);
    std::string value = c.in;
    EXPECT_EQ(ValidateSetting(def, value).message, c.error) << c.key << " [" << c.in << "]";
    EXPECT_EQ(value, c.out) << c.key << " [" << c.in << "]";
  }
}

TEST_F(TSettingsTest, WebTerminalIsOffUnlessAPortIsGiven) {
  // WebEnabled ends up true only when WebPort reads as a port above 0 and WebEnabled is not 0; a
  // port that does not parse reads as 0.
  struct {
    const char* lines;
    int port;
    bool enabled;
  } cases[] = {
      {"", 0, false},  // missing keys: off, as in every existing file
      {"WebPort=8023\n", 8023, true},
      {"WebPort=8023\nWebEnabled=0\n", 8023, false},
      {"WebPort=0\nWebEnabled=1\n", 0, false},
      {"WebPort=70000\n", 0, false},  // not a port: off, as for the other ports
      {"WebPort=web\n", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    WriteFile("kelvsrv.ini", std::string("[Server]\n") + c.lines);
    ASSERT_TRUE(LoadSettings().ok());
    EXPECT_EQ(CurrentCfg()->WebPort, c.port);
    EXPECT_EQ(CurrentCfg()->WebEnabled, c.enabled);
  }
  // Entries are split only at commas and trimmed, so the ':' in a URL's port keeps it as one
  // entry.
  WriteFile("kelvsrv.ini",
            "[Server]\nWebOrigins= https://play.example.org , http://x.example:8080\n"
            "WebTrustedProxies=127.0.0.1,10.0.0.\n");
  ASSERT_TRUE(LoadSettings().ok());
  EXPECT_EQ(CurrentCfg()->WebOrigins,
            (std::vector<std::string>{"https://play.example.org", "http://x.example:8080"}));
  EXPECT_EQ(CurrentCfg()->WebTrustedProxies, (std::vector<std::string>{"127.0.0.1", "10.0.0."}));
  // A new server's file names the web port, off.
  EXPECT_NE(DefaultSettingsText().find("\r\nWebPort=0\r\n"), std::string::npos);
}

}  // namespace
