// Operator launches on POSIX. With no console window to open, the set-up
// program runs in the foreground of the operator's terminal: in a process
// group of its own that is made the terminal's foreground group, so that
// Ctrl+C and Ctrl+Z reach it and not the server. A detached program is
// started through an intermediate child that leaves our session, so it is
// nobody's zombie and no hang-up of our terminal reaches it.
#include "platform/launch.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/clock.h"
#include "platform/fs.h"

namespace plat {

const bool kOperatorRunOpensWindow = false;

namespace {

// Sent through a close-on-exec pipe by a child whose start failed.
struct TStartFailure {
  int stage;  // 0: chdir, 1: exec
  int error;
};

// What a child needs, made before fork: after it, a child of a threaded
// process may not allocate.
struct TExecArgs {
  std::string exe;
  std::vector<std::string> store;
  std::vector<char*> argv;
  long maxFd = 65536;

  TExecArgs(const std::string& program, const std::vector<std::string>& args) {
    // A relative path is ours, not the new folder's.
    exe = program;
    if (exe.find('/') != std::string::npos && exe[0] != '/') exe = FullPath(exe);
    store.push_back(program);
    store.insert(store.end(), args.begin(), args.end());
    for (auto& a : store) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    maxFd = sysconf(_SC_OPEN_MAX);
    if (maxFd < 0 || maxFd > 65536) maxFd = 65536;
  }
};

void CloseAbove2Except(int keep, long maxFd) {
  if (close_range(3, static_cast<unsigned>(keep - 1), 0) != 0)
    for (int fd = 3; fd < keep; ++fd) close(fd);
  if (close_range(static_cast<unsigned>(keep + 1), ~0U, 0) != 0)
    for (long fd = keep + 1; fd < maxFd; ++fd) close(static_cast<int>(fd));
}

// In a forked child: signals as a freshly started program expects them.
void DefaultSignals() {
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

[[noreturn]] void ExecOrReport(const TExecArgs& a, const char* workDir, int errWrite) {
  TStartFailure fail{0, 0};
  if (workDir[0] != '\0' && chdir(workDir) != 0) {
    fail.error = errno;
    (void)!write(errWrite, &fail, sizeof(fail));
    _exit(127);
  }
  DefaultSignals();
  CloseAbove2Except(errWrite, a.maxFd);
  execvp(a.exe.c_str(), a.argv.data());
  fail.stage = 1;
  fail.error = errno;
  (void)!write(errWrite, &fail, sizeof(fail));
  _exit(127);
}

// Reads the child's report: true when the program started (the pipe closed
// on exec without a word).
bool StartReported(int errRead, const std::string& workDir, std::string* error) {
  TStartFailure report{0, 0};
  ssize_t got;
  do {
    got = read(errRead, &report, sizeof(report));
  } while (got < 0 && errno == EINTR);
  close(errRead);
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

// A close-on-exec pipe whose ends are both above 2, so that setting up a
// child's standard handles cannot overwrite them (a server started without
// standard handles gets 0 to 2 back from pipe2).
bool ReportPipe(int fds[2], std::string* error) {
  if (pipe2(fds, O_CLOEXEC) != 0) {
    if (error) *error = SysErrorText(errno);
    return false;
  }
  for (int i = 0; i < 2; ++i) {
    if (fds[i] > 2) continue;
    int moved = fcntl(fds[i], F_DUPFD_CLOEXEC, 3);
    int code = errno;
    close(fds[i]);
    fds[i] = moved;
    if (moved < 0) {
      if (fds[1 - i] >= 0) close(fds[1 - i]);
      if (error) *error = SysErrorText(code);
      return false;
    }
  }
  return true;
}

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
  int errPipe[2];
  if (!ReportPipe(errPipe, error)) return false;
  TExecArgs a(program, args);
  const bool terminal = isatty(0) == 1 && tcgetpgrp(0) == getpgrp();
  pid_t pid = fork();
  if (pid < 0) {
    int code = errno;
    close(errPipe[0]);
    close(errPipe[1]);
    if (error) *error = SysErrorText(code);
    return false;
  }
  if (pid == 0) {
    setpgid(0, 0);
    if (terminal) SetForegroundGroup(getpid());
    ExecOrReport(a, workDir.c_str(), errPipe[1]);
  }
  // Also from this side, so the group exists before the terminal is handed over.
  setpgid(pid, pid);
  if (terminal) SetForegroundGroup(pid);
  close(errPipe[1]);
  bool started = StartReported(errPipe[0], workDir, error);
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
  if (WIFEXITED(status))
    *exitCode = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    *exitCode = 128 + WTERMSIG(status);
  return true;
}

bool StartDetached(const std::string& program, const std::vector<std::string>& args,
                   const std::string& workDir, std::string* error) {
  int errPipe[2];
  if (!ReportPipe(errPipe, error)) return false;
  TExecArgs a(program, args);
  pid_t pid = fork();
  if (pid < 0) {
    int code = errno;
    close(errPipe[0]);
    close(errPipe[1]);
    if (error) *error = SysErrorText(code);
    return false;
  }
  if (pid == 0) {
    // The intermediate child: a session of its own, then the program in a
    // child of it, which init adopts when this one ends at once.
    setsid();
    pid_t grandchild = fork();
    if (grandchild != 0) _exit(grandchild < 0 ? 1 : 0);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      if (null > 2) close(null);
    }
    ExecOrReport(a, workDir.c_str(), errPipe[1]);
  }
  close(errPipe[1]);
  int status = 0;
  WaitChild(pid, &status);
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    close(errPipe[0]);
    if (error) *error = SysErrorText(EAGAIN);
    return false;
  }
  return StartReported(errPipe[0], workDir, error);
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
