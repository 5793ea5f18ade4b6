// Started programs on POSIX: posix_spawn with the program's standard input
// and output on pipes, in its own process group, so a terminate kills whatever
// it started too. Descriptors: all made O_CLOEXEC, and the child also closes
// everything above 2 before exec, so only the three standard ones arrive.
#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/posix/childstart.h"
#include "platform/posix/sigpipe.h"

namespace plat {

struct TChildProcess::TImpl {
  // Guards pid/reaped/exit code: a kick may terminate the program from
  // another thread while the owner polls Running or Wait.
  std::mutex mu;
  pid_t pid = -1;
  int inFd = -1;   // our end of the program's standard input
  int outFd = -1;  // our end of its standard output and error (non-blocking)
  int pidFd = -1;  // readable once the program has ended; -1 where the kernel has none
  bool reaped = false;
  bool ownGroup = true;        // OwnGroup as it was at the start
  bool inNonBlocking = false;  // set by the first WriteInputSome
};

namespace {

void CloseFd(int* fd) {
  if (*fd >= 0) {
    close(*fd);
    *fd = -1;
  }
}

// The start of a program, as posix_spawn does it: the child shares our memory
// until its exec (no copy of a large server's page tables, which made a game
// start wait), runs in its folder with the pipes as 0..2, nothing else open,
// no signal blocked and the signals we handle back at their defaults.
class TSpawn {
 public:
  TSpawn()
      : actionsOk_(posix_spawn_file_actions_init(&actions_) == 0),
        attrOk_(posix_spawnattr_init(&attr_) == 0) {}
  ~TSpawn() {
    if (actionsOk_) posix_spawn_file_actions_destroy(&actions_);
    if (attrOk_) posix_spawnattr_destroy(&attr_);
  }
  TSpawn(const TSpawn&) = delete;
  TSpawn& operator=(const TSpawn&) = delete;

  // 0, or the error number of the set-up.
  int Prepare(const char* workDir, int inRead, int outWrite, bool ownGroup) {
    if (!actionsOk_ || !attrOk_) return ENOMEM;
    int rc = 0;
    if (workDir[0] != '\0') rc = posix_spawn_file_actions_addchdir_np(&actions_, workDir);
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions_, inRead, 0);
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions_, outWrite, 1);
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions_, outWrite, 2);
    // Everything is close-on-exec already; this also covers a descriptor a
    // library opened without the flag in another thread.
    if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGHUP, SIGTERM, SIGQUIT, SIGCHLD}) sigaddset(&defaults, sig);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (ownGroup) flags |= POSIX_SPAWN_SETPGROUP;
    if (rc == 0) rc = posix_spawnattr_setsigmask(&attr_, &none);
    if (rc == 0) rc = posix_spawnattr_setsigdefault(&attr_, &defaults);
    if (rc == 0 && ownGroup) rc = posix_spawnattr_setpgroup(&attr_, 0);
    if (rc == 0) rc = posix_spawnattr_setflags(&attr_, flags);
    return rc;
  }

  // 0 and the process id, or the error number (the folder could not be
  // entered or the program not run: the same number either way).
  int Run(const char* program, char* const* argv, pid_t* pid) {
    return posix_spawnp(pid, program, &actions_, &attr_, argv, environ);
  }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
  bool actionsOk_;
  bool attrOk_;
};

// Why a folder cannot be a program's working folder: 0 when it can.
int FolderError(const std::string& dir) {
  if (dir.empty()) return 0;
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  if (access(dir.c_str(), X_OK) != 0) return errno;
  return 0;
}

// A descriptor that becomes readable when the process ends (Linux 5.3 on),
// or -1. It is close-on-exec from birth.
int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  const long fd = syscall(SYS_pidfd_open, pid, 0);
  return fd >= 0 ? static_cast<int>(fd) : -1;
#else
  (void)pid;
  return -1;
#endif
}

// Without a pidfd, a wait for the program's end looks this often.
constexpr int kExitLookMs = 20;

}  // namespace

TChildProcess::TChildProcess() : impl_(new TImpl) {}

TChildProcess::~TChildProcess() {
  CloseFd(&impl_->inFd);
  CloseFd(&impl_->outFd);
  Terminate(1);
  CloseFd(&impl_->pidFd);
  delete impl_;
}

