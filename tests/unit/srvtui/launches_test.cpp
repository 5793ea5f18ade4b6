// The console's config, dos and service commands over a fake link. The
// programs they start are small shell scripts that record how they were
// run (POSIX only; the Windows build starts real windows).
#include "server/srvtui/launches.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/launch.h"
#include "platform/process.h"
#include "server/srvtui/dosprompt.h"
#include "unit/srvtui/fakes.h"

namespace {

// Each test gets a temporary server folder with an empty games/A, a fake terminal drawn through
// TConsoleScreen, and a fake link whose answers to gamedir drive the commands under test.
class LaunchTest : public testing::Test {
 protected:
  // screen is built on term, which works because term is declared before screen and members are
  // initialised in declaration order.
  LaunchTest() : screen(term) {}
  void SetUp() override {
    server_ = plat::MakeTempDir("kelv-launch");
    if (server_.back() != plat::kPathSep) server_ += plat::kPathSep;
    game_ = server_ + "games" + plat::kPathSep + "A";
    plat::CreateDirs(game_);
    // Only "gamedir a", in either case by SameText, gets an answer: a tab-separated line of the
    // game folder with a trailing separator, the set-up program and the DOSBox-X path. Any other
    // gamedir gets one empty line, which the commands treat like a bad argument. The lambda reads
    // configExe and dosbox when it is called, so a test can change them after SetUp.
    link.OnCommand = [this](const std::string& line, std::vector<std::string>& out) {
      if (SameText(line, "gamedir a"))
        out.push_back(game_ + plat::kPathSep + "\t" + configExe + "\t" + dosbox);
      else if (line.rfind("gamedir ", 0) == 0)
        out.push_back("");
    };
  }
  void TearDown() override {
    // The drive's KELV link is removed before the tree, in the same order DosMountTest uses.
    plat::RemoveFolderLink(server_ + "nodes/ADOS/DOSC/KELV");
    plat::RemoveTree(server_);
  }

  // Rows are trimmed of trailing blanks, and empty rows are dropped, so expectations list only the
  // written messages.
  std::vector<std::string> Pane() {
    std::vector<std::string> out;
    for (const TRow& r : screen.Pane().Visible(10, 200)) {
      std::string s = r.Text;
      while (!s.empty() && s.back() == ' ') s.pop_back();
      if (!s.empty()) out.push_back(s);
    }
    return out;
  }
  // The foreground colour of the first row Visible(1, 80) gives; the tests read it as the colour
  // of the latest message.
  int LastColour() { return screen.Pane().Visible(1, 80)[0].Fg; }
  // A shell script that writes its folder and arguments to `record`.
  std::string Script(const std::string& name, const std::string& record, int exitCode) {
    std::string path = server_ + name;
    // The script writes its working folder and then each argument on a line of its own, and exits
    // with exitCode, so a test can check both where and how a program was started.
    plat::WriteWholeFile(path, "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > '" +
                                   record + "'\nexit " + std::to_string(exitCode) + "\n");
    std::string error;
    plat::TChildProcess chmod;
    // chmod is waited on for up to 5000 ms, so the script is executable before any command starts
    // it; the error and the exit code are not checked.
    chmod.Start("chmod", {"755", path}, "", &error);
    int code;
    chmod.Wait(5000, &code);
    return path;
  }
  // Polls up to 100 times, 50 ms apart, which is about five seconds, for a non-empty file ending
  // in a newline; needed where the program runs in another window and the command returns first.
  bool WaitForFile(const std::string& path, std::string* content) {
    for (int i = 0; i < 100; ++i) {
      if (plat::ReadWholeFile(path, content) && !content->empty() && content->back() == '\n')
        return true;
      plat::SleepMs(50);
    }
    return false;
  }
  static bool Posix() { return plat::kPathSep == '/'; }

