// The system's service manager, seen from both sides: the installer's side
// (create, configure, start, stop, query, delete one service) and the
// service process's side (the dispatcher that reports the service's states
// and passes on the request to stop). On Windows this is the Service Control
// Manager; on Linux it is systemd, driven through `systemctl`, with a unit
// file named after the service and readiness sent over $NOTIFY_SOCKET.
//
// Every answer is a TSvcResult whose kind the caller branches on, and whose
// text is the system's description of the error followed by its code, ready
// to end a message.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plat {

struct TSvcResult {
  enum class Kind {
    Ok,
    AccessDenied,    // not elevated (Windows error 5; not root on Linux)
    Exists,          // create: the service is there already (1073)
    Missing,         // the service does not exist (1060)
    AlreadyRunning,  // start: it runs already (1056)
    NotFromManager,  // dispatcher: the manager did not start this process (1063)
    Cancelled,       // elevation: the user said no (1223)
    Failed,          // anything else
    NoManager,       // the service manager does not run here (Linux without systemd)
  };
  Kind kind = Kind::Ok;
  std::string text;  // "description (code)" when not Ok
  bool ok() const { return kind == Kind::Ok; }
};

// NoManager: installed, but the service manager does not run here (a
// container or WSL without systemd), so it cannot be started or asked.
enum class TSvcState { NotInstalled, Stopped, Starting, Stopping, Running, Other, NoManager };

// What identifies the service and what it runs.
struct TServiceSpec {
  std::string Name;         // the manager's key: "KELVServer"
  std::string DisplayName;  // "KELV Server"
  std::string Description;
  std::string Program;      // full path of the executable
  std::string ServerDir;    // the server folder, without a trailing separator
};

// One service in the manager. The object keeps the manager (and, once one is
// opened or created, the service) open until it is destroyed.
class TServiceManager {
 public:
  virtual ~TServiceManager() = default;
  // Opens the manager with full access: AccessDenied when this process may
  // not change services.
  virtual TSvcResult Open() = 0;
  // The service's state, read with the least access; NotInstalled also when
  // the manager cannot be reached, Other when the state cannot be read.
  virtual TSvcState State() = 0;
  // Creates the service (automatic start, restart on failure): Exists when
  // it is there already, which leaves it unopened.
  virtual TSvcResult Create(const TServiceSpec& spec) = 0;
  // Opens the existing service with full access: Missing when there is none.
  virtual TSvcResult OpenExisting() = 0;
  // Rewrites the opened service's start type, command line and display name.
  virtual TSvcResult Reconfigure(const TServiceSpec& spec) = 0;
  // Sets the description and the recovery actions of the opened service.
  virtual TSvcResult SetDescriptionAndRecovery(const TServiceSpec& spec) = 0;
  // Sends the stop request and returns without waiting for the stop.
  virtual TSvcResult SendStop() = 0;
  // Starts the opened service: AlreadyRunning when it runs.
  virtual TSvcResult Start() = 0;
  // Removes the opened service.
  virtual TSvcResult Delete() = 0;
};

// The real manager of this system, for the service named in `name`.
std::unique_ptr<TServiceManager> MakeServiceManager(const std::string& name);

// The service process's side. `main` runs the service and reports its states
// through `report` (state, wait hint in ms, exit code); `onStop` is called on
// another thread when the manager (or the system's shutdown) asks the
// service to stop, after stop-pending has been reported. Returns when the
// service has stopped: Ok and the process's exit code, or NotFromManager
// when this process was not started as the service, or Failed.
using TSvcReport = std::function<void(TSvcState state, int waitHintMs, int exitCode)>;
TSvcResult RunServiceDispatcher(const std::string& name,
                                const std::function<void(const TSvcReport&)>& main,
                                const std::function<void()>& onStop, int* processExit);

// Runs this executable again with administrator (root) rights and `args`;
// values (arguments that do not begin with '-') are quoted where the system
// joins them into one text. With `wait`, waits and sets *exitCode to its exit
// code (1 when it cannot be read); otherwise *exitCode is 0. Cancelled when
// the user refused, Failed when it could not be run.
TSvcResult RunElevated(const std::vector<std::string>& args, bool wait, int* exitCode);

// Opens a text file with the system's viewer: the shell's "open" on Windows
// (not waited for); on Linux xdg-open when a display is set, otherwise the
// pager ($PAGER, else less) in this terminal. False and an error text when it
// could not be shown.
bool OpenDocument(const std::string& path, std::string* error);

// Where a message names the system's own mechanism, the words it uses.
struct TServiceWords {
  const char* Manager;     // "the Service Control Manager" / "systemd"
  const char* Kind;        // "Windows service" / "systemd service"
  const char* StartsWith;  // "Windows" / "the system"
  const char* Rights;      // "administrator" / "root"
  const char* AsWho;       // "an administrator" / "root"
  const char* Asker;       // "Windows" / "sudo"
  // The lines after -install and -uninstall with -pause, and where the
  // console's service command shows the elevated run.
  const char* AfterInstall;
  const char* AfterUninstall;
  const char* ResultShows;  // "the result shows in a new window" / "in this terminal"
};
extern const TServiceWords kServiceWords;

// True where RunElevated without waiting opens a window of its own; where it
// is false the elevated run uses this terminal and the caller waits for it.
extern const bool kElevationOpensWindow;

// The firewall rule for the server: with `add`, removes any old rule and adds
// one for `program` (Windows: netsh, for the program) or for `tcpPorts`
// (Linux: ufw); otherwise removes it. `say` prints progress and problems.
// Returns the process exit code.
int SetFirewallRule(bool add, const std::string& program, const std::vector<int>& tcpPorts,
                    const std::function<void(const std::string&)>& say);

}  // namespace plat
