// kelvcfg as the server and a sysop run it: over pipes (the server's relay),
// with -reset (the console's reset command), and on a real terminal (tmux).
#include <gtest/gtest.h>

#include <algorithm>

#include "e2e/cfgrun.h"
#include "e2e/harness.h"
#include "e2e/tmuxrun.h"
#include "platform/clock.h"
#include "platform/fs.h"

namespace e2e {
namespace {

// Picks the platform's line end by its path separator, "\r\n" on Windows and "\n" elsewhere,
// because the usage and reset lines kelvcfg prints to the console end that way, while its menus
// and kelv.ini always use "\r\n".
const char* const kNl = plat::kPathSep == '\\' ? "\r\n" : "\n";

// Expected byte for byte on each refused command line, so any change to kelvcfg's usage text must
// be made here too.
std::string UsageText() {
  return std::string("usage: kelvcfg [-p gamedir] [-406] [-reset]") + kNl +
         "  -406    KELV 4.06 tools for a KELV 4.06 directory: its PLAYER.DAT player" + kNl +
         "          editor" + kNl +
         "  -reset  start a new game (players, mail, news deleted) without asking" + kNl;
}

// Waits until the file holds a whole line, and answers it without its line end.
std::string WaitForLineFile(const TTempFolder& f, const std::string& name, int timeoutMs) {
  // MsLeft(deadline) gives 0 once the tick count passes this, which ends the poll below.
  uint64_t deadline = plat::TickCount64() + static_cast<uint64_t>(timeoutMs);
  for (;;) {
    std::string s = f.Read(name);
    // Only a trailing newline counts as done, so a file the shell is still writing is not read
    // half-finished; both "\r" and "\n" are stripped so "0\r\n" compares equal to "0".
    if (!s.empty() && s.back() == '\n') {
      while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
      return s;
    }
    // Gives a marker instead of failing, so the caller's EXPECT_EQ shows which file never got its
    // line.
    if (MsLeft(deadline) == 0) return "(no " + name + ")";
    plat::SleepMs(50);
  }
}

TEST(KelvcfgPipes, MenuAppearsAndQuitEndsWithCodeZero) {
  TTempFolder game;
  ASSERT_FALSE(game.Exists("kelv.ini"));
  TCfgProcess cfg;
  ASSERT_TRUE(cfg.Start({"-p", game.Dir()}));
  ASSERT_TRUE(cfg.WaitFor("  Choice: ", 10000)) << Visible(cfg.Output());
  std::string menu = cfg.Output();
  EXPECT_NE(menu.find(" KELV 5.02 FP Setup - Main Menu"), std::string::npos);
  EXPECT_NE(menu.find("  Game directory: " + game.Dir() + "\r\n"), std::string::npos);
  EXPECT_NE(menu.find("Reset the game (new game)\r\n"), std::string::npos);
  // kelv.ini was written with the defaults before the menu was shown.
  std::string ini = game.Read("kelv.ini");
  // Defaults are written as key, tabs, value with "\r\n", and an empty BBSName and SysopName come
  // first.
  const std::string first = "BBSName=\t\t\r\nSysopName=\t\t\r\n";
  EXPECT_EQ(ini.substr(0, first.size()), first) << Visible(ini);
  EXPECT_NE(ini.find("\r\nInactivityDays=\t\t15\r\n"), std::string::npos);
  EXPECT_NE(ini.find("\r\n[IGM]\r\n"), std::string::npos);
  EXPECT_NE(ini.find("\r\n[Tournament]\r\nEnabled=\t\tfalse\r\nDays=\t\t\t0\r\n"),
            std::string::npos);

  ASSERT_TRUE(cfg.Send("q"));
  int code = -1;
  ASSERT_TRUE(cfg.WaitExit(10000, &code));
  EXPECT_EQ(code, 0);
  std::string out = cfg.Output();
  // The key is echoed, then the end steps clear the screen.
  const std::string end = "  Choice: Q\r\n\033[2J\033[H";
  // Guards the substr below, which would throw if the output were shorter than the expected
  // ending.
  ASSERT_GE(out.size(), end.size());
  EXPECT_EQ(out.substr(out.size() - end.size()), end) << Visible(Tail(out));
}

TEST(KelvcfgPipes, ExistingKelvIniIsLeftAlone) {
  TTempFolder game;
  // A hand-written comment and a spaced key, so any rewrite or reformatting of the file would show
  // as a changed byte.
  const std::string mine = "; mine\r\nInactivityDays = 30\r\n";
  ASSERT_TRUE(game.Write("kelv.ini", mine));
  TCfgProcess cfg;
  ASSERT_TRUE(cfg.Start({"-p", game.Dir()}));
  ASSERT_TRUE(cfg.WaitFor("  Choice: ", 10000));
  // Escape leaves the main menu just as Q does.
  ASSERT_TRUE(cfg.Send("\033"));
  int code = -1;
  ASSERT_TRUE(cfg.WaitExit(10000, &code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(game.Read("kelv.ini"), mine);
}

TEST(KelvcfgPipes, ClosingInputMidScreenEndsQuietly) {
  TTempFolder game;
  // Stays in place only if closed input at the reset question is taken as no answer, not as yes.
  ASSERT_TRUE(game.Write("player.bin"));
  TCfgProcess cfg;
  ASSERT_TRUE(cfg.Start({"-p", game.Dir()}));
  ASSERT_TRUE(cfg.WaitFor("  Choice: ", 10000));
  ASSERT_TRUE(cfg.Send("r"));
  ASSERT_TRUE(cfg.WaitFor("Really reset the game? (y/N) ", 10000)) << Visible(Tail(cfg.Output()));
  // Mark is the output length so far; only text written after closing the input is checked.
  size_t mark = cfg.Mark();
  cfg.CloseInput();
  int code = -1;
  ASSERT_TRUE(cfg.WaitExit(10000, &code));
  EXPECT_EQ(code, 0);
  std::string after = cfg.Output().substr(mark);
  EXPECT_EQ(after, "") << "nothing more is written, no error text: " << Visible(after);
  EXPECT_TRUE(game.Exists("player.bin"));
}

TEST(KelvcfgPipes, CloseAndStopSignalsEndItQuietly) {
  if (plat::kPathSep == '\\') GTEST_SKIP() << "POSIX signals";
  // Each signal gets a fresh folder and process; SCOPED_TRACE names the signal in any failure.
  for (const char* sig : {"HUP", "TERM", "INT"}) {
    SCOPED_TRACE(sig);
    TTempFolder game;
    TCfgProcess cfg;
    ASSERT_TRUE(cfg.Start({"-p", game.Dir()}));
    ASSERT_TRUE(cfg.WaitFor("  Choice: ", 10000));
    size_t mark = cfg.Mark();
    // The input stays open: only the signal can end the wait for a key.
    TRunResult k =
        RunToEnd("sh", {"-c", std::string("kill -") + sig + " " + std::to_string(cfg.Pid())}, 5000);
    ASSERT_EQ(k.exitCode, 0) << k.output;
    int code = -1;
    ASSERT_TRUE(cfg.WaitExit(10000, &code));
    EXPECT_EQ(code, 0) << "ended by its own hang-up handling, not by the signal";
    EXPECT_EQ(cfg.Output().substr(mark), "");
  }
}

TEST(KelvcfgPipes, OldVersionModeShowsItsNote) {
  TTempFolder game;
  TCfgProcess cfg;
  // The slash form of the option is accepted as well as the dash form.
  ASSERT_TRUE(cfg.Start({"-p", game.Dir(), "/406"}));
  ASSERT_TRUE(cfg.WaitFor("Press any key...", 10000)) << Visible(cfg.Output());
  EXPECT_NE(cfg.Output().find("KELV 4.06"), std::string::npos);
  EXPECT_FALSE(game.Exists("kelv.ini")) << "old-version mode does not load kelv.ini";
  ASSERT_TRUE(cfg.Send(" "));
  int code = -1;
  ASSERT_TRUE(cfg.WaitExit(10000, &code));
  EXPECT_EQ(code, 0);
}

TEST(KelvcfgCommandLine, UsageCasesAndExitCodes) {
  TTempFolder game;
  // Covers -p with no folder, the upper-case dash form of reset, an unknown option and a stray
  // extra word; each must print usage and exit 1.
  const std::vector<std::vector<std::string>> refused = {
      {"-p"}, {"-RESET"}, {"-p", game.Dir(), "-RESET"}, {"-x"}, {"-p", game.Dir(), "extra"}};
  for (const auto& args : refused) {
    TRunResult r = RunKelvcfg(args, "");
    ASSERT_TRUE(r.started && r.finished) << r.output;
    // args.back() labels which of the refused command lines failed.
    EXPECT_EQ(r.exitCode, 1) << args.back();
    EXPECT_EQ(r.output, UsageText()) << args.back();
  }
  // Not even kelv.ini is created when the arguments are refused.
  EXPECT_TRUE(game.Files().empty()) << "a usage error touches nothing";
}

TEST(KelvcfgCommandLine, SlashResetInLowerCaseIsAccepted) {
  TTempFolder game;
  ASSERT_TRUE(game.Write("mail1.kld"));
  // The reset flag may come before -p, and the slash form in lower case is accepted.
  TRunResult r = RunKelvcfg({"/reset", "-p", game.Dir()}, "");
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, "Game reset: 1 files removed from " + game.Dir() + kNl);
}

TEST(KelvcfgCommandLine, RelativeFolderResetsWithoutDoorKit) {
  TTempFolder parent;
  ASSERT_TRUE(plat::CreateDirs(parent.Path("game")));
  ASSERT_TRUE(parent.Write(JoinPath("game", "player.bin")));
  ASSERT_TRUE(parent.Write("player.bin"));  // the working folder's own: not touched
  // The second argument is the folder kelvcfg runs in, so "game" is resolved against parent.
  TRunResult r = RunKelvcfg({"-p", "game", "-reset"}, parent.Dir());
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 0);
  // The reported folder is absolute and ends with a separator, though it was given as a relative
  // name.
  std::string folder = parent.Dir() + "game" + plat::kPathSep;
  EXPECT_EQ(r.output, "Game reset: 1 files removed from " + folder + kNl);
  EXPECT_EQ(r.output.find('\033'), std::string::npos) << "no screen output";
  EXPECT_FALSE(plat::FileExists(folder + "player.bin"));
  EXPECT_TRUE(plat::FileExists(folder + "kelv.ini")) << "created with the defaults";
  EXPECT_TRUE(parent.Exists("player.bin"));
}

TEST(KelvcfgCommandLine, ResetDeletesExactlyTheGameFiles) {
  TTempFolder game;
  // Mixed case (STATE.BIN, MAIL12.KLD) and numbered names (mail1, MAIL12, msg3, war3, nodeon.1)
  // check that matching ignores case and takes any number.
  const std::vector<std::string> gone = {"player.bin", "STATE.BIN",  "mail1.kld",   "MAIL12.KLD",
                                         "quote.kld",  "msg3.kld",   "out1.kld",    "lognow.kld",
                                         "logold.kld", "bar.kld",    "darkbar.kld", "garden.kld",
                                         "dirt.kld",   "scores.kld", "temp.dat",    "nodeon.1",
                                         "war3.bin",   "mess1.bin",  "x.lock"};
  // Look-alikes such as mail1.txt and players.bin sit beside deleted names to show matching is by
  // exact pattern, and the settings and table files survive a reset.
  std::vector<std::string> kept = {"kelv.ini",     "weapon.bin", "armour.bin",   "trainers.bin",
                                   "lenemy.bin",   "dragon.bin", "3RDPARTY.DAT", "NODE1.DAT",
                                   "ladyevnt.dat", "KELV.LDY",   "INN.LDY",      "BANK.LDY",
                                   "mail1.txt",    "players.bin"};
  ASSERT_TRUE(game.Write("kelv.ini", "BBSName=Mine\r\n"));
  for (const std::string& n : gone) ASSERT_TRUE(game.Write(n));
  for (const std::string& n : kept) {
    // kelv.ini was already written with content above, which the reset must keep unchanged.
    if (n != "kelv.ini") {
      ASSERT_TRUE(game.Write(n));
    }
  }
  TRunResult r = RunKelvcfg({"-p", game.Dir(), "-reset"}, "");
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 0);
  // With the nineteen names above, the message reads "Game reset: 19 files removed from ...".
  EXPECT_EQ(r.output, "Game reset: " + std::to_string(gone.size()) + " files removed from " +
                          game.Dir() + kNl);
  // Sorted so the comparison matches the order Files() lists the folder in.
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(game.Files(), kept);
  EXPECT_EQ(game.Read("kelv.ini"), "BBSName=Mine\r\n");
}

TEST(KelvcfgCommandLine, UnwritableKelvIniIsReported) {
  TTempFolder parent;
  // A folder that does not exist, so kelv.ini cannot be created and the reset must stop before
  // deleting anything.
  std::string missing = parent.Path("no-such-folder");
  TRunResult r = RunKelvcfg({"-p", missing, "-reset"}, "");
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("Unable to open "), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Game reset:"), std::string::npos);
}

// --- on a real terminal ------------------------------------------------------

class KelvcfgTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    // Terminal tests need tmux; without it they are skipped, not failed.
    if (!TTmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
  }
  // Quoted because the path is spliced into shell command lines run in the pane.
  std::string Cfg() const { return ShellQuote(KelvcfgPath()); }
};

