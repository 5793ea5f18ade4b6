// How other processes find and stop a server: the run-file test and the
// -stop request through kelvsrv.stop.
#include <iostream>

#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/runfile.h"
#include "server/srvcore/lifecycle.h"
#include "server/srvutil/settings.h"

namespace {

void Say(bool quiet, const std::string& line) {
  if (!quiet) std::cout << line << std::endl;
}

}  // namespace

bool IsServerRunning(const std::string& serverDir) {
  std::string path = serverDir + "kelvsrv.run";
  plat::TRunFile probe;
  if (!probe.Acquire(path)) return true;
  // Just made, or left by a process that died: nobody holds it.
  probe.ReleaseAndDelete();
  return false;
}

int StopRequest(bool quiet) {
  // No server can run in a folder that is not there; without this the run
  // file test (which cannot make its file) would take it for a running one.
  if (!plat::DirExists(ServerDir)) {
    Say(quiet, "The folder " + ServerDir + " does not exist.");
    return 1;
  }
  if (!IsServerRunning(ServerDir)) {
    Say(quiet, "KELV Server is not running.");
    return 0;
  }
  if (!plat::WriteWholeFile(StopFilePath(), "")) {
    // Without the stop file the server never hears the request: waiting for
    // it would only end in "did not stop" without the reason.
    const std::string why = plat::SysErrorText(plat::LastSysError());
    Say(quiet, "Unable to ask KELV Server to stop: cannot write " + StopFilePath() + ": " + why);
    return 1;
  }
  Say(quiet, "Stopping KELV Server...");
  const TLifecycleTimes& times = LifecycleTimes();
  for (int waits = 1;; ++waits) {
    plat::SleepMs(times.StopRequestWaitMs);
    if (!IsServerRunning(ServerDir)) break;
    if (waits >= times.StopRequestWaits) {
      // The stop file stays: the server still acts on it when it sees it.
      Say(quiet, "KELV Server did not stop.");
      return 1;
    }
  }
  if (plat::FileExists(StopFilePath())) plat::RemoveFile(StopFilePath());
  Say(quiet, "Stopped.");
  return 0;
}
