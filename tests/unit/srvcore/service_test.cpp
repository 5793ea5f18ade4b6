// The service operations against a fake service manager: what they ask of
// the manager, in which order, and what they tell the operator.
#include "server/srvcore/service.h"

#include <gtest/gtest.h>

#include "server/srvutil/settings.h"

namespace {

using plat::TSvcResult;
using plat::TSvcState;

// One service in a fake manager. Stops take `stopPolls` looks at the state.
struct TFakeSystem {
  // Open checks this before openFails, so a denied manager reports AccessDenied even when another
  // open failure is also set.
  bool denied = false;               // the manager refuses full access
  TSvcResult::Kind openFails = TSvcResult::Kind::Ok;  // any other failure to open it
  bool exists = false;
  TSvcState state = TSvcState::Stopped;
  std::string program, dir;  // the configured command line
  bool recoverySet = false;
  int stopPolls = 1;    // looks at the state until a stop completes; -1 never
  // Countdown of remaining state looks, loaded from stopPolls by SendStop; values of zero or below
  // mean no stop is pending, so a stopPolls of -1 leaves the service Stopping for good.
  int pendingStop = -1;
  TSvcResult::Kind startFails = TSvcResult::Kind::Ok;
  TSvcResult::Kind deleteFails = TSvcResult::Kind::Ok;
  // Every fake call except State is appended here, so the tests can check the exact order of
  // requests without polling adding noise.
  std::vector<std::string> calls;
};

// A result of the given kind; Ok keeps the text empty and counts as success, and any other kind
// carries the fixed text that the expected operator messages quote.
TSvcResult Fail(TSvcResult::Kind kind) {
  TSvcResult r;
  r.kind = kind;
  if (kind != TSvcResult::Kind::Ok) r.text = "The fake says no (99)";
  return r;
}

class TFakeManager : public plat::TServiceManager {
 public:
  explicit TFakeManager(TFakeSystem& s) : s_(s) {}
  TSvcResult Open() override {
    s_.calls.push_back("open");
    if (s_.denied) return Fail(TSvcResult::Kind::AccessDenied);
    return Fail(s_.openFails);
  }
  // With NoManager set, the state says whether a unit exists despite the absent manager: NoManager
  // if one does, NotInstalled if not.
  TSvcState State() override {
    if (s_.openFails == TSvcResult::Kind::NoManager)
      return s_.exists ? TSvcState::NoManager : TSvcState::NotInstalled;
    if (!s_.exists) return TSvcState::NotInstalled;
    // Each look advances a pending stop; with stopPolls 3, SendStop sets 3, and the looks leave 2,
    // then 1, then 0, so the third look is the first to see Stopped.
    if (s_.pendingStop > 0 && --s_.pendingStop == 0) s_.state = TSvcState::Stopped;
    return s_.state;
  }
  // Creating over an existing service fails with Exists, which is what sends the install down the
  // open, stop and reconfigure path.
  TSvcResult Create(const plat::TServiceSpec& spec) override {
    s_.calls.push_back("create");
    if (s_.exists) return Fail(TSvcResult::Kind::Exists);
    s_.exists = true;
    s_.state = TSvcState::Stopped;
    Configure(spec);
    return {};
  }
  TSvcResult OpenExisting() override {
    s_.calls.push_back("open service");
    return Fail(s_.exists ? TSvcResult::Kind::Ok : TSvcResult::Kind::Missing);
  }
  TSvcResult Reconfigure(const plat::TServiceSpec& spec) override {
    s_.calls.push_back("reconfigure");
    Configure(spec);
    return {};
  }
  TSvcResult SetDescriptionAndRecovery(const plat::TServiceSpec&) override {
    s_.calls.push_back("recovery");
    s_.recoverySet = true;
    return {};
  }
  // Stopping a stopped service fails; otherwise the service goes to Stopping and finishes only
  // after stopPolls looks at its state.
  TSvcResult SendStop() override {
    s_.calls.push_back("stop");
    if (s_.state == TSvcState::Stopped) return Fail(TSvcResult::Kind::Failed);
    s_.state = TSvcState::Stopping;
    s_.pendingStop = s_.stopPolls;
    return {};
  }
  // A second start returns AlreadyRunning, which StartService reports as running with code 0 in
  // the Start table.
  TSvcResult Start() override {
    s_.calls.push_back("start");
    if (s_.state == TSvcState::Running) return Fail(TSvcResult::Kind::AlreadyRunning);
    if (s_.startFails != TSvcResult::Kind::Ok) return Fail(s_.startFails);
    s_.state = TSvcState::Running;
    return {};
  }
  TSvcResult Delete() override {
    s_.calls.push_back("delete");
    if (s_.deleteFails != TSvcResult::Kind::Ok) return Fail(s_.deleteFails);
    s_.exists = false;
    return {};
  }

