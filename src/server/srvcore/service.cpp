/*
 * Installs, removes and starts the server as a system service, and runs it when the manager
 * launches it. Every operation goes through a TServiceEnv, whose functions reach the manager, the
 * console and the run-file test, so the same steps serve the real system (SystemServiceEnv) and a
 * test's replacements. OpenManager opens the manager before each change. InstallService creates
 * the service or, when it exists, stops and reconfigures it; UninstallService stops it before
 * deleting it. ServiceAction picks the operation and re-runs it elevated when access is denied,
 * and ServiceMain reports each state to the manager while the server runs.
 */
#include "server/srvcore/service.h"

#include <iostream>

#include "platform/clock.h"
#include "platform/fs.h"
#include "server/srvcore/lifecycle.h"
#include "server/srvutil/log.h"
#include "server/srvutil/settings.h"

const char kServiceName[] = "KELVServer";
const char kServiceDisplayName[] = "KELV Server";

namespace {

// How long a stop of the service is waited for, and how often it is looked at.
constexpr int kStopPollMs = 500;
// Together up to 120 × 500 ms, about a minute, before WaitStopped gives up.
constexpr int kStopPolls = 120;

// Strips every trailing separator but keeps a root: "/srv/k//" becomes "/srv/k", and "/" stays
// "/".
std::string WithoutTrailingSep(std::string dir) {
  while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  return dir;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Opens the manager with full access, or says why not.
std::unique_ptr<plat::TServiceManager> OpenManager(TServiceEnv& env) {
  // A null result means the reason has already been said; each caller turns it into exit code 1.
  std::unique_ptr<plat::TServiceManager> m = env.MakeManager();
  plat::TSvcResult r = m->Open();
  if (r.ok()) return m;
  if (r.kind == plat::TSvcResult::Kind::NoManager) {
    // A container or WSL: rights would not help, its own supervisor does.
    env.Say(r.text + ", so the server cannot be a " + env.Words.Kind +
            " here. Run it under this computer's own supervisor instead (a container's entry "
            "point, runit, s6, a WSL start-up command): kelvsrv -d " +
            env.Spec.ServerDir);
    return nullptr;
  }
  // Any other failure, access denied among them, gets the advice to run with the rights named in
  // Words.AsWho.
  env.Say(std::string("Unable to open ") + env.Words.Manager + ": " + r.text + ". Run this as " +
          env.Words.AsWho + ".");
  return nullptr;
}

// True as soon as the manager reports Stopped; one last check after the final sleep makes 121
// looks in all.
bool WaitStopped(TServiceEnv& env, plat::TServiceManager& m) {
  for (int i = 0; i < kStopPolls; ++i) {
    if (m.State() == plat::TSvcState::Stopped) return true;
    env.Sleep(kStopPollMs);
  }
  return m.State() == plat::TSvcState::Stopped;
}

}  // namespace

TServiceEnv SystemServiceEnv() {
  TServiceEnv env;
  // A fresh manager per call: ServiceStateText and ServiceAction's rights probe each use their
  // own, apart from the one OpenManager opens.
  env.MakeManager = [] { return plat::MakeServiceManager(kServiceName); };
  env.Say = [](const std::string& line) { std::cout << line << std::endl; };
  env.ServerRunning = [] { return IsServerRunning(ServerDir); };
  env.StopConsoleServer = [] { StopRequest(true); };
  env.RunElevated = plat::RunElevated;
  env.Sleep = plat::SleepMs;
  env.WaitForEnter = [] {
    std::string line;
    std::getline(std::cin, line);
  };
  env.Spec.Name = kServiceName;
  env.Spec.DisplayName = kServiceDisplayName;
  const std::string exe = plat::ExecutablePath();
  // find_last_of gives npos when the path has no separator, and npos + 1 wraps to 0, so the whole
  // path is taken as the name.
  const std::string exeName = exe.substr(exe.find_last_of("/\\") + 1);
  env.Spec.Description =
      "Kelvmoor game server (telnet and rlogin). Run " + exeName + " for its console.";
  env.Spec.Program = exe;
  // Without a trailing separator, the form in which it is passed as the -d argument to an elevated
  // run and shown in the supervisor advice.
  env.Spec.ServerDir = WithoutTrailingSep(ServerDir);
  env.Words = plat::kServiceWords;
  return env;
}

std::string ServiceStateName(plat::TSvcState state) {
  switch (state) {
    case plat::TSvcState::NotInstalled: return "not installed";
    case plat::TSvcState::Stopped: return "stopped";
    case plat::TSvcState::Starting: return "starting";
    case plat::TSvcState::Stopping: return "stopping";
    case plat::TSvcState::Running: return "running";
    case plat::TSvcState::NoManager: return "installed, but its service manager is not running";
    default: return "installed";
  }
}

std::string ServiceStateText(TServiceEnv& env) {
  const plat::TSvcState state = env.MakeManager()->State();
  // Uses this system's own name for its manager, where ServiceStateName has only a general phrase.
  if (state == plat::TSvcState::NoManager)
    return std::string("installed, but ") + env.Words.Manager + " is not running";
  return ServiceStateName(state);
}

int InstallService(TServiceEnv& env) {
  std::unique_ptr<plat::TServiceManager> m = OpenManager(env);
  if (!m) return 1;
  plat::TSvcResult r = m->Create(env.Spec);
  // Exists is not an error: the service is opened and reconfigured below, and r then holds that
  // result instead.
  if (r.kind == plat::TSvcResult::Kind::Exists) {
    // Rewritten in place: the folder or the program may have moved.
    r = m->OpenExisting();
    if (r.ok()) {
      // Stopped before it is reconfigured; Reconfigure runs whether or not the wait saw it stop.
      m->SendStop();
      WaitStopped(env, *m);
      r = m->Reconfigure(env.Spec);
    }
  }
  if (!r.ok()) {
    env.Say("Unable to install the service: " + r.text);
    return 1;
  }
  m->SetDescriptionAndRecovery(env.Spec);
  env.Say("Installed the " + Quoted(kServiceDisplayName) + " service (starts with " +
          env.Words.StartsWith + ").");
  // A console server holds the run file, so starting the service is left to the sysop; the install
  // still counts as done, with exit code 0.
  if (env.ServerRunning()) {
    env.Say("A server is already running in " + ServerDir +
            ": stop it (kelvsrv -stop), then start the service.");
    return 0;
  }
  r = m->Start();
  // AlreadyRunning counts as started.
  if (!r.ok() && r.kind != plat::TSvcResult::Kind::AlreadyRunning)
    env.Say("Unable to start it: " + r.text);
  else
    env.Say("Started it.");
  return 0;
}

int UninstallService(TServiceEnv& env) {
  std::unique_ptr<plat::TServiceManager> m = OpenManager(env);
  if (!m) return 1;
  plat::TSvcResult r = m->OpenExisting();
  // Nothing to remove is not a failure, so the exit code is 0.
  if (r.kind == plat::TSvcResult::Kind::Missing) {
    env.Say("The service is not installed.");
    return 0;
  }
  if (!r.ok()) {
    env.Say("Unable to open the service: " + r.text);
    return 1;
  }
  if (m->State() != plat::TSvcState::Stopped) {
    env.Say("Stopping the service (players are saved first)...");
    m->SendStop();
    // Delete follows even when the wait ran out.
    if (!WaitStopped(env, *m)) env.Say("It did not stop in time.");
  }
  r = m->Delete();
  if (!r.ok()) {
    env.Say("Unable to remove the service: " + r.text);
    return 1;
  }
  env.Say("Removed the " + Quoted(kServiceDisplayName) + " service.");
  return 0;
}

int StartService(TServiceEnv& env) {
  std::unique_ptr<plat::TServiceManager> m = OpenManager(env);
  if (!m) return 1;
  // Any failure to open it, not only Missing, is reported as not installed.
  if (!m->OpenExisting().ok()) {
    env.Say("The service is not installed (kelvsrv -install).");
    return 1;
  }
  plat::TSvcResult r = m->Start();
  if (!r.ok() && r.kind != plat::TSvcResult::Kind::AlreadyRunning) {
    env.Say("Unable to start the service: " + r.text);
    return 1;
  }
  env.Say("The service is running.");
  return 0;
}

int RunElevatedReported(TServiceEnv& env, const std::vector<std::string>& args, bool wait) {
  int exitCode = 0;
  plat::TSvcResult r = env.RunElevated(args, wait, &exitCode);
  if (r.kind == plat::TSvcResult::Kind::Cancelled) {
    env.Say(std::string("Cancelled: it needs ") + env.Words.Rights + " rights.");
    return 1;
  }
  if (!r.ok()) {
    env.Say(std::string("Unable to run it as ") + env.Words.Rights + ": " + r.text);
    return 1;
  }
  return exitCode;
}

int ServiceAction(TServiceEnv& env, const std::string& action, bool pause) {
  // A throwaway manager probes the rights. Only AccessDenied sends the action to an elevated run;
  // any other Open failure falls through to the operation, whose OpenManager reports it.
  if (env.MakeManager()->Open().kind == plat::TSvcResult::Kind::AccessDenied) {
    env.Say(std::string("This needs ") + env.Words.Rights + " rights: " + env.Words.Asker +
            " will ask.");
    // The elevated run gets the same action and this server folder, plus -pause so that its own
    // window waits for Enter; it is waited for, and its exit code is returned.
    std::vector<std::string> args{action, "-d", env.Spec.ServerDir};
    if (pause) args.push_back("-pause");
    return RunElevatedReported(env, args, true);
  }
  // The run-file test also sees a server run by the service. A manager state of Running means that
  // server, which the install stops itself, so only a console server is stopped here.
  if (action == "-install" && env.ServerRunning() &&
      env.MakeManager()->State() != plat::TSvcState::Running) {
    env.Say("Stopping the server running in its console window (players are saved first)...");
    env.StopConsoleServer();
  }
  // Any action other than -install and -uninstall starts the service.
  int code = action == "-install"     ? InstallService(env)
             : action == "-uninstall" ? UninstallService(env)
                                      : StartService(env);
  if (pause && env.Console) {
    env.Say("");
    if (action == "-install") env.Say(env.Words.AfterInstall);
    if (action == "-uninstall") env.Say(env.Words.AfterUninstall);
    env.Say("Press Enter to close this window.");
    env.WaitForEnter();
  }
  return code;
}

namespace {

void ServiceMain(const plat::TSvcReport& report) {
  // The manager hears each state as it is reached: Starting, then Running or a failed Stopped,
  // then Stopping and Stopped.
  report(plat::TSvcState::Starting, 15000, 0);
  SetRunningAsService(true);
  SetConsoleEcho(false);
  if (!StartServer()) {
    // The manager shows 1064 for a service that failed while starting.
    report(plat::TSvcState::Stopped, 0, 1064);
    return;
  }
  report(plat::TSvcState::Running, 0, 0);
  // Looks at the stop event once a second until it is set.
  while (!StopEvent().Wait(1000)) {
  }
  report(plat::TSvcState::Stopping, 30000, 0);
  StopServer();
  report(plat::TSvcState::Stopped, 0, 0);
}

}  // namespace

int RunAsService() {
  int exitCode = 0;
  // The lambda is what the dispatcher calls when the manager asks for a stop.
  plat::TSvcResult r = plat::RunServiceDispatcher(kServiceName, ServiceMain,
                                                  [] { SignalStop(); }, &exitCode);
  if (r.ok()) return exitCode;
  // NotFromManager: -service was typed at a command line instead of being started by the manager.
  if (r.kind == plat::TSvcResult::Kind::NotFromManager)
    std::cout << "-service is for " << plat::kServiceWords.Manager << "; use kelvsrv -install."
              << std::endl;
  else
    std::cout << "Unable to start the service dispatcher: " << r.text << std::endl;
  return 1;
}
