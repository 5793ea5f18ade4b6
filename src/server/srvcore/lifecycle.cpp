#include "server/srvcore/lifecycle.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/runfile.h"
#include "server/srvbbs/bbses.h"
#include "server/srvconn/gamedir.h"
#include "server/srvconn/relay.h"
#include "server/srvconn/session.h"
#include "server/srvconn/slots.h"
#include "server/srvcore/adminport.h"
#include "server/srvcore/listeners.h"
#include "server/srvutil/log.h"
#include "server/srvutil/settings.h"
#include "server/srvutil/users.h"
#include "server/srvssh/sshgate.h"
#include "server/srvweb/webgate.h"

namespace {

// One start or stop sequence at a time: the main thread, the service and a
// restart thread may each run one.
std::mutex gLifeMu;
plat::TRunFile gRunFile;
std::atomic<bool> gShuttingDown{false};
std::atomic<bool> gRestarting{false};
// Set by the final StopServer: a restart that has not begun yet must not
// bring the server back after it.
std::atomic<bool> gFinalStop{false};
std::atomic<bool> gAsService{false};
std::atomic<int> gTelnetPort{0};
std::atomic<int> gRLoginPort{0};
std::atomic<int> gWebPort{0};
std::atomic<bool> gStarted{false};
std::atomic<uint64_t> gStartTick{0};

// Watches for kelvsrv.stop, the request of `kelvsrv -stop` in another process.
class TStopWatch : public TThread {
 protected:
  void Execute() override {
    while (!Terminated()) {
      uint64_t due = plat::TickCount64() + LifecycleTimes().StopWatchMs;
      while (!Terminated() && plat::TickCount64() < due) plat::SleepMs(50);
      if (Terminated()) break;
      if (plat::FileExists(StopFilePath())) {
        plat::RemoveFile(StopFilePath());
        Log("kelvsrv.stop found");
        SignalStop();
      }
    }
  }
};
TStopWatch* gStopWatch = nullptr;

void ReleaseRunFile() {
  if (gRunFile.Held()) gRunFile.ReleaseAndDelete();
}

bool StartLocked() {
  if (!gRunFile.Acquire(RunFilePath())) {
    Log("KELV Server is already running in " + ServerDir);
    return false;
  }
  if (plat::FileExists(StopFilePath())) plat::RemoveFile(StopFilePath());

  if (const TResult settings = LoadSettings(); !settings.ok()) {
    // The text already says what failed and where ("unable to write ...").
    Log(settings.message);
    ReleaseRunFile();
    return false;
  }
  if (const TResult users = LoadUsers(); !users.ok()) {
    Log("unable to read users.dat: " + users.message);
    ReleaseRunFile();
    return false;
  }
  if (const TResult bbses = LoadBBSes(); !bbses.ok()) {
    Log("unable to read bbses.dat: " + bbses.message);
    ReleaseRunFile();
    return false;
  }
  const TCfgSnapshot cfg = CurrentCfg();
  SetSlotCount(cfg->MaxConnections);

  gStartTick = plat::TickCount64();
  gStarted = true;
  Log(std::string("KELV Server ") + kServerVersion + " starting in " + ServerDir +
      (gAsService ? " (service)" : "") + (ServerDirNote.empty() ? "" : " (" + ServerDirNote + ")"));
  if (cfg->Games.empty()) Log("no games set up: add a [Game A] section to kelvsrv.ini");
  for (const TGameCfg& game : cfg->Games) {
    FillGameDir(cfg->Template, game);  // logs what it could not make or copy; the start goes on
    Logf("game %c: %s (%s)", game.Letter, game.Name.c_str(), game.Dir.c_str());
  }
  if (!plat::FileExists(cfg->GameExe)) Log("warning: " + cfg->GameExe + " not found");

  gTelnetPort = 0;
  gRLoginPort = 0;
  gWebPort = 0;
  if (cfg->TelnetEnabled && OpenListener(cfg->Bind, cfg->TelnetPort, true))
    gTelnetPort = cfg->TelnetPort;
  if (cfg->RLoginEnabled && OpenListener(cfg->Bind, cfg->RLoginPort, false))
    gRLoginPort = cfg->RLoginPort;
  const bool web = cfg->WebEnabled && OpenWebListener(cfg->Bind, cfg->WebPort);
  gWebPort = web ? cfg->WebPort : 0;
  const bool ssh = cfg->SSHEnabled && OpenSshListener(ServerDir, cfg->Bind, cfg->SSHPort);
  if (gTelnetPort == 0 && gRLoginPort == 0 && !web && !ssh) {
    Log("nothing to listen on - stopping");
    ReleaseRunFile();
    return false;
  }

  if (cfg->RLoginEnabled && cfg->RLoginAllow.empty())
    Log("note: RLoginAllow is blank, so anyone can rlogin as any user name");
  if (cfg->RLoginEnabled && cfg->BBSSignup && cfg->PublicAddress.empty())
    Log("note: PublicAddress is blank, so the BBS sign-up screen can't show this server's "
        "address");
  OpenAdminPort();
  gStopWatch = new TStopWatch();
  gStopWatch->Start();
  return true;
}

bool SessionsAlive() {
  return ConnectionCount() >= 1 || LiveSessionCount() > 0 || LiveAdminSessionCount() > 0 ||
         LiveWebConnections() > 0 || LiveSshConnections() > 0;
}

void StopLocked() {
  if (gShuttingDown.exchange(true)) return;
  Log("shutting down");
  CloseListeners();
  CloseAdminPort();
  if (gStopWatch) {
    gStopWatch->Terminate();
    gStopWatch->WaitFor();
    delete gStopWatch;
    gStopWatch = nullptr;
  }
  KickAllForStop("The server is restarting - back in a moment.");
  // Session threads read the settings record and the stores: none may
  // outlive the stop, or a restart would reload the record under them.
  uint64_t started = plat::TickCount64();
  while (SessionsAlive() &&
         plat::TickCount64() - started < static_cast<uint64_t>(LifecycleTimes().StopWaitMs))
    plat::SleepMs(100);
  int left = std::max(ConnectionCount(), LiveSessionCount());
  if (left > 0) Logf("%d connection(s) still closing", left);
  (void)FlushUsers();  // log-on counters not yet written; a failure is logged
  FlushLog();    // and the counts of caller lines folded so far
  Log("stopped");
  gTelnetPort = 0;
  gRLoginPort = 0;
  gWebPort = 0;
  ReleaseRunFile();
}

// Runs the stop and start sequences again inside this process; frees itself.
class TRestartThread : public TThread {
 public:
  TRestartThread() : TThread(true) {}

