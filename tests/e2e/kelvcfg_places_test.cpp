// kelvcfg's Other Places screen over pipes: IGM entries added and removed in
// 3RDPARTY.DAT, and the DOS prompt with the test door standing in for
// DOSBox-X (it records its command line, the configuration file and what
// the folder link shows).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/cfgrun.h"
#include "e2e/door.h"
#include "e2e/kelvcfg_bytes.h"
#include "e2e/kelvcfg_drive.h"
#include "platform/fs.h"
#include "platform/launch.h"
#include "platform/process.h"

namespace e2e {
namespace {

// The text that closes the Other Places menu, passed to Step as the text to wait for.
constexpr const char* kPlacesEnd = "Back\r\n  Choice: ";
const bool kWindows = plat::kPathSep == '\\';

// Sets an environment variable for the test's length.
class TEnvVar {
 public:
  TEnvVar(const std::string& name, const std::string& value) : name_(name) {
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

// A copy of a program that runs from its new place (POSIX needs cp to keep
// the execute permission).
::testing::AssertionResult CopyProgram(const std::string& from, const std::string& to) {
  if (kWindows) {
    if (plat::CopyFileBytes(from, to)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "cannot copy " << from;
  }
  plat::TChildProcess cp;
  std::string error;
  int code = -1;
  if (!cp.Start("cp", {from, to}, std::string(), &error) || !cp.Wait(10000, &code) || code != 0)
    return ::testing::AssertionFailure() << "cp " << from << " " << to << ": " << error;
  return ::testing::AssertionSuccess();
}

// D on the Other Places screen: the notice, then the screen again once
// DOSBox-X has ended.
::testing::AssertionResult DosPromptRuns(TCfgProcess& cfg) {
  // The notice is searched for from the mark and the screen title from the notice on, so a title
  // drawn before D was pressed cannot match; DOSBox-X gets 20 s to end.
  const size_t mark = cfg.Mark();
  ::testing::AssertionResult shown = Step(cfg, "d", "(or close the window) to come back here.");
  if (!shown) return shown;
  const size_t notice = cfg.Output().find("(or close the window)", mark);
  if (cfg.WaitFor("Other Places - DOS KELV IGMs", 20000, notice)) return shown;
  // Only the tail of the output is shown on failure.
  return ::testing::AssertionFailure() << "no screen after DOSBox-X:\n" << Visible(Tail(cfg.Output()));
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

std::string Exe(const std::string& name) { return kWindows ? name + ".exe" : name; }

TEST(KelvcfgPlaces, DosPromptMountsTheGameFolderThroughALink) {
  // stale is the target of an old work folder link that this run must neither use nor touch.
  TTempFolder prog, game, data, stale;
  const std::string sep(1, plat::kPathSep);
  ASSERT_TRUE(plat::CreateDirs(prog.Path("dosbox")));
  ASSERT_TRUE(CopyProgram(KelvcfgPath(), prog.Path(Exe("kelvcfg"))));
  ASSERT_TRUE(CopyProgram(TestDoorPath(), prog.Path("dosbox" + sep + Exe("dosbox-x"))));
  ASSERT_TRUE(game.Write("marker.txt", "here"));
  TEnvVar xdg("XDG_DATA_HOME", data.Dir().substr(0, data.Dir().size() - 1));
  TEnvVar local("LOCALAPPDATA", data.Dir().substr(0, data.Dir().size() - 1));
  // A link of the shared work folder that older versions used leads
  // elsewhere: this run neither uses it nor follows it.
  const std::string oldWork = data.Path("KELVFP" + sep + "DOSC");
  ASSERT_TRUE(plat::CreateDirs(oldWork));
  std::string error;
  // On POSIX the link must be made; on Windows the test goes on without it.
  const bool staleLink = plat::MakeFolderLink(oldWork + sep + "KELV", stale.Dir(), &error);
  if (!kWindows) {
    ASSERT_TRUE(staleLink) << error;
  }

  // The copy runs: its own folder holds the dosbox folder.
  TEnvVar exe("KELVCFG_EXE", prog.Path(Exe("kelvcfg")));
  TCfgProcess cfg;
  ASSERT_TRUE(StartAtMenu(cfg, game.Dir()));
  ASSERT_TRUE(Step(cfg, "o", kPlacesEnd));
  ASSERT_TRUE(DosPromptRuns(cfg));

  // The test door, copied as dosbox-x, records each run in this file; an empty record means it
  // never ran.
  const std::string record = prog.Read("dosbox" + sep + "dosbox-run.txt");
  ASSERT_NE(record, "") << "the stand-in did not run";
  // The run's own work folder: KELVFP + sep + RUN<process id>.
  const size_t argAt = record.find("ARG 2 ");
  ASSERT_NE(argAt, std::string::npos) << record;
  const std::string conf = record.substr(argAt + 6, record.find('\n', argAt) - argAt - 6);
  const std::string runPrefix = data.Path("KELVFP" + sep + "RUN");
  // The configuration must lie under data's KELVFP folder, in a folder whose name starts with RUN.
  ASSERT_EQ(conf.compare(0, runPrefix.size(), runPrefix), 0) << conf;
  const std::string runDir = conf.substr(0, conf.find_last_of(sep));
  // The configuration file is exactly runDir + sep + "KELVCFG.CONF", which makes runDir that
  // file's folder.
  ASSERT_EQ(conf, runDir + sep + "KELVCFG.CONF");
  const std::string work = runDir + sep + "DOSC";
  const bool linked = record.find("CD \\\\KELV") != std::string::npos;
  if (!kWindows) {
    EXPECT_TRUE(linked) << record;
  }
  // Dir() ends with a separator, which is dropped here. The record must open with the two
  // arguments and the escaped [autoexec]: C: mounted on the work folder when linked or else on the
  // game folder itself, E: on the dosbox folder, then C:.
  std::string gameNoSep = game.Dir().substr(0, game.Dir().size() - 1);
  std::string want = "ARG 1 -conf\nARG 2 " + conf + "\nCONF " +
                     StandInEscaped("[autoexec]\r\nMOUNT C \"" + (linked ? work : gameNoSep) +
                                    "\"\r\nMOUNT E \"" + prog.Path("dosbox") + "\"\r\nC:\r\n");
  EXPECT_EQ(record.substr(0, want.size()), want) << record;
  if (linked) {
    // The greeting names C:\KELV and is followed at once by what the folder showed.
    EXPECT_NE(record.find("ECHO The game folder is C:\\\\KELV - run IGM set-up programs here.  "
                          "Type EXIT to close.\\r\\n\nSEES"),
              std::string::npos)
        << record;
    EXPECT_NE(record.find("SEES "), std::string::npos);
    EXPECT_NE(record.find(" marker.txt"), std::string::npos) << "C:\\KELV shows the game folder";
  }
  // The link and the run's folder are removed after DOSBox-X ends, while the stale link's target
  // stays.
  EXPECT_FALSE(plat::DirExists(work + sep + "KELV")) << "the link goes when DOSBox-X ends";
  EXPECT_FALSE(plat::DirExists(runDir)) << "and with it the run's work folder";
  EXPECT_TRUE(plat::DirExists(stale.Dir())) << "a link elsewhere is left to its target";
  EXPECT_EQ(cfg.Output().find("DOSBOX STANDIN"), std::string::npos)
      << "DOSBox-X does not write into the set-up program's screen";

  // A new IGM is entered as a command, then a name.
  ASSERT_TRUE(Step(cfg, "a", "  Command: "));
  ASSERT_TRUE(Step(cfg, "C:\\KELV\\VAULT\\VAULT.EXE * C:\\KELV\\ 1\r", "  Name: "));
  ASSERT_TRUE(Step(cfg, "`2The Vault\r", kPlacesEnd));
  // The list shows the new entry as number 1, its name without the leading `2.
  EXPECT_NE(LineStarting(LastScreen(cfg.Output()), "   1  The Vault"), "");
  ASSERT_TRUE(Step(cfg, "q", kMainMenuEnd));
  ASSERT_TRUE(QuitFromMenu(cfg));
  // With no 3RDPARTY.DAT before, the file gets the two header lines and the one entry, and there
  // is no backup to make.
  EXPECT_EQ(game.Read("3RDPARTY.DAT"),
            ";-=-=-=-= KELV'S INTERNAL 3RD PARTY SOFTWARE OPTION =-=-=-\r\n"
            ";(Two lines for each IGM: the command, then its name)\r\n"
            "C:\\KELV\\VAULT\\VAULT.EXE * C:\\KELV\\ 1\r\n`2The Vault\r\n");
  EXPECT_FALSE(game.Exists("3RDPARTY.BAK"));
}

TEST(KelvcfgPlaces, MissingDosBoxIsReported) {
  TTempFolder game, emptyPath, data;
  TEnvVar xdg("XDG_DATA_HOME", data.Dir().substr(0, data.Dir().size() - 1));
  // Where PATH can be changed safely, no dosbox-x is on it either.
  std::unique_ptr<TEnvVar> path;
  // PATH is replaced only off Windows; the unique_ptr puts it back when the test ends.
  if (!kWindows) path.reset(new TEnvVar("PATH", emptyPath.Dir()));
  // A lower-case file with a comment line and two two-line entries.
  ASSERT_TRUE(game.Write("3rdparty.dat", "; mine\r\nA.EXE *\r\nAlpha\r\nB.EXE *\r\nBeta\r\n"));
  TCfgProcess cfg;
  ASSERT_TRUE(StartAtMenu(cfg, game.Dir()));
  ASSERT_TRUE(Step(cfg, "o", kPlacesEnd));
  EXPECT_NE(LineStarting(LastScreen(cfg.Output()),
                         " KELV 5.02 FP Setup - Other Places - DOS KELV IGMs (3rdparty.dat)"),
            "");
  ASSERT_TRUE(Step(cfg, "d", "Press any key..."));
  const std::string sep(1, plat::kPathSep);
  // The folder as the program names itself (under Wine a drive path).
  const std::string out = cfg.Output();
  // The path in the message runs to the end of its line, so only its tail is compared with
  // dosbox/dosbox-x.
  const size_t said = out.find("  DOSBox-X is not here: ");
  ASSERT_NE(said, std::string::npos) << out;
  const size_t end = out.find("\r\n", said);
  const std::string expected = sep + "dosbox" + sep + Exe("dosbox-x");
  EXPECT_EQ(out.substr(end - expected.size(), expected.size()), expected);
  EXPECT_NE(cfg.Output().find("  Keep the dosbox folder from the zip next to " + Exe("kelvcfg") + "."),
            std::string::npos);
  // No KELVFP folder may appear under data when DOSBox-X is missing.
  EXPECT_FALSE(plat::DirExists(data.Path("KELVFP"))) << "nothing made without DOSBox-X";
  ASSERT_TRUE(Step(cfg, " ", kPlacesEnd));
  // Removing entry 1 drops both of its lines.
  ASSERT_TRUE(Step(cfg, "r", "  Number to remove (1..2): "));
  ASSERT_TRUE(Step(cfg, "1\r", "  Remove Alpha? (y/N) "));
  ASSERT_TRUE(Step(cfg, "y", kPlacesEnd));
  ASSERT_TRUE(Step(cfg, "q", kMainMenuEnd));
  ASSERT_TRUE(QuitFromMenu(cfg));
  // The comment line stays; the backup keeps the base name's case with a .BAK suffix and holds the
  // old contents.
  EXPECT_EQ(game.Read("3rdparty.dat"), "; mine\r\nB.EXE *\r\nBeta\r\n");
  EXPECT_EQ(game.Read("3rdparty.BAK"), "; mine\r\nA.EXE *\r\nAlpha\r\nB.EXE *\r\nBeta\r\n");
}

TEST(KelvcfgPlaces, DosBoxOnThePathServesOnPosix) {
  // Only on POSIX is PATH searched, so on Windows the test is skipped.
  if (kWindows) GTEST_SKIP() << "the dosbox folder beside kelvcfg.exe is the only place on Windows";
  TTempFolder bin, game, data;
  ASSERT_TRUE(CopyProgram(TestDoorPath(), bin.Path("dosbox-x")));
  TEnvVar xdg("XDG_DATA_HOME", data.Dir().substr(0, data.Dir().size() - 1));
  // PATH is only the bin folder, without its trailing separator, and that folder is also what the
  // E: mount must name.
  TEnvVar path("PATH", bin.Dir().substr(0, bin.Dir().size() - 1));
  TCfgProcess cfg;
  ASSERT_TRUE(StartAtMenu(cfg, game.Dir()));
  ASSERT_TRUE(Step(cfg, "o", kPlacesEnd));
  ASSERT_TRUE(DosPromptRuns(cfg));
  EXPECT_NE(bin.Read("dosbox-run.txt").find("MOUNT E \"" + bin.Dir().substr(0, bin.Dir().size() - 1) +
                                            "\""),
            std::string::npos)
      << bin.Read("dosbox-run.txt");
  ASSERT_TRUE(Step(cfg, "q", kMainMenuEnd));
  ASSERT_TRUE(QuitFromMenu(cfg));
}

}  // namespace
}  // namespace e2e
