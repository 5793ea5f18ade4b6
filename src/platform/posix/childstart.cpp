// Starting a program from a forked child, shared by the operator's launches
// and the DOS prompt: see childstart.h.
#include "platform/posix/childstart.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/fs.h"

namespace plat {
namespace posix {

namespace {

// Sent through a close-on-exec pipe by a child whose start failed.
struct TStartFailure {
  // 0 when chdir failed, 1 when execvp failed. StartReported uses this to prefix the folder name
  // to the error.
  int stage;  // 0: chdir, 1: exec
  int error;
};

// Closes every descriptor from 3 upward except keep, in the two ranges around it. When close_range
// fails, descriptors below maxFd are closed one by one. keep must be above 2, which ReportPipe
// arranges.
void CloseAbove2Except(int keep, long maxFd) {
  if (close_range(3, static_cast<unsigned>(keep - 1), 0) != 0)
    for (int fd = 3; fd < keep; ++fd) close(fd);
  if (close_range(static_cast<unsigned>(keep + 1), ~0U, 0) != 0)
    for (long fd = keep + 1; fd < maxFd; ++fd) close(static_cast<int>(fd));
}

// In a forked child: signals as a freshly started program expects them.
void DefaultSignals() {
  // Ignored signals and the signal mask survive exec, so each listed signal is reset to its
  // default and the mask is emptied.
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof(dfl));
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD,
                  SIGWINCH, SIGCONT})
    sigaction(sig, &dfl, nullptr);
  sigset_t empty;
  sigemptyset(&empty);
  sigprocmask(SIG_SETMASK, &empty, nullptr);
}

}  // namespace

TExecArgs::TExecArgs(const std::string& program, const std::vector<std::string>& args) {
  // A relative path is ours, not the new folder's.
  exe = program;
  if (exe.find('/') != std::string::npos && exe[0] != '/') exe = FullPath(exe);
  store.push_back(program);
  store.insert(store.end(), args.begin(), args.end());
  // argv points into the strings in store, so store must not grow after this. The nullptr ends the
  // list for execvp.
  for (auto& a : store) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  // sysconf gives -1 when there is no limit. maxFd only bounds the one-by-one close fallback.
  maxFd = sysconf(_SC_OPEN_MAX);
  if (maxFd < 0 || maxFd > 65536) maxFd = 65536;
}

void NullStandardHandles() {
  int null = open("/dev/null", O_RDWR);
  if (null < 0) return;
  dup2(null, 0);
  dup2(null, 1);
  dup2(null, 2);
  if (null > 2) close(null);
}

void ExecOrReport(const TExecArgs& a, const char* workDir, int errWrite) {
  TStartFailure fail{0, 0};
  if (workDir[0] != '\0' && chdir(workDir) != 0) {
    fail.error = errno;
    (void)!write(errWrite, &fail, sizeof(fail));
    _exit(127);
  }
  DefaultSignals();
  // errWrite stays open so an exec failure can be written. Because it is close-on-exec, a
  // successful exec closes it without a word.
  CloseAbove2Except(errWrite, a.maxFd);
  execvp(a.exe.c_str(), a.argv.data());
  fail.stage = 1;
  fail.error = errno;
  (void)!write(errWrite, &fail, sizeof(fail));
  _exit(127);
}

bool StartReported(int errRead, const std::string& workDir, std::string* error) {
  TStartFailure report{0, 0};
  ssize_t got;
  do {
    got = read(errRead, &report, sizeof(report));
  } while (got < 0 && errno == EINTR);
  close(errRead);
  // Anything short of a full report, including end of file after a successful exec, counts as a
  // started program.
  if (got != static_cast<ssize_t>(sizeof(report))) return true;
  if (error)
    *error = report.stage == 0 ? workDir + ": " + SysErrorText(report.error)
                               : SysErrorText(report.error);
  return false;
}

void WaitChild(pid_t pid, int* status) {
  while (waitpid(pid, status, 0) < 0 && errno == EINTR) {
  }
}

bool LiftAbove2(int* fd) {
  if (*fd > 2) return true;
  // The copy lands on the lowest free descriptor from 3 up and is close-on-exec. The low original
  // is closed only after the copy exists.
  const int moved = fcntl(*fd, F_DUPFD_CLOEXEC, 3);
  if (moved < 0) return false;
  close(*fd);
  *fd = moved;
  return true;
}

bool ReportPipe(int fds[2], std::string* error) {
  if (pipe2(fds, O_CLOEXEC) != 0) {
    if (error) *error = SysErrorText(errno);
    return false;
  }
  if (!LiftAbove2(&fds[0]) || !LiftAbove2(&fds[1])) {
    const int code = errno;
    close(fds[0]);
    close(fds[1]);
    if (error) *error = SysErrorText(code);
    return false;
  }
  return true;
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A program killed by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace posix
}  // namespace plat
