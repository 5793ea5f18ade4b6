// The server as a service of the system's service manager: installing,
// removing and starting it (with elevation when this process lacks the
// rights), its state for the console, and the service process itself. The
// manager is reached through plat::TServiceManager, so this one piece of
// logic serves the Windows SCM and systemd alike, and tests drive it with a
// fake manager.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/service.h"

extern const char kServiceName[];         // "KELVServer"
extern const char kServiceDisplayName[];  // "KELV Server"

// Everything the service operations reach outside themselves.
struct TServiceEnv {
  std::function<std::unique_ptr<plat::TServiceManager>()> MakeManager;
  std::function<void(const std::string&)> Say;
  std::function<bool()> ServerRunning;  // the run-file test of the server folder
  std::function<void()> StopConsoleServer;  // the quiet -stop request
  std::function<plat::TSvcResult(const std::vector<std::string>&, bool, int*)> RunElevated;
  std::function<void(int ms)> Sleep;
  std::function<void()> WaitForEnter;
  bool Console = false;
  plat::TServiceSpec Spec;
  plat::TServiceWords Words{};
};

// The real system, for the server folder in ServerDir.
TServiceEnv SystemServiceEnv();

// "not installed", "stopped", "starting", "stopping", "running" or "installed".
std::string ServiceStateName(plat::TSvcState state);
std::string ServiceStateText(TServiceEnv& env);

int InstallService(TServiceEnv& env);
int UninstallService(TServiceEnv& env);
int StartService(TServiceEnv& env);

// -install, -uninstall or -start from the command line: elevates when the
// manager refuses this process, stops a console server before an install,
// and waits for Enter afterwards when `pause` is set. The exit code.
int ServiceAction(TServiceEnv& env, const std::string& action, bool pause);

// Runs elevated without waiting, for the console; reports the refusal.
// 1 when it could not be run, else 0 (or the run's exit code where the
// elevated run uses this terminal and is waited for).
int RunElevatedReported(TServiceEnv& env, const std::vector<std::string>& args, bool wait);

// -service: hands this process to the manager's dispatcher, which runs the
// server until the manager stops it. The exit code.
int RunAsService();
