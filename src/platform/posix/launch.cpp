// Operator launches on POSIX. With no console window to open, the set-up
// program runs in the foreground of the operator's terminal: in a process
// group of its own that is made the terminal's foreground group, so that
// Ctrl+C and Ctrl+Z reach it and not the server. A detached program is
// started through an intermediate child that leaves our session, so it is
// nobody's zombie and no hang-up of our terminal reaches it.
#include "platform/launch.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/posix/childstart.h"

namespace plat {

const bool kOperatorRunOpensWindow = false;

namespace {

using posix::ExecOrReport;
using posix::ExitCodeOf;
using posix::NullStandardHandles;
using posix::ForkReporting;
using posix::StartReported;
using posix::TExecArgs;
using posix::WaitChild;

// tcsetpgrp from a background group is allowed only with SIGTTOU blocked.
void SetForegroundGroup(pid_t group) {
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &ttou, &old);
  tcsetpgrp(0, group);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

bool RunForOperator(const std::string& program, const std::vector<std::string>& args,
                    const std::string& workDir, int* exitCode, std::string* error,
                    const std::function<bool()>& quit) {
  *exitCode = -1;
  TExecArgs a(program, args);
  const bool terminal = isatty(0) == 1 && tcgetpgrp(0) == getpgrp();
  int errRead = -1;
  const pid_t pid = ForkReporting(&errRead, error, [&](int errWrite) {
    setpgid(0, 0);
    if (terminal) SetForegroundGroup(getpid());
    ExecOrReport(a, workDir.c_str(), errWrite);
  });
  if (pid < 0) return false;
  // Also from this side, so the group exists before the terminal is handed over.
  setpgid(pid, pid);
  if (terminal) SetForegroundGroup(pid);
  bool started = StartReported(errRead, workDir, error);
  int status = 0;
  uint64_t hungUpAt = 0;
  for (;;) {
    pid_t r = waitpid(pid, &status, WUNTRACED | WNOHANG);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (r == 0) {
      if (hungUpAt == 0 && quit && quit()) {
        kill(-pid, SIGHUP);
        kill(-pid, SIGCONT);
        hungUpAt = TickCount64();
      } else if (hungUpAt != 0 && TickCount64() - hungUpAt > 2000) {
        kill(-pid, SIGKILL);
      }
      SleepMs(50);
      continue;
    }
    // Ctrl+Z stops it, but there is no shell here to resume it: go on at once.
    if (WIFSTOPPED(status)) {
      kill(-pid, SIGCONT);
      continue;
    }
    break;
  }
  if (terminal) SetForegroundGroup(getpgrp());
  if (!started) return false;
  *exitCode = ExitCodeOf(status);
  return true;
}

bool StartDetached(const std::string& program, const std::vector<std::string>& args,
                   const std::string& workDir, std::string* error) {
  TExecArgs a(program, args);
  int errRead = -1;
  const pid_t pid = ForkReporting(&errRead, error, [&](int errWrite) {
    // The intermediate child: a session of its own, then the program in a
    // child of it, which init adopts when this one ends at once.
    setsid();
    pid_t grandchild = fork();
    if (grandchild != 0) _exit(grandchild < 0 ? 1 : 0);
    NullStandardHandles();
    ExecOrReport(a, workDir.c_str(), errWrite);
  });
  if (pid < 0) return false;
  int status = 0;
  WaitChild(pid, &status);
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    close(errRead);
    if (error) *error = SysErrorText(EAGAIN);
    return false;
  }
  return StartReported(errRead, workDir, error);
}

bool MakeFolderLink(const std::string& link, const std::string& target, std::string* error) {
  if (symlink(target.c_str(), link.c_str()) == 0) return true;
  if (error) *error = SysErrorText(errno);
  return false;
}

bool RemoveFolderLink(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (S_ISLNK(st.st_mode))
    unlink(path.c_str());
  else if (S_ISDIR(st.st_mode))
    rmdir(path.c_str());
  return lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace plat
