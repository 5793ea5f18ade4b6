// The service manager on Linux: systemd, driven through `systemctl`. The
// unit is written to /etc/systemd/system, where the system's administrator
// keeps units of their own (it overrides a packaged unit of the same name).
// The service process tells systemd that it is ready and that it stops with
// one datagram each on $NOTIFY_SOCKET.
#include "platform/service.h"

#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/findprog.h"
#include "platform/fs.h"
#include "platform/launch.h"
#include "platform/process.h"
#include "platform/svcunit.h"

namespace plat {

const TServiceWords kServiceWords = {
    "systemd",
    "systemd service",
    "the system",
    "root",
    "root",
    "sudo",
    "Run kelvsrv in the server folder to see the service's console.",
    "To run the server again, run kelvsrv in the server folder.",
    "the result shows in this terminal",
};

const bool kElevationOpensWindow = false;

namespace {

const char kUnitDir[] = "/etc/systemd/system/";

TSvcResult Result(TSvcResult::Kind kind, const std::string& text) {
  TSvcResult r;
  r.kind = kind;
  r.text = text;
  return r;
}

TSvcResult ErrnoResult(TSvcResult::Kind kind, int code) {
  return Result(kind, SysErrorText(code) + " (" + std::to_string(code) + ")");
}

// Runs a program to its end (at most `limitMs`) with its output collected.
int RunCollect(const std::string& program, const std::vector<std::string>& args,
               std::string* output, int limitMs = 120000) {
  output->clear();
  TChildProcess child;
  std::string error;
  if (!child.Start(program, args, "", &error)) {
    *output = program + ": " + error;
    return 127;
  }
  child.CloseInput();
  const uint64_t end = TickCount64() + static_cast<uint64_t>(limitMs);
  char buf[4096];
  for (;;) {
    int n = child.ReadOutput(buf, sizeof(buf), 200);
    if (n > 0) {
      if (output->size() < 65536) output->append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n == 0 || TickCount64() > end) break;
  }
  int code = -1;
  if (!child.Wait(TickCount64() > end ? 0 : 5000, &code)) {
    child.Terminate(1);
    *output += "\n" + program + " did not finish in time";
    return 1;
  }
  return code;
}

// The last non-empty line of a program's output, for an error text.
std::string LastLine(const std::string& output) {
  std::string line, last;
  for (char c : output) {
    if (c == '\n') {
      if (!line.empty()) last = line;
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  if (!line.empty()) last = line;
  return last;
}

bool SetInEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// A graphical session to show a window in.
bool HasDesktop() { return SetInEnvironment("DISPLAY") || SetInEnvironment("WAYLAND_DISPLAY"); }

class TSystemdManager : public TServiceManager {
 public:
  explicit TSystemdManager(const std::string& name) : unit_(UnitFileName(name)) {}

  TSvcResult Open() override {
    // Asked first: without systemd, rights would not help.
    if (!SystemdRuns())
      return Result(TSvcResult::Kind::NoManager, "systemd is not running on this computer");
    if (geteuid() != 0) return ErrnoResult(TSvcResult::Kind::AccessDenied, EACCES);
    return {};
  }

  TSvcState State() override {
    if (!SystemdRuns()) {
      // The unit, ours or the package's, is there all the same.
      for (const char* dir : {kUnitDir, "/lib/systemd/system/", "/usr/lib/systemd/system/"})
        if (FileExists(std::string(dir) + unit_)) return TSvcState::NoManager;
      return TSvcState::NotInstalled;
    }
    std::string out;
    if (Systemctl({"show", "-p", "LoadState,ActiveState", unit_}, &out) != 0)
      return TSvcState::NotInstalled;
    return UnitStateFromShow(out);
  }

  TSvcResult Create(const TServiceSpec& spec) override {
    if (State() != TSvcState::NotInstalled)
      return Result(TSvcResult::Kind::Exists, "The unit " + unit_ + " exists already");
    return WriteAndEnable(spec);
  }

  TSvcResult OpenExisting() override {
    if (State() == TSvcState::NotInstalled)
      return Result(TSvcResult::Kind::Missing, "The unit " + unit_ + " does not exist");
    return {};
  }

  TSvcResult Reconfigure(const TServiceSpec& spec) override { return WriteAndEnable(spec); }

  // The description and the restarts are lines of the unit.
  TSvcResult SetDescriptionAndRecovery(const TServiceSpec&) override { return {}; }

  TSvcResult SendStop() override { return Check({"stop", "--no-block", unit_}); }

  TSvcResult Start() override {
    // Forget the failures that stopped automatic restarts: the operator asks.
    std::string out;
    Systemctl({"reset-failed", unit_}, &out);
    return Check({"start", unit_});
  }

  TSvcResult Delete() override {
    const std::string path = kUnitDir + unit_;
    std::string out;
    Systemctl({"disable", unit_}, &out);
    if (FileExists(path) && !RemoveFile(path)) return ErrnoResult(TSvcResult::Kind::Failed, errno);
    Systemctl({"daemon-reload"}, &out);
    Systemctl({"reset-failed", unit_}, &out);
    if (State() != TSvcState::NotInstalled)
      return Result(TSvcResult::Kind::Failed,
                    "the unit " + unit_ + " comes with an installed package: remove the package");
    return {};
  }

 private:
  static bool SystemdRuns() { return DirExists("/run/systemd/system"); }

  static int Systemctl(const std::vector<std::string>& args, std::string* out) {
    return RunCollect("systemctl", args, out);
  }

  static TSvcResult Check(const std::vector<std::string>& args) {
    std::string out;
    int code = Systemctl(args, &out);
    if (code == 0) return {};
    std::string why = LastLine(out);
    if (why.empty()) why = "systemctl " + args[0] + " failed";
    return Result(TSvcResult::Kind::Failed, why + " (" + std::to_string(code) + ")");
  }

  // The account that owns the server folder runs the server, so that the
  // files it writes stay that account's; a folder of root's leaves it root.
  static void FolderOwner(const std::string& dir, std::string* user, std::string* group) {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || st.st_uid == 0) return;
    if (struct passwd* pw = getpwuid(st.st_uid)) *user = pw->pw_name;
    if (struct group* gr = getgrgid(st.st_gid)) *group = gr->gr_name;
  }

  TSvcResult WriteAndEnable(const TServiceSpec& spec) {
    std::string user, group;
    FolderOwner(spec.ServerDir, &user, &group);
    std::string error;
    if (!ReplaceFileAtomic(kUnitDir + unit_, UnitFileText(spec, user, group), &error))
      return Result(TSvcResult::Kind::Failed, error);
    chmod((kUnitDir + unit_).c_str(), 0644);
    TSvcResult r = Check({"daemon-reload"});
    if (!r.ok()) return r;
    return Check({"enable", unit_});
  }

  std::string unit_;
};

// One datagram to the manager's notification socket; an '@' in front names
// an abstract socket.
bool Notify(const std::string& message) {
  const char* where = std::getenv("NOTIFY_SOCKET");
  if (!where || !*where) return false;
  std::string path = where;
  sockaddr_un addr{};
  if (path.size() >= sizeof(addr.sun_path)) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), path.size());
  if (path[0] == '@') addr.sun_path[0] = '\0';
  socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ssize_t sent = sendto(fd, message.data(), message.size(), MSG_NOSIGNAL,
                        reinterpret_cast<sockaddr*>(&addr), len);
  close(fd);
  return sent == static_cast<ssize_t>(message.size());
}

}  // namespace

