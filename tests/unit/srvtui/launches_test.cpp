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

class LaunchTest : public testing::Test {
 protected:
  LaunchTest() : screen(term) {}
  void SetUp() override {
    server_ = plat::MakeTempDir("kelv-launch");
    if (server_.back() != plat::kPathSep) server_ += plat::kPathSep;
    game_ = server_ + "games" + plat::kPathSep + "A";
    plat::CreateDirs(game_);
    link.OnCommand = [this](const std::string& line, std::vector<std::string>& out) {
      if (SameText(line, "gamedir a"))
        out.push_back(game_ + plat::kPathSep + "\t" + configExe + "\t" + dosbox);
      else if (line.rfind("gamedir ", 0) == 0)
        out.push_back("");
    };
  }
  void TearDown() override {
    plat::RemoveFolderLink(server_ + "nodes/ADOS/DOSC/KELV");
    plat::RemoveTree(server_);
  }

  std::vector<std::string> Pane() {
    std::vector<std::string> out;
    for (const TRow& r : screen.Pane().Visible(10, 200)) {
      std::string s = r.Text;
      while (!s.empty() && s.back() == ' ') s.pop_back();
      if (!s.empty()) out.push_back(s);
    }
    return out;
  }
  int LastColour() { return screen.Pane().Visible(1, 80)[0].Fg; }
  // A shell script that writes its folder and arguments to `record`.
  std::string Script(const std::string& name, const std::string& record, int exitCode) {
    std::string path = server_ + name;
    plat::WriteWholeFile(path, "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > '" +
                                   record + "'\nexit " + std::to_string(exitCode) + "\n");
    std::string error;
    plat::TChildProcess chmod;
    chmod.Start("chmod", {"755", path}, "", &error);
    int code;
    chmod.Wait(5000, &code);
    return path;
  }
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
  EXPECT_EQ(term.Suspends, 1);
  EXPECT_EQ(term.Resumes, 1);

  configExe = Script("kelvcfg-fails.sh", record, 3);
  ConfigCommand(c, "A");
  EXPECT_EQ(Pane().back(), "Ran kelvcfg for game A in this terminal; it ended with exit code 3.");
  EXPECT_EQ(LastColour(), kLightRed);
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
    plat::RemoveFile(record);
    DosCommand(c, " a ");
    EXPECT_EQ(Pane().back(), "Opened a DOS prompt for game A (DOSBox-X) in a new window.");
    std::string content;
    ASSERT_TRUE(WaitForFile(record, &content));
    const std::string conf = game_ + plat::kPathSep + "DOSPROMP.CONF";
    EXPECT_EQ(SplitLines(content), (std::vector<std::string>{game_, "-conf", conf, "-fastlaunch"}));
    std::string written;
    ASSERT_TRUE(plat::ReadWholeFile(conf, &written));
    const std::string drive = server_ + "nodes/ADOS/DOSC";
    EXPECT_EQ(written, DosPromptConf('A', {drive, "C:\\KELV\\"}));
    EXPECT_TRUE(plat::DirExists(drive + "/KELV"));
  }
}

TEST_F(LaunchTest, ServiceIsNotInThisBuild) {
  TLaunchContext c{link, screen, server_, true};
  ServiceCommand(c, "install");
  EXPECT_EQ(Pane(),
            std::vector<std::string>{"The service command is not available in this build yet."});
  EXPECT_TRUE(link.Commands.empty());
}

}  // namespace