TEST_F(KelvcfgTerminal, MenuInRawModeQuitRestoresTheTerminal) {
  TTempFolder game;
  TTmuxPane pane(game.Dir());
  std::string d = game.Dir();
  // The shell saves the terminal modes before and after, kelvcfg's error output and its exit code
  // into files, since the pane's screen cannot show them reliably.
  ASSERT_TRUE(pane.Start("stty -a > " + ShellQuote(d + "before.txt") + "; " + Cfg() + " -p " +
                         ShellQuote(d) + " 2> " + ShellQuote(d + "err.txt") +
                         "; rc=$?; stty -a > " + ShellQuote(d + "after.txt") + "; echo $rc > " +
                         ShellQuote(d + "rc.txt")));
  ASSERT_TRUE(pane.WaitForText("Choice:", 10000)) << pane.Capture();
  std::string screen = pane.Capture();
  EXPECT_NE(screen.find(" KELV 5.02 FP Setup - Main Menu"), std::string::npos) << screen;
  EXPECT_NE(screen.find("  [Q] Quit"), std::string::npos) << screen;
  // While the menu runs the terminal is in raw mode.
  TRunResult raw = RunToEnd("stty", {"-a", "-F", pane.PaneTty()}, 5000);
  // A leading minus in stty output means the mode is off: no line buffering, echo or signal keys.
  EXPECT_NE(raw.output.find("-icanon"), std::string::npos) << raw.output;
  EXPECT_NE(raw.output.find("-echo "), std::string::npos) << raw.output;
  EXPECT_NE(raw.output.find("-isig"), std::string::npos) << raw.output;

  ASSERT_TRUE(pane.SendKeys("q"));
  EXPECT_EQ(WaitForLineFile(game, "rc.txt", 10000), "0");
  std::string before = game.Read("before.txt"), after = game.Read("after.txt");
  EXPECT_NE(before.find("icanon"), std::string::npos);
  // Every mode, not just icanon, must match the saved state after quitting.
  EXPECT_EQ(after, before) << "the terminal's modes come back";
  EXPECT_EQ(game.Read("err.txt"), "");
}