bool TChildProcess::Start(const std::string& program, const std::vector<std::string>& args,
                          const std::string& workDir, std::string* error) {
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  if (Running()) return fail(SysErrorText(EBUSY));
  CloseFd(&impl_->inFd);
  CloseFd(&impl_->outFd);
  CloseFd(&impl_->pidFd);
  impl_->pid = -1;
  impl_->reaped = false;
  exitCode_ = -1;

  int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1};
  auto closeAll = [&]() {
    for (int* fd : {&inPipe[0], &inPipe[1], &outPipe[0], &outPipe[1]}) CloseFd(fd);
  };
  if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0) {
    int code = errno;
    closeAll();
    return fail(SysErrorText(code));
  }
  for (int* fd : {&inPipe[0], &inPipe[1], &outPipe[0], &outPipe[1]}) {
    if (!posix::LiftAbove2(fd)) {
      int code = errno;
      closeAll();
      return fail(SysErrorText(code));
    }
  }

  std::vector<std::string> argStore;
  argStore.reserve(args.size() + 1);
  argStore.push_back(program);
  // A relative path is ours, not the new folder's: resolved before the child
  // changes folder. A bare name is looked up on PATH.
  std::string exe = program;
  if (exe.find('/') != std::string::npos && exe[0] != '/') exe = FullPath(exe);
  for (const auto& a : args) argStore.push_back(a);
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(&a[0]);
  argv.push_back(nullptr);

  TSpawn spawn;
  int rc = spawn.Prepare(workDir.c_str(), inPipe[0], outPipe[1], OwnGroup);
  pid_t pid = -1;
  if (rc == 0) rc = spawn.Run(exe.c_str(), argv.data(), &pid);
  CloseFd(&inPipe[0]);
  CloseFd(&outPipe[1]);
  if (rc != 0) {
    closeAll();
    // The spawn answers one number for both steps; a folder that cannot be
    // entered is named as the cause.
    const int dirError = FolderError(workDir);
    if (dirError != 0) return fail(workDir + ": " + SysErrorText(dirError));
    return fail(SysErrorText(rc));
  }

  fcntl(outPipe[0], F_SETFL, fcntl(outPipe[0], F_GETFL) | O_NONBLOCK);
  impl_->pid = pid;
  impl_->ownGroup = OwnGroup;
  impl_->pidFd = OpenPidFd(pid);
  if (impl_->pidFd >= 0 && !posix::LiftAbove2(&impl_->pidFd)) CloseFd(&impl_->pidFd);
  impl_->inFd = inPipe[1];
  impl_->outFd = outPipe[0];
  inPipe[1] = outPipe[0] = -1;
  return true;
}