  fakes::TFakeTerm term;
  TConsoleScreen screen;
  fakes::TFakeLink link;
  std::string server_, game_;
  std::string configExe = "/nonexistent/kelvcfg", dosbox = "/nonexistent/dosbox-x";
};

// Each bad argument gives both usage lines in white and never suspends the terminal. The link's
// command list shows that only single letters after trimming, z and b, are looked up, once by each
// command, and that the letter's case is kept.
TEST_F(LaunchTest, UsageLinesForAnythingButOneLetterOfAGame) {
  for (const char* arg : {"", "  ", "AB", "z", " b "}) {
    SCOPED_TRACE(arg);
    TLaunchContext c{link, screen, server_, false};
    screen.Pane().Clear();
    ConfigCommand(c, arg);
    DosCommand(c, arg);
    EXPECT_EQ(Pane(), (std::vector<std::string>{
                          "config <game letter>, e.g. config A (type games for the list)",
                          "dos <game letter>, e.g. dos A (type games for the list)"}));
    EXPECT_EQ(LastColour(), kWhite);
  }
  // Only single letters were asked about.
  EXPECT_EQ(link.Commands,
            (std::vector<std::string>{"gamedir z", "gamedir z", "gamedir b", "gamedir b"}));
  EXPECT_EQ(term.Suspends, 0);
}

// With the default /nonexistent program, the message is the path prefix followed by a non-empty
// reason, in light red.
TEST_F(LaunchTest, ConfigThatCannotStart) {
  TLaunchContext c{link, screen, server_, false};
  ConfigCommand(c, " a");
  ASSERT_EQ(Pane().size(), 1u);
  EXPECT_EQ(Pane()[0].rfind("Unable to start /nonexistent/kelvcfg: ", 0), 0u) << Pane()[0];
  EXPECT_GT(Pane()[0].size(), std::string("Unable to start /nonexistent/kelvcfg: ").size());
  EXPECT_EQ(LastColour(), kLightRed);
  // The screen is handed back and drawn again even when nothing ran.
  EXPECT_EQ(term.Suspends, term.Resumes);
}

// The record shows the set-up program ran in the game folder with "-p" and the game folder,
// without the trailing separator that gamedir gave.
TEST_F(LaunchTest, ConfigRunsTheSetUpProgramOnTheGameFolder) {
  if (!Posix()) GTEST_SKIP() << "the stand-in set-up program is a shell script";
  std::string record = server_ + "config-run.txt";
  configExe = Script("kelvcfg.sh", record, 0);
  TLaunchContext c{link, screen, server_, false};
  ConfigCommand(c, "a ");
  std::string content;
  ASSERT_TRUE(plat::ReadWholeFile(record, &content)) << "run in the foreground: done by now";
  EXPECT_EQ(SplitLines(content), (std::vector<std::string>{game_, "-p", game_}));
  EXPECT_EQ(Pane(), std::vector<std::string>{"Ran kelvcfg for game A in this terminal."});
  // One suspend and one resume per run: the terminal is handed to the set-up program and taken
  // back.
  EXPECT_EQ(term.Suspends, 1);
  EXPECT_EQ(term.Resumes, 1);

  // A script exiting with 3 shows that a non-zero exit code is added to the message and turns it
  // light red.
  configExe = Script("kelvcfg-fails.sh", record, 3);
  ConfigCommand(c, "A");
  EXPECT_EQ(Pane().back(), "Ran kelvcfg for game A in this terminal; it ended with exit code 3.");
  EXPECT_EQ(LastColour(), kLightRed);
  // The server logs each run's start and end (what a reset in it did is
  // then traceable to this console).
  std::vector<std::string> noted;
  for (const std::string& line : link.Commands)
    if (line.rfind("configrun ", 0) == 0) noted.push_back(line);
  // Each run is bracketed by a "started" and an "ended (exit N)" line with the letter in upper
  // case, whether the argument was "a " or "A".
  EXPECT_EQ(noted, (std::vector<std::string>{"configrun A started", "configrun A ended (exit 0)",
                                             "configrun A started", "configrun A ended (exit 3)"}));
}

TEST_F(LaunchTest, DosWithoutDosboxX) {
  TLaunchContext c{link, screen, server_, false};
  DosCommand(c, "a");
  EXPECT_EQ(Pane(), std::vector<std::string>{
                        "DOSBox-X is not installed (dosbox\\dosbox-x.exe in the server folder)."});
  EXPECT_EQ(LastColour(), kLightRed);
  EXPECT_FALSE(plat::FileExists(game_ + plat::kPathSep + "DOSPROMP.CONF"));
}

TEST_F(LaunchTest, DosWritesTheConfigurationAndStartsDosboxX) {
  if (!Posix()) GTEST_SKIP() << "the stand-in DOSBox-X is a shell script";
  std::string record = server_ + "dosbox-run.txt";
  dosbox = Script("dosbox.sh", record, 0);
  TLaunchContext c{link, screen, server_, true};
  for (int run = 0; run < 2; ++run) {  // twice: the link is made again
    SCOPED_TRACE(run);
    // Removing the record before each run stops WaitForFile from reading the previous run's file.
    plat::RemoveFile(record);
    DosCommand(c, " a ");
    EXPECT_EQ(Pane().back(), "Opened a DOS prompt for game A (DOSBox-X) in a new window.");
    std::string content;
    ASSERT_TRUE(WaitForFile(record, &content));
    const std::string conf = game_ + plat::kPathSep + "DOSPROMP.CONF";
    // DOSBox-X starts in the game folder with "-conf", the DOSPROMP.CONF written there, and
    // "-fastlaunch".
    EXPECT_EQ(SplitLines(content), (std::vector<std::string>{game_, "-conf", conf, "-fastlaunch"}));
    std::string written;
    ASSERT_TRUE(plat::ReadWholeFile(conf, &written));
    const std::string drive = server_ + "nodes/ADOS/DOSC";
    EXPECT_EQ(written, DosPromptConf('A', {drive, "C:\\KELV\\"}));
    EXPECT_TRUE(plat::DirExists(drive + "/KELV"));
  }
}

// The service command over a fake service: its state and the elevated runs
// it asks for, with the Windows words so that the texts are checked whole.
class ServiceCommandTest : public LaunchTest {
 protected:
  // State reports the test's state string. Elevate records each argument list, notes whether the
  // terminal was suspended at that moment, and passes each refusal line to say, as the elevated
  // run's own output would be.
  void SetUp() override {
    LaunchTest::SetUp();
    ops.State = [this] { return state; };
    ops.Elevate = [this](const std::vector<std::string>& args,
                         const std::function<void(const std::string&)>& say) {
      runs.push_back(args);
      suspendedDuringRun = term.Suspends > term.Resumes;
      for (const std::string& line : refusal) say(line);
    };
    ops.Words = {"the Service Control Manager",
                 "Windows service",
                 "Windows",
                 "administrator",
                 "an administrator",
                 "Windows",
                 "",
                 "",
                 "the result shows in a new window"};
    ops.OpensWindow = true;
    ops.Program = "/opt/kelv/kelvsrv";
  }
  void Run(const std::string& arg, bool attached) {
    TLaunchContext c{link, screen, server_, attached, &ops};
    ServiceCommand(c, arg);
  }
  // The server folder without its trailing separator, which is the form passed after -d.
  std::string Dir() const { return server_.substr(0, server_.size() - 1); }

