// kelvsrv's operator console on a real terminal (tmux): a second kelvsrv in
// the folder attaches to the running server, an attached console survives a
// restart, the settings editor changes a port, and the console's launches
// start their programs (stand-in scripts that record how they were run).
#include <gtest/gtest.h>

#include "common/text.h"
#include "e2e/client.h"
#include "e2e/consolepane.h"
#include "e2e/harness.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/launch.h"

namespace e2e {
namespace {

class ConsoleE2E : public testing::Test {
 protected:
  void SetUp() override {
    std::string why = TConsolePane::Unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
  }

  // The shell command of a pane: kelvsrv (its pid written to `pidFile`
  // first), then its exit code and whether the terminal is back in its
  // ordinary mode, kept on the screen.
  std::string ConsoleCommand(const std::string& args, const std::string& pidFile) {
    return "sh -c " + ShQuote("echo $$ > " + ShQuote(pidFile) + "; exec " + args) +
           "; echo EXIT=$?; s=$(stty -a); case \"$s\" in *-icanon*|*' -echo '*) echo "
           "TERMINAL=RAW;; *) echo TERMINAL=COOKED;; esac; sleep 600";
  }
  std::string KelvsrvIn(const TServerDir& srv) {
    return ShQuote(KelvsrvPath()) + " -d " + ShQuote(srv.Dir());
  }
  std::string Pid(const TServerDir& srv, const std::string& name) {
    return Trim(srv.ReadFile(name));
  }
  // A script that writes its folder and arguments, one a line, to `record`
  // in the server folder.
  std::string StandIn(TServerDir& srv, const std::string& name, const std::string& record,
                      const std::string& more = "") {
    std::string path = JoinPath(srv.Dir(), name);
    srv.WriteFile(name, "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > " +
                            ShQuote(JoinPath(srv.Dir(), record)) + "\n" + more);
    RunToEnd("chmod", {"755", path}, 5000);
    return path;
  }
  bool WaitForFile(TServerDir& srv, const std::string& name, std::string* content) {
    for (int i = 0; i < 200; ++i) {
      *content = srv.ReadFile(name);
      if (!content->empty() && content->back() == '\n') return true;
      plat::SleepMs(50);
    }
    return false;
  }
  bool Listening(int port) {
    plat::TSocketHandle s = plat::TcpConnect("127.0.0.1", port);
    if (s == plat::kInvalidSocket) return false;
    plat::SockClose(s);
    return true;
  }
};

TEST_F(ConsoleE2E, ASecondKelvsrvInTheFolderAttaches) {
  TServerDir srv;
  ASSERT_TRUE(srv.StartAndWait());
  // Started without arguments: the folder is the one the program is in.
  const std::string exe = JoinPath(srv.Dir(), "kelvsrv");
  ASSERT_TRUE(plat::CopyFileBytes(KelvsrvPath(), exe));
  RunToEnd("chmod", {"755", exe}, 5000);
  TConsolePane pane(srv.Dir(), "attached");
  ASSERT_TRUE(
      pane.Start(ConsoleCommand(ShQuote(exe), JoinPath(srv.Dir(), "console.pid")), 120, 30));
  ASSERT_TRUE(pane.WaitFor("[attached]")) << pane.Screen();
  EXPECT_TRUE(pane.WaitFor("Attached to the KELV Server running on this computer."))
      << pane.Screen();
  EXPECT_TRUE(pane.WaitFor("No one is connected.")) << pane.Screen();

  TTelnetClient caller;
  ASSERT_TRUE(caller.Connect(srv.TelnetPort()));
  ASSERT_TRUE(ReachNamePrompt(caller));
  ASSERT_TRUE(MakeAccount(caller, "Alice", "secret"));
  // The who panel follows by itself; the who command answers too.
  EXPECT_TRUE(pane.WaitFor("  1  Alice                telnet 127.0.0.1")) << pane.Screen();
  ASSERT_TRUE(pane.TypeLine("who"));
  EXPECT_TRUE(pane.WaitFor("> who")) << pane.Screen();
  EXPECT_TRUE(pane.WaitFor("  #  User                 Via    Address")) << pane.Screen();

  ASSERT_TRUE(pane.TypeLine("QUIT"));
  ASSERT_TRUE(pane.WaitFor("EXIT=0")) << pane.Screen();
  EXPECT_TRUE(pane.WaitFor("TERMINAL=COOKED")) << pane.Screen();
  // The server and its caller go on.
  EXPECT_TRUE(srv.Running());
  ASSERT_TRUE(caller.SendLine("Q"));
  EXPECT_FALSE(caller.PeerClosed());
  EXPECT_TRUE(Listening(srv.TelnetPort()));
}

TEST_F(ConsoleE2E, AnAttachedConsoleWaitsThroughARestart) {
  TServerDir srv;
  srv.WriteIni();
  TConsolePane local(srv.Dir(), "local");
  ASSERT_TRUE(
      local.Start(ConsoleCommand(KelvsrvIn(srv), JoinPath(srv.Dir(), "local.pid")), 100, 30));
  ASSERT_TRUE(local.WaitFor("Type help for the commands.")) << local.Screen();
  ASSERT_TRUE(local.WaitFor("listening for telnet on port")) << local.Screen();
  for (int i = 0; i < 100 && !srv.FileExists("kelvsrv.key"); ++i) plat::SleepMs(50);

  // Tall enough that "Attached again." stays in view with the log after it.
  TConsolePane attached(srv.Dir(), "attached");
  ASSERT_TRUE(
      attached.Start(ConsoleCommand(KelvsrvIn(srv), JoinPath(srv.Dir(), "attached.pid")), 120, 60));
  ASSERT_TRUE(attached.WaitFor("[attached]")) << attached.Screen();

  ASSERT_TRUE(local.TypeLine("restart"));
  EXPECT_TRUE(attached.WaitFor(
      "The server has stopped. Waiting for it to start again (Esc closes the console)..."))
      << attached.Screen();
  ASSERT_TRUE(attached.WaitFor("Attached again.", 15000)) << attached.Screen();
  ASSERT_TRUE(attached.TypeLine("who"));
  EXPECT_TRUE(attached.WaitFor("No one is connected.")) << attached.Screen();

  // The local console shuts the server down only when the operator says so.
  ASSERT_TRUE(local.TypeLine("quit"));
  ASSERT_TRUE(local.WaitFor("Shut the server down? (Y/N)")) << local.Screen();
  ASSERT_TRUE(local.Keys({"n"}));
  ASSERT_TRUE(local.WaitGone("Shut the server down? (Y/N)")) << local.Screen();
  ASSERT_TRUE(Listening(srv.TelnetPort()));
  ASSERT_TRUE(local.TypeLine("quit"));
  ASSERT_TRUE(local.WaitFor("Shut the server down? (Y/N)")) << local.Screen();
  ASSERT_TRUE(local.Keys({"y"}));
  EXPECT_TRUE(local.WaitFor("Stopping KELV Server: players are being saved...")) << local.Screen();
  EXPECT_TRUE(local.WaitFor("EXIT=0")) << local.Screen();
  EXPECT_TRUE(local.WaitFor("TERMINAL=COOKED")) << local.Screen();
  EXPECT_TRUE(srv.ReadFile("kelvsrv.log").find("console: shutdown") != std::string::npos);

  // The attached console waits again; Esc closes it.
  ASSERT_TRUE(attached.WaitFor("Waiting for it to start again")) << attached.Screen();
  ASSERT_TRUE(attached.Keys({"Escape"}));
  EXPECT_TRUE(attached.WaitFor("EXIT=0")) << attached.Screen();
  EXPECT_TRUE(attached.WaitFor("TERMINAL=COOKED")) << attached.Screen();
}

// A command pasted in one go (60 characters and its Enter arrive in one
// write) runs whole, in the server's own console and in an attached one.
TEST_F(ConsoleE2E, APastedCommandRunsWhole) {
  TServerDir srv;
  srv.WriteIni();
  TConsolePane local(srv.Dir(), "local");
  ASSERT_TRUE(
      local.Start(ConsoleCommand(KelvsrvIn(srv), JoinPath(srv.Dir(), "local.pid")), 100, 30));
  ASSERT_TRUE(local.WaitFor("listening for telnet on port")) << local.Screen();
  for (int i = 0; i < 100 && !srv.FileExists("kelvsrv.key"); ++i) plat::SleepMs(50);
  TConsolePane attached(srv.Dir(), "attached");
  ASSERT_TRUE(
      attached.Start(ConsoleCommand(KelvsrvIn(srv), JoinPath(srv.Dir(), "attached.pid")), 100, 30));
  ASSERT_TRUE(attached.WaitFor("[attached]")) << attached.Screen();

  struct {
    TConsolePane* pane;
    const char* text;
  } cases[] = {
      {&local, "broadcast This line was pasted into the local console in one"},
      {&attached, "broadcast This line was pasted into an attached console, too"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(std::string(c.text).size(), 60u);
    ASSERT_TRUE(c.pane->Type(std::string(c.text) + "\r"));
    EXPECT_TRUE(c.pane->WaitFor("Sent to 0 caller(s)")) << c.pane->Screen();
    EXPECT_NE(srv.ReadFile("kelvsrv.log").find(std::string("console: ") + c.text),
              std::string::npos)
        << c.pane->Screen();
    EXPECT_EQ(c.pane->Screen().find("Unknown command"), std::string::npos) << c.pane->Screen();
  }
  EXPECT_EQ(srv.RunStopCommand().exitCode, 0);
}

TEST_F(ConsoleE2E, TheSettingsEditorChangesTheTelnetPort) {
  TServerDir srv;
  srv.WriteIni();
  TConsolePane pane(srv.Dir(), "settings");
  ASSERT_TRUE(
      pane.Start(ConsoleCommand(KelvsrvIn(srv), JoinPath(srv.Dir(), "server.pid")), 120, 30));
  ASSERT_TRUE(pane.WaitFor("listening for telnet on port")) << pane.Screen();
  const int newPort = FreePort();

  ASSERT_TRUE(pane.TypeLine("settings"));
  ASSERT_TRUE(pane.WaitFor(" Settings - kelvsrv.ini")) << pane.Screen();
  ASSERT_TRUE(pane.Keys({"Down", "Enter"}));
  ASSERT_TRUE(pane.WaitFor(" Telnet port: " + std::to_string(srv.TelnetPort()))) << pane.Screen();
  ASSERT_TRUE(pane.Keys(std::vector<std::string>(8, "BSpace")));
  ASSERT_TRUE(pane.TypeLine(std::to_string(newPort)));
  ASSERT_TRUE(pane.WaitFor(std::to_string(newPort) + "   (changed)")) << pane.Screen();
  ASSERT_TRUE(pane.Keys({"s"}));
  ASSERT_TRUE(pane.WaitFor(
      "Restart the server now to use them (players online are disconnected first)? (Y/N)"))
      << pane.Screen();
  ASSERT_TRUE(pane.Keys({"y"}));
  EXPECT_TRUE(pane.WaitFor("Settings saved to kelvsrv.ini.")) << pane.Screen();
  EXPECT_TRUE(pane.WaitFor("listening for telnet on port " + std::to_string(newPort), 15000))
      << pane.Screen();
  EXPECT_NE(srv.ReadFile("kelvsrv.ini").find("TelnetPort=" + std::to_string(newPort)),
            std::string::npos);
  TTelnetClient caller;
  ASSERT_TRUE(caller.Connect(newPort));
  EXPECT_TRUE(ReachNamePrompt(caller));
  EXPECT_FALSE(Listening(srv.TelnetPort()));

  EXPECT_EQ(srv.RunStopCommand().exitCode, 0);
  EXPECT_TRUE(pane.WaitFor("EXIT=0")) << pane.Screen();
}

TEST_F(ConsoleE2E, ConfigAndDosStartTheirPrograms) {
  TServerDir srv;
  const std::string game = JoinPath(srv.ServerDirText(), "games/A");
  srv.Set("DOSBox", StandIn(srv, "dosbox-x.sh", "dosbox.txt"));
  // The set-up program runs on this terminal: it asks, and the answer shows
  // that the keyboard was its own.
  srv.Set("ConfigExe", StandIn(srv, "kelvcfg.sh", "kelvcfg.txt",
                               "printf 'stand-in kelvcfg: type a word: '\nread word\n"
                               "echo \"$word\" >> " +
                                   ShQuote(JoinPath(srv.Dir(), "kelvcfg.txt")) + "\n"));
  srv.WriteIni();
  TConsolePane pane(srv.Dir(), "launch");
  ASSERT_TRUE(
      pane.Start(ConsoleCommand(KelvsrvIn(srv), JoinPath(srv.Dir(), "server.pid")), 120, 30));
  ASSERT_TRUE(pane.WaitFor("listening for telnet on port")) << pane.Screen();

  ASSERT_TRUE(pane.TypeLine("dos a"));
  ASSERT_TRUE(pane.WaitFor("Opened a DOS prompt for game A (DOSBox-X) in a new window."))
      << pane.Screen();
  std::string run;
  ASSERT_TRUE(WaitForFile(srv, "dosbox.txt", &run));
  const std::string conf = game + "/DOSPROMP.CONF";
  EXPECT_EQ(run, game + "\n-conf\n" + conf + "\n-fastlaunch\n");
  const std::string written = srv.ReadFile("games/A/DOSPROMP.CONF");
  EXPECT_NE(written.find("title=KELV Server - game A (DOS prompt)\r\n"), std::string::npos);
  EXPECT_NE(written.find("MOUNT C \"" + srv.ServerDirText() +
                         "nodes/ADOS/DOSC\"\r\nC:\r\n"
                         "CD C:\\KELV\\\r\n"),
            std::string::npos)
      << written;
  EXPECT_TRUE(plat::DirExists(JoinPath(srv.Dir(), "nodes/ADOS/DOSC/KELV/")));

  ASSERT_TRUE(pane.TypeLine("config A"));
  ASSERT_TRUE(pane.WaitFor("stand-in kelvcfg: type a word:")) << pane.Screen();
  ASSERT_TRUE(pane.TypeLine("hello"));
  ASSERT_TRUE(pane.WaitFor("Ran kelvcfg for game A in this terminal.")) << pane.Screen();
  EXPECT_EQ(srv.ReadFile("kelvcfg.txt"), game + "\n-p\n" + game + "\nhello\n");
  // The console is back: it takes commands again.
  ASSERT_TRUE(pane.TypeLine("config"));
  EXPECT_TRUE(pane.WaitFor("config <game letter>, e.g. config A (type games for the list)"))
      << pane.Screen();

  // A stop of the server does not wait for the operator to leave kelvcfg.
  ASSERT_TRUE(pane.TypeLine("config a"));
  ASSERT_TRUE(pane.WaitFor("stand-in kelvcfg: type a word:")) << pane.Screen();
  EXPECT_EQ(srv.RunStopCommand().exitCode, 0);
  EXPECT_TRUE(pane.WaitFor("EXIT=0")) << pane.Screen();
  EXPECT_TRUE(pane.WaitFor("TERMINAL=COOKED")) << pane.Screen();
  plat::RemoveFolderLink(JoinPath(srv.Dir(), "nodes/ADOS/DOSC/KELV"));
}

// In a sanitizer build the sanitizer would catch the SIGSEGV this test sends
// and end the program its own way; the program's handler is what is tested.
const std::string kLeaveSegvToTheProgram =
    "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0\" "
    "TSAN_OPTIONS=\"${TSAN_OPTIONS:+$TSAN_OPTIONS:}handle_segv=0\"; ";

TEST_F(ConsoleE2E, TheTerminalIsRestoredWhenTheSessionEnds) {
  TServerDir srv;
  srv.WriteIni();
  TConsolePane local(srv.Dir(), "local");
  ASSERT_TRUE(
      local.Start(ConsoleCommand(KelvsrvIn(srv), JoinPath(srv.Dir(), "local.pid")), 100, 30));
  ASSERT_TRUE(local.WaitFor("listening for telnet on port")) << local.Screen();
  for (int i = 0; i < 100 && !srv.FileExists("kelvsrv.key"); ++i) plat::SleepMs(50);
  TConsolePane attached(srv.Dir(), "attached");
  ASSERT_TRUE(
      attached.Start(ConsoleCommand(KelvsrvIn(srv), JoinPath(srv.Dir(), "attached.pid")), 100, 30));
  ASSERT_TRUE(attached.WaitFor("Attached to the KELV Server")) << attached.Screen();

  // A console that dies of a fatal signal puts the terminal back first.
  TConsolePane crashed(srv.Dir(), "crashed");
  ASSERT_TRUE(crashed.Start(
      "ulimit -c 0; " + kLeaveSegvToTheProgram +
          ConsoleCommand(KelvsrvIn(srv), JoinPath(srv.Dir(), "crashed.pid")),
      100, 30));
  ASSERT_TRUE(crashed.WaitFor("Attached to the KELV Server")) << crashed.Screen();
  RunToEnd("kill", {"-SEGV", Pid(srv, "crashed.pid")}, 5000);
  EXPECT_TRUE(crashed.WaitFor("EXIT=139")) << crashed.Screen();
  EXPECT_TRUE(crashed.WaitFor("TERMINAL=COOKED")) << crashed.Screen();

  // Shutdown of the session (SIGTERM) closes an attached console only.
  RunToEnd("kill", {"-TERM", Pid(srv, "attached.pid")}, 5000);
  EXPECT_TRUE(attached.WaitFor("EXIT=0")) << attached.Screen();
  EXPECT_TRUE(attached.WaitFor("TERMINAL=COOKED")) << attached.Screen();
  EXPECT_TRUE(Listening(srv.TelnetPort()));

  // The server's own console: the server saves and stops.
  RunToEnd("kill", {"-TERM", Pid(srv, "local.pid")}, 5000);
  EXPECT_TRUE(local.WaitFor("Stopping KELV Server: players are being saved...")) << local.Screen();
  EXPECT_TRUE(local.WaitFor("EXIT=0")) << local.Screen();
  EXPECT_TRUE(local.WaitFor("TERMINAL=COOKED")) << local.Screen();
  EXPECT_NE(srv.ReadFile("kelvsrv.log").find("stopped"), std::string::npos);
}

}  // namespace
}  // namespace e2e