TEST_F(KelvcfgTerminal, FatalSignalStillRestoresTheTerminal) {
  TTempFolder game;
  TTmuxPane pane(game.Dir());
  std::string d = game.Dir();
  // Started in the background to learn its process id; its input is the pane.
  ASSERT_TRUE(pane.Start("ulimit -c 0; stty -a > " + ShellQuote(d + "before.txt") + "; " + Cfg() +
                         " -p " + ShellQuote(d) + " < /dev/tty & echo $! > " +
                         ShellQuote(d + "pid.txt") + "; wait $!; rc=$?; stty -a > " +
                         ShellQuote(d + "after.txt") + "; echo $rc > " + ShellQuote(d + "rc.txt")));
  ASSERT_TRUE(pane.WaitForText("Choice:", 10000)) << pane.Capture();
  std::string pid = WaitForLineFile(game, "pid.txt", 5000);
  TRunResult k = RunToEnd("sh", {"-c", "kill -ABRT " + pid}, 5000);
  ASSERT_EQ(k.exitCode, 0) << k.output;
  // 134 is 128 plus SIGABRT's number 6, so the process really died by the signal rather than
  // exiting on its own.
  EXPECT_EQ(WaitForLineFile(game, "rc.txt", 10000), "134") << "the signal takes its course";
  // Even a fatal signal must leave the terminal's modes as they were.
  EXPECT_EQ(game.Read("after.txt"), game.Read("before.txt"));
}

TEST_F(KelvcfgTerminal, ClosingThePaneEndsQuietly) {
  TTempFolder game;
  TTmuxPane pane(game.Dir());
  std::string d = game.Dir();
  // The shell outlives the pane to report kelvcfg's exit code.
  ASSERT_TRUE(pane.Start("trap '' HUP; " + Cfg() + " -p " + ShellQuote(d) + " 2> " +
                         ShellQuote(d + "err.txt") + "; echo $? > " + ShellQuote(d + "rc.txt")));
  ASSERT_TRUE(pane.WaitForText("Choice:", 10000)) << pane.Capture();
  // Closing the pane hangs up kelvcfg's terminal while it waits at the menu.
  ASSERT_TRUE(pane.KillPane());
  EXPECT_EQ(WaitForLineFile(game, "rc.txt", 10000), "0")
      << "a hang-up ends kelvcfg normally, not by the signal";
  // The hang-up must produce no error text.
  EXPECT_EQ(game.Read("err.txt"), "");
}

}  // namespace
}  // namespace e2e