  TServiceOps ops;
  std::string state = "not installed";
  std::vector<std::vector<std::string>> runs;
  std::vector<std::string> refusal;
  bool suspendedDuringRun = false;
};

// An empty argument and " STATUS " both show the state, plus a hint for the next command that fits
// it; neither the server nor an elevated run is involved.
TEST_F(ServiceCommandTest, StatusShowsTheStateAndWhatToTypeNext) {
  Run("", true);
  state = "running";
  Run(" STATUS ", true);
  EXPECT_EQ(Pane(), (std::vector<std::string>{
                        "The Windows service \"KELV Server\" is not installed.",
                        "service install  makes the server a service (it starts with Windows).",
                        "The Windows service \"KELV Server\" is running.",
                        "service remove  removes it (the server then runs in its console window).",
                    }));
  EXPECT_EQ(LastColour(), kWhite);
  EXPECT_TRUE(runs.empty());
  EXPECT_TRUE(link.Commands.empty());  // the console asks the system, not the server
}

// An installed service whose manager is not running gets a hint to run the server directly, with
// -d and the server folder.
TEST_F(ServiceCommandTest, InstalledWithoutItsManagerSaysHowToRunTheServer) {
  state = "installed, but systemd is not running";
  Run("", true);
  EXPECT_EQ(Pane(), (std::vector<std::string>{
                        "The Windows service \"KELV Server\" is installed, but systemd is not "
                        "running.",
                        "Without it, run the server under this computer's own supervisor: "
                        "kelvsrv -d " + Dir(),
                    }));
  EXPECT_TRUE(runs.empty());
}

// Not attached, a warning that this window's server stops comes first. Attached to a stopped
// service, only the run line shows. A running service needs no install and gets no run.
TEST_F(ServiceCommandTest, InstallRunsElevatedWithTheServerFolder) {
  Run("install", false);
  EXPECT_EQ(Pane(),
            (std::vector<std::string>{
                "The server in this window stops (players are saved) and the service takes "
                "over; open KELV Server (console) again to see it.",
                "Installing the service: Windows asks for administrator rights; the result "
                "shows in a new window."}));
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0], (std::vector<std::string>{"-install", "-pause", "-d", Dir()}));
  EXPECT_FALSE(suspendedDuringRun);

  // Attached to the service's own server: nothing in this window stops.
  screen.Pane().Clear();
  state = "stopped";
  Run("Install", true);
  EXPECT_EQ(Pane().size(), 1u);
  EXPECT_EQ(runs.size(), 2u);

  screen.Pane().Clear();
  state = "running";
  Run("install", true);
  EXPECT_EQ(Pane(), std::vector<std::string>{"The service is already installed and running."});
  EXPECT_EQ(runs.size(), 2u);
}