 private:
  // Keeps the command line and folder so the tests can see whether an install rewrote them.
  void Configure(const plat::TServiceSpec& spec) {
    s_.program = spec.Program;
    s_.dir = spec.ServerDir;
  }
  // A reference to the fixture's system, so every manager MakeManager builds shares one state that
  // outlives each manager.
  TFakeSystem& s_;
};

// The Windows words, so that the texts are the ones the operator reads there.
const plat::TServiceWords kWindowsWords = {
    "the Service Control Manager",
    "Windows service",
    "Windows",
    "administrator",
    "an administrator",
    "Windows",
    "Open KELV Server (console) from the Start menu to see the service's console.",
    "To run the server again, open KELV Server (console) from the Start menu.",
    "the result shows in a new window",
};

// Each hook of the service environment is a lambda that records into the fields below, so no real
// manager, sleep, elevation or console is touched.
class ServiceTest : public testing::Test {
 protected:
  void SetUp() override {
    // Kept with its trailing separator; this is the form that appears in the "already running in"
    // message.
    ServerDir = "C:\\KELV\\";
    env.MakeManager = [this] { return std::make_unique<TFakeManager>(sys); };
    env.Say = [this](const std::string& line) { said.push_back(line); };
    env.ServerRunning = [this] { return consoleServer; };
    env.StopConsoleServer = [this] {
      consoleStops++;
      consoleServer = false;
    };
    // Records what the elevated run would get, stores elevatedExit as its exit code, and fails
    // with the elevation kind; an Ok result lets ServiceAction return that code.
    env.RunElevated = [this](const std::vector<std::string>& args, bool wait, int* code) {
      elevatedArgs = args;
      elevatedWaited = wait;
      *code = elevatedExit;
      return Fail(elevation);
    };
    // Adds up the requested waits instead of waiting, so slept measures the total time the code
    // would have slept.
    env.Sleep = [this](int ms) { slept += ms; };
    env.WaitForEnter = [this] { enters++; };
    // The program and folder here are what the fake records as sys.program and sys.dir, and the
    // folder is what elevated runs get after -d.
    env.Spec = {"KELVServer", "KELV Server", "Kelvmoor game server", "C:\\KELV\\kelvsrv.exe",
                "C:\\KELV"};
    env.Words = kWindowsWords;
  }