std::unique_ptr<TServiceManager> MakeServiceManager(const std::string& name) {
  return std::make_unique<TSystemdManager>(name);
}

// systemd gives a Type=notify service $NOTIFY_SOCKET; a process started
// anywhere else has none. A stop is SIGTERM, taken by the control handler.
TSvcResult RunServiceDispatcher(const std::string& name,
                                const std::function<void(const TSvcReport&)>& main,
                                const std::function<void()>& onStop, int* processExit) {
  const char* where = std::getenv("NOTIFY_SOCKET");
  if (!where || !*where)
    return Result(TSvcResult::Kind::NotFromManager, "not started by systemd");
  InstallServerControlHandler([onStop] {
    Notify("STOPPING=1");
    if (onStop) onStop();
  });
  int lastExit = 0;
  main([&lastExit](TSvcState state, int, int exitCode) {
    switch (state) {
      case TSvcState::Starting: Notify("STATUS=starting"); break;
      case TSvcState::Running: Notify("READY=1\nSTATUS=running"); break;
      case TSvcState::Stopping: Notify("STOPPING=1\nSTATUS=stopping"); break;
      case TSvcState::Stopped: lastExit = exitCode; break;
      default: break;
    }
  });
  // A service that could not start fails, so that systemd restarts it later.
  *processExit = lastExit == 0 ? 0 : 1;
  return {};
}

