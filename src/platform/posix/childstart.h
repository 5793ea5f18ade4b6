// Starting a program from a forked child (the operator's launches and the
// DOS prompt): everything the child needs is made before the fork, the child
// enters its folder, puts signals back at their defaults, closes every
// descriptor above 2 and execs, and a failure of either step comes back to
// the parent through a close-on-exec pipe.
#pragma once
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/fs.h"

namespace plat {
namespace posix {

// What a child needs, made before fork: after it, a child of a threaded
// process may not allocate.
struct TExecArgs {
  TExecArgs(const std::string& program, const std::vector<std::string>& args);
  std::string exe;
  std::vector<std::string> store;
  std::vector<char*> argv;
  long maxFd = 65536;
};

// Moves a descriptor above 2, keeping it close-on-exec: a process started
// without standard handles gets 0 to 2 back for its own pipes, and a child's
// standard handles would overwrite them. On failure the descriptor is left.
bool LiftAbove2(int* fd);
// A close-on-exec pipe whose ends are both above 2, so that setting up a
// child's standard handles cannot overwrite them (a server started without
// standard handles gets 0 to 2 back from pipe2).
bool ReportPipe(int fds[2], std::string* error);
// In a forked child: /dev/null as standard input, output and error.
void NullStandardHandles();
// In a forked child: the folder, default signals, no stray descriptor, the
// exec; a failure is written to errWrite and the child ends.
[[noreturn]] void ExecOrReport(const TExecArgs& a, const char* workDir, int errWrite);
// Reads the child's report: true when the program started (the pipe closed
// on exec without a word). Closes errRead.
bool StartReported(int errRead, const std::string& workDir, std::string* error);
void WaitChild(pid_t pid, int* status);

// The one fork of every start from here: a report pipe is made, and in the
// child `child(errWrite)` runs, which must end in ExecOrReport (or _exit);
// it may only make async-signal-safe calls, so whatever it needs (the
// TExecArgs) is made before. In the parent: the child's id, with the
// pipe's write end closed and its read end in *errRead for StartReported.
// -1 and *error when no child could be made (nothing is left open).
template <typename TChild>
pid_t ForkReporting(int* errRead, std::string* error, TChild child) {
  int errPipe[2];
  if (!ReportPipe(errPipe, error)) return -1;
  const pid_t pid = fork();
  if (pid < 0) {
    const int code = errno;
    close(errPipe[0]);
    close(errPipe[1]);
    if (error) *error = SysErrorText(code);
    return -1;
  }
  if (pid == 0) {
    child(errPipe[1]);
    _exit(127);
  }
  close(errPipe[1]);
  *errRead = errPipe[0];
  return pid;
}
// A wait status as an exit code: 128 + the signal for a killed program; -1
// when it is neither.
int ExitCodeOf(int status);

}  // namespace posix
}  // namespace plat