  TFakeSystem sys;
  TServiceEnv env;
  std::vector<std::string> said;
  bool consoleServer = false;
  int consoleStops = 0;
  std::vector<std::string> elevatedArgs;
  bool elevatedWaited = false;
  int elevatedExit = 0;
  TSvcResult::Kind elevation = TSvcResult::Kind::Ok;
  int slept = 0;
  int enters = 0;
};

using Lines = std::vector<std::string>;

TEST_F(ServiceTest, InstallCreatesConfiguresAndStarts) {
  EXPECT_EQ(InstallService(env), 0);
  // No reconfigure step: Create already stored the command line when the service was new.
  EXPECT_EQ(sys.calls, (Lines{"open", "create", "recovery", "start"}));
  EXPECT_EQ(said, (Lines{"Installed the \"KELV Server\" service (starts with Windows).",
                         "Started it."}));
  EXPECT_EQ(sys.state, TSvcState::Running);
  EXPECT_EQ(sys.program, "C:\\KELV\\kelvsrv.exe");
  EXPECT_TRUE(sys.recoverySet);
}

TEST_F(ServiceTest, InstallOverAnExistingServiceStopsAndRewritesIt) {
  sys.exists = true;
  sys.state = TSvcState::Running;
  sys.program = "D:\\OLD\\kelvsrv.exe";
  sys.dir = "D:\\OLD";
  sys.stopPolls = 3;
  EXPECT_EQ(InstallService(env), 0);
  // The failed create leads to opening the existing service, stopping it, then rewriting its
  // command line before recovery and start.
  EXPECT_EQ(sys.calls, (Lines{"open", "create", "open service", "stop", "reconfigure", "recovery",
                              "start"}));
  EXPECT_EQ(sys.program, "C:\\KELV\\kelvsrv.exe");
  EXPECT_EQ(sys.dir, "C:\\KELV");
  EXPECT_EQ(sys.state, TSvcState::Running);
  EXPECT_EQ(slept, 2 * 500);  // looked at every half second until it stopped
  EXPECT_EQ(said.back(), "Started it.");
}

// Plain InstallService neither stops the console server nor starts the service while one runs.
TEST_F(ServiceTest, InstallWhileAConsoleServerRunsLeavesTheServiceStopped) {
  consoleServer = true;
  EXPECT_EQ(InstallService(env), 0);
  EXPECT_EQ(said, (Lines{"Installed the \"KELV Server\" service (starts with Windows).",
                         "A server is already running in C:\\KELV\\: stop it (kelvsrv -stop), "
                         "then start the service."}));
  EXPECT_EQ(sys.state, TSvcState::Stopped);
  EXPECT_EQ(consoleStops, 0);
}

// The command-line action stops the console server before installing, so the service can then be
// started.
TEST_F(ServiceTest, InstallFromTheCommandLineStopsTheConsoleServerFirst) {
  consoleServer = true;
  EXPECT_EQ(ServiceAction(env, "-install", false), 0);
  EXPECT_EQ(consoleStops, 1);
  EXPECT_EQ(said.front(),
            "Stopping the server running in its console window (players are saved first)...");
  EXPECT_EQ(said.back(), "Started it.");
  EXPECT_EQ(sys.state, TSvcState::Running);
}

TEST_F(ServiceTest, InstallOverTheRunningServiceLeavesItsServerAlone) {
  // The server in this folder is the service itself: it is not asked to stop
  // as a console server; the install stops and restarts the service instead.
  sys.exists = true;
  sys.state = TSvcState::Running;
  consoleServer = true;
  sys.stopPolls = 1;
  // The console stop no longer clears the flag and ServerRunning follows the fake service's state,
  // so the server seen running is the service itself.
  env.StopConsoleServer = [this] { consoleStops++; };
  env.ServerRunning = [this] { return sys.state == TSvcState::Running; };
  EXPECT_EQ(ServiceAction(env, "-install", false), 0);
  EXPECT_EQ(consoleStops, 0);
  EXPECT_EQ(said.back(), "Started it.");
}

TEST_F(ServiceTest, InstallFailures) {
  sys.openFails = TSvcResult::Kind::Failed;
  EXPECT_EQ(InstallService(env), 1);
  EXPECT_EQ(said, (Lines{"Unable to open the Service Control Manager: The fake says no (99). "
                         "Run this as an administrator."}));

  said.clear();
  sys.openFails = TSvcResult::Kind::Ok;
  sys.startFails = TSvcResult::Kind::Failed;
  // A start failure after a good install still returns 0, with the failure as the last line.
  EXPECT_EQ(InstallService(env), 0);
  EXPECT_EQ(said.back(), "Unable to start it: The fake says no (99)");
}

TEST_F(ServiceTest, UninstallOfAMissingServiceSucceeds) {
  EXPECT_EQ(UninstallService(env), 0);
  EXPECT_EQ(said, (Lines{"The service is not installed."}));
  EXPECT_EQ(sys.calls, (Lines{"open", "open service"}));
}

TEST_F(ServiceTest, UninstallStopsThenRemoves) {
  sys.exists = true;
  sys.state = TSvcState::Running;
  EXPECT_EQ(UninstallService(env), 0);
  EXPECT_EQ(said, (Lines{"Stopping the service (players are saved first)...",
                         "Removed the \"KELV Server\" service."}));
  EXPECT_FALSE(sys.exists);
}

// With stopPolls -1 the service never leaves Stopping; the 60000 ms total means 120 looks at 500
// ms each before giving up and deleting anyway.
TEST_F(ServiceTest, UninstallOfAServiceThatDoesNotStopStillRemovesIt) {
  sys.exists = true;
  sys.state = TSvcState::Running;
  sys.stopPolls = -1;
  EXPECT_EQ(UninstallService(env), 0);
  EXPECT_EQ(slept, 60000);  // a minute of half-second looks, without real waiting
  EXPECT_EQ(said, (Lines{"Stopping the service (players are saved first)...",
                         "It did not stop in time.", "Removed the \"KELV Server\" service."}));
}

TEST_F(ServiceTest, UninstallThatCannotDelete) {
  sys.exists = true;
  sys.deleteFails = TSvcResult::Kind::Failed;
  EXPECT_EQ(UninstallService(env), 1);
  EXPECT_EQ(said, (Lines{"Unable to remove the service: The fake says no (99)"}));
}

TEST_F(ServiceTest, Start) {
  struct Case {
    bool exists;
    TSvcState state;
    TSvcResult::Kind startFails;
    int code;
    std::string line;
  };
  const Case cases[] = {
      {false, TSvcState::Stopped, TSvcResult::Kind::Ok, 1,
       "The service is not installed (kelvsrv -install)."},
      {true, TSvcState::Stopped, TSvcResult::Kind::Ok, 0, "The service is running."},
      {true, TSvcState::Running, TSvcResult::Kind::Ok, 0, "The service is running."},
      {true, TSvcState::Stopped, TSvcResult::Kind::Failed, 1,
       "Unable to start the service: The fake says no (99)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A fresh system per case, so calls, existence and any pending stop do not carry over between
    // cases.
    sys = TFakeSystem();
    sys.exists = c.exists;
    sys.state = c.state;
    sys.startFails = c.startFails;
    said.clear();
    EXPECT_EQ(StartService(env), c.code);
    EXPECT_EQ(said, Lines{c.line});
  }
}

// Any state outside the named ones, Other here, reads as "installed".
TEST_F(ServiceTest, StateNames) {
  const std::pair<TSvcState, const char*> cases[] = {
      {TSvcState::NotInstalled, "not installed"}, {TSvcState::Stopped, "stopped"},
      {TSvcState::Starting, "starting"},          {TSvcState::Stopping, "stopping"},
      {TSvcState::Running, "running"},            {TSvcState::Other, "installed"},
  };
  for (const auto& c : cases) EXPECT_EQ(ServiceStateName(c.first), c.second);
  EXPECT_EQ(ServiceStateText(env), "not installed");
  sys.exists = true;
  sys.state = TSvcState::Running;
  EXPECT_EQ(ServiceStateText(env), "running");
}

// Access denied on open ends the direct attempt after one call; the action reruns elevated with
// the folder and -pause, and its exit code becomes the result.
TEST_F(ServiceTest, WithoutRightsTheActionRunsElevatedAndReturnsItsCode) {
  sys.denied = true;
  elevatedExit = 7;
  EXPECT_EQ(ServiceAction(env, "-uninstall", true), 7);
  EXPECT_EQ(said, (Lines{"This needs administrator rights: Windows will ask."}));
  EXPECT_EQ(elevatedArgs, (Lines{"-uninstall", "-d", "C:\\KELV", "-pause"}));
  EXPECT_TRUE(elevatedWaited);
  EXPECT_EQ(sys.calls, (Lines{"open"}));  // nothing else happens here
  // No local Enter wait: the pause is passed on to the elevated run.
  EXPECT_EQ(enters, 0);
}

TEST_F(ServiceTest, RefusedElevation) {
  sys.denied = true;
  const std::pair<TSvcResult::Kind, const char*> cases[] = {
      {TSvcResult::Kind::Cancelled, "Cancelled: it needs administrator rights."},
      {TSvcResult::Kind::Failed, "Unable to run it as administrator: The fake says no (99)"},
  };
  for (const auto& c : cases) {
    elevation = c.first;
    said.clear();
    EXPECT_EQ(ServiceAction(env, "-start", false), 1);
    EXPECT_EQ(said.back(), c.second);
    // Without pause the elevated arguments carry no -pause.
    EXPECT_EQ(elevatedArgs, (Lines{"-start", "-d", "C:\\KELV"}));
  }
}

TEST_F(ServiceTest, PauseShowsWhatComesNextAndWaitsForEnter) {
  env.Console = true;
  EXPECT_EQ(ServiceAction(env, "-install", true), 0);
  // With a console and pause, the output ends with a blank line, the follow-up hint from the
  // words, and the Enter prompt.
  EXPECT_EQ(Lines(said.end() - 3, said.end()),
            (Lines{"", "Open KELV Server (console) from the Start menu to see the service's console.",
                   "Press Enter to close this window."}));
  EXPECT_EQ(enters, 1);

  said.clear();
  EXPECT_EQ(ServiceAction(env, "-start", true), 0);
  EXPECT_EQ(said, (Lines{"The service is running.", "", "Press Enter to close this window."}));

  said.clear();
  env.Console = false;  // no console: nobody to press Enter
  EXPECT_EQ(ServiceAction(env, "-uninstall", true), 0);
  // The -start call above already waited once; without a console the uninstall adds no wait and no
  // prompt line.
  EXPECT_EQ(enters, 2);
  EXPECT_EQ(said.back(), "Removed the \"KELV Server\" service.");
}

// Without systemd (a container, WSL) no action can work and rights would
// not help: each says so, without asking for them, and tells what to do
// instead; the state tells an installed unit from none.
TEST_F(ServiceTest, WithoutTheServiceManagerEachActionSaysWhatToDoInstead) {
  // The words and folder switch to systemd so the message reads as it would on that platform.
  env.Words.Manager = "systemd";
  env.Words.Kind = "systemd service";
  env.Spec.ServerDir = "/srv/kelv";
  sys.denied = false;
  // Open now fails with NoManager, and State maps an existing unit to NoManager instead of a plain
  // state.
  sys.openFails = TSvcResult::Kind::NoManager;
  for (const char* action : {"-install", "-start", "-uninstall"}) {
    SCOPED_TRACE(action);
    said.clear();
    elevatedArgs.clear();
    EXPECT_EQ(ServiceAction(env, action, false), 1);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0],
              "The fake says no (99), so the server cannot be a systemd service here. Run it "
              "under this computer's own supervisor instead (a container's entry point, runit, "
              "s6, a WSL start-up command): kelvsrv -d /srv/kelv");
    // No advice to gain rights, since they would not help without the manager.
    EXPECT_EQ(said[0].find("Run this as"), std::string::npos);
    EXPECT_TRUE(elevatedArgs.empty()) << "no elevation asked for";
  }
  EXPECT_EQ(ServiceStateText(env), "not installed");
  sys.exists = true;
  // An existing unit without its manager reads as installed but with the manager not running.
  EXPECT_EQ(ServiceStateText(env), "installed, but systemd is not running");
}

}  // namespace