TSvcResult RunElevated(const std::vector<std::string>& args, bool wait, int* exitCode) {
  *exitCode = 0;
  std::vector<std::string> full{ExecutablePath()};
  full.insert(full.end(), args.begin(), args.end());
  std::string tool = "sudo";
  // Without a terminal sudo cannot ask; pkexec asks on the desktop.
  if (isatty(0) != 1 && HasDesktop() &&
      FindOnPath("pkexec", nullptr))
    tool = "pkexec";
  if (!FindOnPath(tool, nullptr))
    return Result(TSvcResult::Kind::Failed, tool + " is not installed (run this as root)");
  int code = -1;
  std::string error;
  if (!RunForOperator(tool, full, "", &code, &error))
    return Result(TSvcResult::Kind::Failed, error);
  // 126/127 from pkexec: the user dismissed its prompt or was not allowed.
  if (tool == "pkexec" && (code == 126 || code == 127))
    return Result(TSvcResult::Kind::Cancelled, "");
  *exitCode = code < 0 ? 1 : code;
  (void)wait;  // always waited for: the run uses this terminal
  return {};
}

bool OpenDocument(const std::string& path, std::string* error) {
  if (!FileExists(path)) {
    if (error) *error = SysErrorText(ENOENT);
    return false;
  }
  if (HasDesktop() && FindOnPath("xdg-open", nullptr))
    return StartDetached("xdg-open", {path}, "", error);
  if (!StdIsConsole()) {
    std::string text;
    if (!ReadWholeFile(path, &text)) {
      if (error) *error = SysErrorText(errno);
      return false;
    }
    WriteStdout(text.data(), text.size());
    return true;
  }
  const char* pager = std::getenv("PAGER");
  std::string program = pager && *pager ? pager : "less";
  std::vector<std::string> args;
  // $PAGER may carry options ("less -R").
  size_t blank = program.find(' ');
  if (blank != std::string::npos) {
    std::string rest = program.substr(blank + 1);
    program.resize(blank);
    size_t start = 0;
    while (start < rest.size()) {
      size_t end = rest.find(' ', start);
      if (end == std::string::npos) end = rest.size();
      if (end > start) args.push_back(rest.substr(start, end - start));
      start = end + 1;
    }
  }
  args.push_back(path);
  int code = -1;
  if (!RunForOperator(program, args, "", &code, error)) return false;
  return true;
}

int SetFirewallRule(bool add, const std::string&, const std::vector<int>& tcpPorts,
                    const std::function<void(const std::string&)>& say) {
  std::string ufw;
  std::string portList;
  for (int p : tcpPorts) portList += (portList.empty() ? "" : " and ") + std::to_string(p);
  if (!FindOnPath("ufw", &ufw)) {
    if (add) {
      say("ufw is not installed: allow TCP ports " + portList +
          " in this computer's firewall yourself.");
      return 1;
    }
    say("ufw is not installed: there is no rule to remove.");
    return 0;
  }
  std::string out;
  for (int p : tcpPorts) RunCollect(ufw, {"delete", "allow", std::to_string(p) + "/tcp"}, &out);
  if (!add) return 0;
  for (int p : tcpPorts) {
    int code =
        RunCollect(ufw, {"allow", std::to_string(p) + "/tcp", "comment", "KELV Server"}, &out);
    if (code != 0) {
      say("ufw: " + LastLine(out));
      return code;
    }
  }
  say("ufw allows TCP ports " + portList + ".");
  return 0;
}

}  // namespace plat