// remove and uninstall act alike: no run when there is no service, otherwise one run with
// -uninstall, ending in a light cyan line.
TEST_F(ServiceCommandTest, RemoveRunsElevatedUnlessThereIsNoService) {
  for (const char* word : {"remove", "uninstall"}) {
    SCOPED_TRACE(word);
    screen.Pane().Clear();
    runs.clear();
    state = "not installed";
    Run(word, true);
    EXPECT_EQ(Pane(), std::vector<std::string>{"The service is not installed."});
    EXPECT_TRUE(runs.empty());
    state = "running";
    Run(word, true);
    EXPECT_EQ(Pane().back(),
              "The server stops with it; open KELV Server (console) to run it in a window again.");
    EXPECT_EQ(LastColour(), kLightCyan);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], (std::vector<std::string>{"-uninstall", "-pause", "-d", Dir()}));
  }
}

// Without a new window the elevated run borrows the terminal, so it is suspended during the run
// and resumed after; the refusal lines are shown last, in light red.
TEST_F(ServiceCommandTest, InThisTerminalTheScreenIsSuspendedAroundTheRun) {
  ops.OpensWindow = false;
  state = "stopped";
  refusal = {"Cancelled: it needs administrator rights."};
  Run("remove", true);
  EXPECT_TRUE(suspendedDuringRun);
  EXPECT_EQ(term.Suspends, term.Resumes);
  EXPECT_EQ(Pane().back(), "Cancelled: it needs administrator rights.");
  EXPECT_EQ(LastColour(), kLightRed);
}

TEST_F(ServiceCommandTest, InstallFromTheServersOwnTerminalAsksToQuitFirst) {
  // The install waits for this folder's server to stop, and that server is
  // this process, which would be waiting for the install.
  ops.OpensWindow = false;
  // Not attached and with no window of its own, nothing runs; the console prints the sudo command,
  // with the server folder in quotes.
  Run("install", false);
  EXPECT_TRUE(runs.empty());
  EXPECT_EQ(Pane(), (std::vector<std::string>{
                        "The server in this terminal must stop first: quit this console, then run",
                        "  sudo /opt/kelv/kelvsrv -install -d \"" + Dir() + "\""}));
}

// Any other word only lists the accepted forms; nothing runs.
TEST_F(ServiceCommandTest, AnythingElseShowsTheForms) {
  Run("restart", true);
  EXPECT_EQ(Pane(), std::vector<std::string>{"service, service install or service remove"});
  EXPECT_TRUE(runs.empty());
}

}  // namespace
