// The DOS prompt's system calls on POSIX. DOSBox-X opens its own window on
// the desktop; the program runs with /dev/null for its standard handles so
// that it never reads the keys or writes into the screen of the set-up
// program, which may be a pipe relay to a remote sysop.
#include "platform/dosrun.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/fs.h"

namespace plat {

const char kExeSuffix[] = "";

namespace {

std::string EnvText(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string StripSep(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string LocalDataDir() {
  std::string xdg = EnvText("XDG_DATA_HOME");
  // Relative values are to be ignored, as the XDG base directory rules say.
  if (!xdg.empty() && xdg[0] == '/') return StripSep(xdg);
  std::string home = EnvText("HOME");
  if (!home.empty()) return StripSep(home) + "/.local/share";
  std::string tmp = EnvText("TMPDIR");
  return tmp.empty() ? std::string("/tmp") : StripSep(tmp);
}

std::string FindOnPath(const std::string& name) {
  if (name.empty()) return std::string();
  if (name.find('/') != std::string::npos)
    return access(name.c_str(), X_OK) == 0 ? name : std::string();
  std::string path = EnvText("PATH");
  size_t start = 0;
  for (;;) {
    size_t end = path.find(':', start);
    std::string dir = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (dir.empty()) dir = ".";
    std::string candidate = StripSep(dir) + "/" + name;
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return std::string();
}

bool RunInOwnWindow(const std::string& program, const std::vector<std::string>& args,
                    const std::string& workDir, int* exitCode, std::string* error) {
  *exitCode = -1;
  // Everything the child needs is made before fork.
  std::vector<std::string> store;
  store.push_back(program);
  store.insert(store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : store) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  std::string exe = program;
  if (exe.find('/') != std::string::npos && exe[0] != '/') exe = FullPath(exe);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    if (error) *error = SysErrorText(errno);
    return false;
  }
  pid_t pid = fork();
  if (pid < 0) {
    int code = errno;
    close(report[0]);
    close(report[1]);
    if (error) *error = SysErrorText(code);
    return false;
  }
  if (pid == 0) {
    setpgid(0, 0);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      if (null > 2) close(null);
    }
    struct sigaction dfl;
    dfl.sa_handler = SIG_DFL;
    dfl.sa_flags = 0;
    sigemptyset(&dfl.sa_mask);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGCHLD}) sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int code = 0;
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) {
      code = errno;
    } else {
      execvp(exe.c_str(), argv.data());
      code = errno;
    }
    (void)!write(report[1], &code, sizeof(code));
    _exit(127);
  }
  close(report[1]);
  int code = 0;
  ssize_t got;
  do {
    got = read(report[0], &code, sizeof(code));
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (got == static_cast<ssize_t>(sizeof(code))) {
    if (error) *error = SysErrorText(code);
    return false;
  }
  if (WIFEXITED(status))
    *exitCode = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    *exitCode = 128 + WTERMSIG(status);
  return true;
}

}  // namespace plat
