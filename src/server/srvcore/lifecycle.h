// Starting, stopping and restarting the server inside this process, and the
// run, stop and key files that let other processes find and stop it.
#pragma once
#include <string>

#include "common/thread.h"
#include "server/srvutil/settings.h"

// Set once to end the server process; never reset.
TEvent& StopEvent();
void SignalStop();

bool IsServerRunning(const std::string& serverDir);
bool StartServer();
void StopServer();
void RequestRestart();
bool ShuttingDown();
bool Restarting();
// The -stop request from another process; quiet prints nothing. 0 or 1.
int StopRequest(bool quiet);

void SetRunningAsService(bool on);
bool RunningAsService();
int TelnetPortInUse();
// The web terminal's port while its listener is open, else 0.
int WebPortInUse();
int RLoginPortInUse();
long long UptimeSeconds();
std::string AdminKey();

std::string RunFilePath();   // ServerDir + "kelvsrv.run"
std::string StopFilePath();  // ServerDir + "kelvsrv.stop"

// The protocol's long waits; tests shorten them.
struct TLifecycleTimes {
  int StopWaitMs = 20000;     // connections closing during a stop
  int StopRequestWaits = 60;  // one-second waits of -stop
  int StopRequestWaitMs = 1000;
  int StopWatchMs = 1000;  // how often the stop file is looked for
};
TLifecycleTimes& LifecycleTimes();
