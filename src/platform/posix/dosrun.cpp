// The DOS prompt's system calls on POSIX. DOSBox-X opens its own window on
// the desktop; the program runs with /dev/null for its standard handles so
// that it never reads the keys or writes into the screen of the set-up
// program, which may be a pipe relay to a remote sysop.
#include "platform/dosrun.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/fs.h"
#include "platform/posix/childstart.h"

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
  posix::TExecArgs a(program, args);
  int errRead = -1;
  const pid_t pid = posix::ForkReporting(&errRead, error, [&](int errWrite) {
    setpgid(0, 0);
    posix::NullStandardHandles();
    posix::ExecOrReport(a, workDir.c_str(), errWrite);
  });
  if (pid < 0) return false;
  const bool started = posix::StartReported(errRead, workDir, error);
  int status = 0;
  posix::WaitChild(pid, &status);
  if (!started) return false;
  *exitCode = posix::ExitCodeOf(status);
  return true;
}

unsigned long OwnProcessId() { return static_cast<unsigned long>(getpid()); }

}  // namespace plat