int TChildProcess::ReadOutput(void* buf, size_t len, int timeoutMs) {
  if (impl_->outFd < 0) return 0;
  const uint64_t deadline = TickCount64() + static_cast<uint64_t>(timeoutMs > 0 ? timeoutMs : 0);
  for (;;) {
    ssize_t n = read(impl_->outFd, buf, len);
    if (n > 0) return static_cast<int>(n);
    if (n == 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return 0;
    int wait = -1;
    if (timeoutMs >= 0) {
      uint64_t now = TickCount64();
      if (now >= deadline) return -1;
      wait = static_cast<int>(deadline - now);
    }
    struct pollfd p;
    p.fd = impl_->outFd;
    p.events = POLLIN;
    p.revents = 0;
    int rc = poll(&p, 1, wait);
    if (rc == 0) return -1;
    if (rc < 0 && errno != EINTR) return -1;
  }
}

size_t TChildProcess::OutputWaiting() {
  if (impl_->outFd < 0) return 0;
  int n = 0;
  if (ioctl(impl_->outFd, FIONREAD, &n) != 0 || n < 0) return 0;
  return static_cast<size_t>(n);
}

namespace {

// A program that has closed its input turns our write into SIGPIPE, which
// would end this whole process unless something ignores it. The guard blocks
// it on this thread for the write and swallows one that the write caused;
// in a process that ignores the signal (the server) it does nothing.
class TPipeSignalGuard {
 public:
  TPipeSignalGuard() : active_(!posix::BrokenPipeIgnored()) {
    if (!active_) return;
    sigemptyset(&pipeSet_);
    sigaddset(&pipeSet_, SIGPIPE);
    sigpending(&pendingBefore_);
    pthread_sigmask(SIG_BLOCK, &pipeSet_, &oldMask_);
  }
  ~TPipeSignalGuard() {
    if (!active_) return;
    if (broken_ && !sigismember(&pendingBefore_, SIGPIPE)) {
      const struct timespec zero = {0, 0};
      int saved = errno;
      while (sigtimedwait(&pipeSet_, nullptr, &zero) < 0 && errno == EINTR) {
      }
      errno = saved;
    }
    pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
  }
  TPipeSignalGuard(const TPipeSignalGuard&) = delete;
  TPipeSignalGuard& operator=(const TPipeSignalGuard&) = delete;
  void NoteBroken() { broken_ = true; }

 private:
  const bool active_;
  sigset_t pipeSet_, oldMask_, pendingBefore_;
  bool broken_ = false;
};

// Waits for room in a pipe whose end is non-blocking.
void WaitWritable(int fd) {
  struct pollfd p;
  p.fd = fd;
  p.events = POLLOUT;
  p.revents = 0;
  while (poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

}  // namespace

bool TChildProcess::WriteInput(const void* data, size_t len) {
  if (impl_->inFd < 0) return false;
  TPipeSignalGuard guard;
  const char* p = static_cast<const char*>(data);
  while (len > 0) {
    ssize_t n = write(impl_->inFd, p, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        WaitWritable(impl_->inFd);
        continue;
      }
      if (errno == EPIPE) guard.NoteBroken();
      return false;
    }
    p += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

int TChildProcess::WriteInputSome(const void* data, size_t len) {
  if (impl_->inFd < 0) return -1;
  if (!impl_->inNonBlocking) {
    int flags = fcntl(impl_->inFd, F_GETFL);
    if (flags < 0 || fcntl(impl_->inFd, F_SETFL, flags | O_NONBLOCK) != 0) return -1;
    impl_->inNonBlocking = true;
  }
  if (len == 0) return 0;
  // One write of at most a pipe's worth: larger ones could be cut at a
  // point the caller cannot see anyway, but keep the count in an int.
  if (len > static_cast<size_t>(INT_MAX)) len = static_cast<size_t>(INT_MAX);
  TPipeSignalGuard guard;
  for (;;) {
    ssize_t n = write(impl_->inFd, data, len);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    if (errno == EPIPE) guard.NoteBroken();
    return -1;
  }
}

void TChildProcess::CloseInput() { CloseFd(&impl_->inFd); }

bool TChildProcess::Running() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (impl_->pid <= 0 || impl_->reaped) return false;
  if (impl_->ownGroup) {
    // What the program started in its group ends with it: a game's
    // background job must not outlive the visit. Killed before the reap,
    // while the unreaped pid still keeps the group id from being reused.
    siginfo_t info;
    std::memset(&info, 0, sizeof(info));
    if (waitid(P_PID, static_cast<id_t>(impl_->pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == impl_->pid)
      kill(-impl_->pid, SIGKILL);
  }
  int status = 0;
  pid_t r = waitpid(impl_->pid, &status, WNOHANG);
  if (r == impl_->pid) {
    impl_->reaped = true;
    exitCode_ = posix::ExitCodeOf(status);
    return false;
  }
  if (r < 0 && errno == ECHILD) {
    impl_->reaped = true;  // reaped elsewhere; the code is lost
    if (exitCode_ < 0) exitCode_ = 1;
    return false;
  }
  return true;
}

bool TChildProcess::Wait(int timeoutMs, int* exitCode) {
  if (impl_->pid <= 0) return false;
  const uint64_t start = TickCount64();
  int pause = 1;
  while (Running()) {
    const uint64_t spent = TickCount64() - start;
    if (timeoutMs >= 0 && spent >= static_cast<uint64_t>(timeoutMs)) return false;
    if (impl_->pidFd >= 0) {
      // Sleeps until the end itself, or the time-out.
      struct pollfd p;
      p.fd = impl_->pidFd;
      p.events = POLLIN;
      p.revents = 0;
      poll(&p, 1, timeoutMs < 0 ? -1 : static_cast<int>(timeoutMs - spent));
      continue;
    }
    SleepMs(pause);
    if (pause < 10) pause *= 2;
  }
  if (exitCode) *exitCode = exitCode_;
  return true;
}

void TChildProcess::Terminate(int exitCode) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (impl_->pid <= 0 || impl_->reaped) return;
  // Peek without reaping: a program that already ended keeps its own code,
  // and its unreaped pid keeps the group id from being reused while we kill
  // what it left behind.
  siginfo_t info;
  std::memset(&info, 0, sizeof(info));
  bool ended = waitid(P_PID, static_cast<id_t>(impl_->pid), &info,
                      WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == impl_->pid;
  kill(-impl_->pid, SIGKILL);
  if (!ended) kill(impl_->pid, SIGKILL);  // in case it left its group
  int status = 0;
  pid_t r;
  do {
    r = waitpid(impl_->pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  impl_->reaped = true;
  exitCode_ = (ended && r == impl_->pid) ? posix::ExitCodeOf(status) : exitCode;
}

long TChildProcess::Pid() const { return impl_->pid; }

int WaitForDoor(TSocketHandle sock, TChildProcess& child, int want, int ms,
                const TWakeEvent* wake) {
  struct pollfd fds[5];
  int flagOf[5];
  nfds_t count = 0;
  auto add = [&](int fd, short events, int flag) {
    fds[count].fd = fd;
    fds[count].events = events;
    fds[count].revents = 0;
    flagOf[count] = flag;
    ++count;
  };
  const int sockFd = sock == kInvalidSocket ? -1 : static_cast<int>(sock);
  short sockEvents = 0;
  if (want & kDoorSocketIn) sockEvents |= POLLIN;
  if (want & kDoorSocketOut) sockEvents |= POLLOUT;
  if (sockFd >= 0 && sockEvents) add(sockFd, sockEvents, 0);
  TChildProcess::TImpl& im = *child.impl_;
  if ((want & kDoorOutput) && im.outFd >= 0) add(im.outFd, POLLIN, kDoorOutput);
  if ((want & kDoorInput) && im.inFd >= 0) add(im.inFd, POLLOUT, kDoorInput);
  bool lookForExit = false;
  if ((want & kDoorExited) && im.pid > 0) {
    if (im.pidFd >= 0)
      add(im.pidFd, POLLIN, kDoorExited);
    else
      lookForExit = true;
  }
  if (wake && wake->Valid()) add(static_cast<int>(wake->Native()), POLLIN, kDoorWake);
  if (lookForExit && (ms < 0 || ms > kExitLookMs)) ms = kExitLookMs;

  int rc;
  do {
    rc = poll(fds, count, ms < 0 ? -1 : ms);
  } while (rc < 0 && errno == EINTR && ms < 0);
  int ready = 0;
  if (lookForExit && !child.Running()) ready |= kDoorExited;
  if (rc <= 0) return ready;
  for (nfds_t i = 0; i < count; ++i) {
    const short rev = fds[i].revents;
    if (rev == 0) continue;
    // A hang-up or an error counts as ready: the next read or write on that
    // end reports it.
    const bool failed = (rev & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    if (flagOf[i] == 0) {
      if ((want & kDoorSocketIn) && (failed || (rev & POLLIN))) ready |= kDoorSocketIn;
      if ((want & kDoorSocketOut) && (failed || (rev & POLLOUT))) ready |= kDoorSocketOut;
    } else {
      ready |= flagOf[i];
    }
  }
  return ready;
}

std::vector<std::string> ListOwnHandles() {
  std::vector<std::string> handles;
  DIR* d = opendir("/proc/self/fd");
  if (!d) {
    // Without /proc: every descriptor number that is open.
    long maxFd = sysconf(_SC_OPEN_MAX);
    if (maxFd < 0 || maxFd > 65536) maxFd = 65536;
    for (int fd = 0; fd < maxFd; ++fd)
      if (fcntl(fd, F_GETFD) >= 0) handles.push_back(std::to_string(fd) + " ?");
    return handles;
  }
  const int own = dirfd(d);
  std::vector<int> fds;
  while (struct dirent* e = readdir(d)) {
    char* end = nullptr;
    long fd = std::strtol(e->d_name, &end, 10);
    if (end == e->d_name || *end != '\0' || fd == own) continue;
    fds.push_back(static_cast<int>(fd));
  }
  closedir(d);
  std::sort(fds.begin(), fds.end());
  for (int fd : fds) {
    char target[PATH_MAX + 1];
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    ssize_t n = readlink(link.c_str(), target, PATH_MAX);
    std::string what = n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string("?");
    handles.push_back(std::to_string(fd) + " " + what);
  }
  return handles;
}

bool SetEnvVar(const std::string& name, const std::string& value) {
  if (name.empty() || name.find('=') != std::string::npos) return false;
  return setenv(name.c_str(), value.c_str(), 1) == 0;
}

}  // namespace plat