 protected:
  void Execute() override {
    {
      std::lock_guard<std::mutex> lock(gLifeMu);
      if (!gFinalStop && !StopEvent().IsSet()) {
        Log("restarting");
        StopLocked();
        gShuttingDown = false;
        if (!StartLocked()) {
          Log("the server did not start again: stopping");
          SignalStop();
        }
      }
    }
    gRestarting = false;
  }
};

}  // namespace

TLifecycleTimes& LifecycleTimes() {
  static TLifecycleTimes times;
  return times;
}

TEvent& StopEvent() {
  // Never freed: a control-handler thread may still set it while the
  // process exits.
  static TEvent* event = new TEvent();
  return *event;
}

void SignalStop() { StopEvent().Set(); }

std::string RunFilePath() { return ServerDir + "kelvsrv.run"; }
std::string StopFilePath() { return ServerDir + "kelvsrv.stop"; }

bool StartServer() {
  std::lock_guard<std::mutex> lock(gLifeMu);
  gFinalStop = false;
  gShuttingDown = false;
  return StartLocked();
}

void StopServer() {
  gFinalStop = true;
  {
    std::lock_guard<std::mutex> lock(gLifeMu);
    StopLocked();
  }
  // A restart requested just before the stop only has to see gFinalStop and
  // end; do not let the process exit under it.
  uint64_t started = plat::TickCount64();
  while (gRestarting && plat::TickCount64() - started < 5000) plat::SleepMs(20);
  // The process ends after this: no session may still be running then, or it
  // would use the stores and the log as they are destroyed. Sessions whose
  // games are still saving get the game's quit time and a little more.
  started = plat::TickCount64();
  const uint64_t more = static_cast<uint64_t>(std::max(DoorQuitMs(), 0)) + 5000;
  while (SessionsAlive() && plat::TickCount64() - started < more) plat::SleepMs(50);
  // A session that logged on during the stop left its counters pending: they
  // are written now, not by the group commit while the process exits.
  (void)FlushUsers();  // a failure is logged
  if (SessionsAlive()) {
    Logf("%d session(s) did not end: leaving without them",
         std::max(LiveSessionCount(), LiveAdminSessionCount()));
    std::_Exit(0);
  }
}

void RequestRestart() {
  if (gShuttingDown || gFinalStop) return;
  bool expected = false;
  if (!gRestarting.compare_exchange_strong(expected, true)) return;
  TRestartThread* thread = nullptr;
  try {
    thread = new TRestartThread();
    thread->Start();
  } catch (const std::exception& e) {
    delete thread;
    gRestarting = false;
    Log(std::string("unable to restart: ") + e.what());
  }
}

bool ShuttingDown() { return gShuttingDown; }
bool Restarting() { return gRestarting; }

void SetRunningAsService(bool on) { gAsService = on; }
bool RunningAsService() { return gAsService; }
int TelnetPortInUse() { return gTelnetPort; }
int RLoginPortInUse() { return gRLoginPort; }
int WebPortInUse() { return gWebPort; }

long long UptimeSeconds() {
  if (!gStarted) return 0;
  return static_cast<long long>((plat::TickCount64() - gStartTick + 500) / 1000);
}
