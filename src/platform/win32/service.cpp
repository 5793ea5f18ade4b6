// The service manager on Windows: the Service Control Manager, the service
// dispatcher and its control handler, "runas" elevation and the shell's
// "open", and the firewall rule through netsh.
#include "platform/service.h"

#include <windows.h>
#include <shellapi.h>

#include <mutex>

#include "platform/fs.h"
#include "platform/process.h"
#include "platform/win32/wide.h"

namespace plat {

// Phrases that describe this platform's service machinery, for the text other code shows the
// operator. Their order follows the fields of TServiceWords.
const TServiceWords kServiceWords = {
    "the Service Control Manager",
    "Windows service",
    "Windows",
    "administrator",
    "an administrator",
    "Windows",
    "Open KELV Server (console) from the Start menu to see the service's console.",
    "To run the server again, open KELV Server (console) from the Start menu.",
    "the result shows in a new window",
};

// RunElevated goes through the shell's "runas" verb with SW_SHOWNORMAL, so the elevated run shows
// in a window of its own.
const bool kElevationOpensWindow = true;

namespace {

// Maps a Win32 error code onto a result kind, and any code not listed becomes Failed. The text is
// the system message followed by the number, e.g. ERROR_ACCESS_DENIED (5) gives AccessDenied and
// "... (5)".
TSvcResult FromError(DWORD code) {
  TSvcResult r;
  switch (code) {
    case ERROR_ACCESS_DENIED: r.kind = TSvcResult::Kind::AccessDenied; break;
    case ERROR_SERVICE_EXISTS: r.kind = TSvcResult::Kind::Exists; break;
    case ERROR_SERVICE_DOES_NOT_EXIST: r.kind = TSvcResult::Kind::Missing; break;
    case ERROR_SERVICE_ALREADY_RUNNING: r.kind = TSvcResult::Kind::AlreadyRunning; break;
    case ERROR_FAILED_SERVICE_CONTROLLER_CONNECT: r.kind = TSvcResult::Kind::NotFromManager; break;
    case ERROR_CANCELLED: r.kind = TSvcResult::Kind::Cancelled; break;
    default: r.kind = TSvcResult::Kind::Failed; break;
  }
  r.text = SysErrorText(static_cast<int>(code)) + " (" + std::to_string(code) + ")";
  return r;
}

// Must run right after the failing call, before any other call can overwrite the thread's last
// error.
TSvcResult LastError() { return FromError(GetLastError()); }

// The service serves the program's own folder; a server folder elsewhere
// (installed with -d) goes on its command line, or the service would serve
// a folder the operator did not name.
std::wstring CommandLineOf(const TServiceSpec& spec) {
  // The program path is quoted so that a path with spaces stays one token for the Service Control
  // Manager.
  std::wstring cmd = L"\"" + win::Widen(spec.Program) + L"\" -service";
  const std::wstring dir = win::Widen(spec.ServerDir);
  // The program's folder is the path cut at its last separator, e.g. "C:\srv\k.exe" gives
  // "C:\srv"; a path with no separator gives an empty folder.
  std::wstring exeDir = win::Widen(spec.Program);
  exeDir.resize(exeDir.find_last_of(L"\\/") == std::wstring::npos ? 0
                                                                   : exeDir.find_last_of(L"\\/"));
  // TRUE makes the ordinal comparison ignore case, since Windows paths that differ only in case
  // name the same folder.
  if (CompareStringOrdinal(dir.c_str(), -1, exeDir.c_str(), -1, TRUE) != CSTR_EQUAL)
    cmd += L" -d \"" + dir + L"\"";
  return cmd;
}

// Holds one Service Control Manager handle and one service handle, and the destructor closes both.
// Open must come before Create, and Create or OpenExisting must come before the calls that use
// service_.
class TScmManager : public TServiceManager {
 public:
  explicit TScmManager(const std::string& name) : name_(win::Widen(name)) {}
  ~TScmManager() override {
    if (service_) CloseServiceHandle(service_);
    if (scm_) CloseServiceHandle(scm_);
  }

  // Full access needs administrator rights; without them the error maps to AccessDenied.
  TSvcResult Open() override {
    scm_ = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    return scm_ ? TSvcResult{} : LastError();
  }

  // Opens its own connect-only and query-only handles, so it needs no administrator rights and
  // does not touch scm_ or service_. A manager or service that cannot be opened reads as
  // NotInstalled; a status that cannot be read, or any state not listed, reads as Other.
  TSvcState State() override {
    SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!scm) return TSvcState::NotInstalled;
    SC_HANDLE svc = OpenServiceW(scm, name_.c_str(), SERVICE_QUERY_STATUS);
    TSvcState state = TSvcState::NotInstalled;
    if (svc) {
      SERVICE_STATUS st;
      state = TSvcState::Other;
      if (QueryServiceStatus(svc, &st)) {
        switch (st.dwCurrentState) {
          case SERVICE_STOPPED: state = TSvcState::Stopped; break;
          case SERVICE_START_PENDING: state = TSvcState::Starting; break;
          case SERVICE_STOP_PENDING: state = TSvcState::Stopping; break;
          case SERVICE_RUNNING: state = TSvcState::Running; break;
          default: break;
        }
      }
      CloseServiceHandle(svc);
    }
    CloseServiceHandle(scm);
    return state;
  }

  // Needs scm_ from Open. The service runs in its own process, starts with the system and uses
  // normal error control. The null account makes it run as LocalSystem, and a name already taken
  // maps to Exists.
  TSvcResult Create(const TServiceSpec& spec) override {
    std::wstring cmd = CommandLineOf(spec);
    service_ = CreateServiceW(scm_, name_.c_str(), win::Widen(spec.DisplayName).c_str(),
                              SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                              SERVICE_ERROR_NORMAL, cmd.c_str(), nullptr, nullptr, nullptr,
                              nullptr, nullptr);
    return service_ ? TSvcResult{} : LastError();
  }

  TSvcResult OpenExisting() override {
    // Reuses the handle from Open when there is one; otherwise it connects with connect rights
    // only and keeps that handle in scm_, so the destructor closes it.
    SC_HANDLE scm = scm_ ? scm_ : OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!scm) return LastError();
    if (!scm_) scm_ = scm;
    service_ = OpenServiceW(scm_, name_.c_str(), SERVICE_ALL_ACCESS);
    return service_ ? TSvcResult{} : LastError();
  }

  // Changes only the start type, the command line and the display name. SERVICE_NO_CHANGE and the
  // null pointers leave the service type, error control, group, dependencies, account and password
  // as they were.
  TSvcResult Reconfigure(const TServiceSpec& spec) override {
    std::wstring cmd = CommandLineOf(spec);
    if (!ChangeServiceConfigW(service_, SERVICE_NO_CHANGE, SERVICE_AUTO_START, SERVICE_NO_CHANGE,
                              cmd.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                              win::Widen(spec.DisplayName).c_str()))
      return LastError();
    return {};
  }

  TSvcResult SetDescriptionAndRecovery(const TServiceSpec& spec) override {
    std::wstring text = win::Widen(spec.Description);
    SERVICE_DESCRIPTIONW desc;
    // lpDescription is a non-const pointer, hence &text[0]; text must outlive the call.
    desc.lpDescription = &text[0];
    // When the description cannot be set, the recovery actions are not set either.
    if (!ChangeServiceConfig2W(service_, SERVICE_CONFIG_DESCRIPTION, &desc)) return LastError();
    // After each of the first three failures the manager restarts the service after 60000 ms, one
    // minute.
    SC_ACTION actions[3];
    for (SC_ACTION& a : actions) {
      a.Type = SC_ACTION_RESTART;
      a.Delay = 60000;
    }
    SERVICE_FAILURE_ACTIONSW fa;
    ZeroMemory(&fa, sizeof(fa));
    // The failure count resets after 86400 seconds, one day, with no failure.
    fa.dwResetPeriod = 86400;
    fa.lpRebootMsg = nullptr;
    fa.lpCommand = nullptr;
    // cActions must match the length of actions.
    fa.cActions = 3;
    fa.lpsaActions = actions;
    if (!ChangeServiceConfig2W(service_, SERVICE_CONFIG_FAILURE_ACTIONS, &fa)) return LastError();
    return {};
  }

  // Only asks the service to stop: the service itself reports STOP_PENDING and later STOPPED. st
  // receives the latest status and is not read.
  TSvcResult SendStop() override {
    SERVICE_STATUS st;
    if (!ControlService(service_, SERVICE_CONTROL_STOP, &st)) return LastError();
    return {};
  }

  // No arguments are passed; the service gets the command line stored by Create or Reconfigure. A
  // running service maps to AlreadyRunning.
  TSvcResult Start() override {
    if (!StartServiceW(service_, 0, nullptr)) return LastError();
    return {};
  }

  // The manager only marks the service for deletion; it is removed once every handle to it is
  // closed, service_ included, which the destructor closes.
  TSvcResult Delete() override {
    if (!DeleteService(service_)) return LastError();
    return {};
  }

 private:
  std::wstring name_;
  SC_HANDLE scm_ = nullptr;
  SC_HANDLE service_ = nullptr;
};

// The dispatcher calls the service main and the control handler with no
// context of ours: what they need lives here, for the one service a process
// runs.
struct TServiceProcess {
  std::wstring name;
  std::function<void(const TSvcReport&)> main;
  std::function<void()> onStop;
  std::mutex lock;  // guards status and handle: two threads report
  // Set by ServiceMain before main runs, because SendStatus reports through it.
  SERVICE_STATUS_HANDLE handle = nullptr;
  // The last status reported, kept so that INTERROGATE can send it again and so the checkpoint can
  // count up.
  SERVICE_STATUS status{};
};
// Set by RunServiceDispatcher before the dispatcher starts; the callbacks use it without checking
// for null.
TServiceProcess* gService = nullptr;

// Each pending report raises the checkpoint so the manager sees progress: three START_PENDING
// reports give checkpoints 1, 2 and 3. RUNNING or STOPPED resets it to 0. Stop and shutdown are
// accepted only while running.
void SendStatus(DWORD state, DWORD waitHint, DWORD exitCode) {
  std::lock_guard<std::mutex> hold(gService->lock);
  SERVICE_STATUS& st = gService->status;
  st.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  st.dwCurrentState = state;
  st.dwControlsAccepted =
      state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  st.dwWin32ExitCode = exitCode;
  st.dwServiceSpecificExitCode = 0;
  if (state == SERVICE_RUNNING || state == SERVICE_STOPPED)
    st.dwCheckPoint = 0;
  else
    st.dwCheckPoint++;
  st.dwWaitHint = waitHint;
  SetServiceStatus(gService->handle, &st);
}

// Runs on the dispatcher's thread, not on the thread running main, which is why status goes
// through the lock. Stop and shutdown report STOP_PENDING with a 30-second hint, then call onStop;
// main's own reporter later sends STOPPED.
DWORD WINAPI ControlHandler(DWORD control, DWORD, void*, void*) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
      SendStatus(SERVICE_STOP_PENDING, 30000, NO_ERROR);
      if (gService->onStop) gService->onStop();
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE: {
      std::lock_guard<std::mutex> hold(gService->lock);
      SetServiceStatus(gService->handle, &gService->status);
      return NO_ERROR;
    }
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

// Runs on a thread the dispatcher makes. The handler is registered first because every status
// report needs its handle; if registration fails, nothing is reported and main never runs.
void WINAPI ServiceMain(DWORD, LPWSTR*) {
  gService->handle =
      RegisterServiceCtrlHandlerExW(gService->name.c_str(), ControlHandler, nullptr);
  if (!gService->handle) return;
  // main gets a reporter that translates states. Any state other than Starting, Running or
  // Stopping is sent as SERVICE_STOPPED.
  gService->main([](TSvcState state, int waitHint, int exitCode) {
    DWORD s = SERVICE_STOPPED;
    switch (state) {
      case TSvcState::Starting: s = SERVICE_START_PENDING; break;
      case TSvcState::Running: s = SERVICE_RUNNING; break;
      case TSvcState::Stopping: s = SERVICE_STOP_PENDING; break;
      default: break;
    }
    SendStatus(s, static_cast<DWORD>(waitHint), static_cast<DWORD>(exitCode));
  });
}

}  // namespace

// Nothing is opened until Open or OpenExisting.
std::unique_ptr<TServiceManager> MakeServiceManager(const std::string& name) {
  return std::make_unique<TScmManager>(name);
}

// Blocks in the dispatcher until the service stops. A process not started by the Service Control
// Manager fails at once with ERROR_FAILED_SERVICE_CONTROLLER_CONNECT, which maps to
// NotFromManager. processExit is left at 0.
TSvcResult RunServiceDispatcher(const std::string& name,
                                const std::function<void(const TSvcReport&)>& main,
                                const std::function<void()>& onStop, int* processExit) {
  *processExit = 0;
  // Never freed: the control handler may run until the process ends.
  gService = new TServiceProcess();
  gService->name = win::Widen(name);
  gService->main = main;
  gService->onStop = onStop;
  // The entry takes a writable name pointer; gService->name supplies it and lives on. The null
  // entry ends the table.
  SERVICE_TABLE_ENTRYW table[] = {{&gService->name[0], ServiceMain}, {nullptr, nullptr}};
  if (!StartServiceCtrlDispatcherW(table)) return LastError();
  return {};
}

TSvcResult RunElevated(const std::vector<std::string>& args, bool wait, int* exitCode) {
  *exitCode = 0;
  std::string params;
  for (const std::string& a : args) {
    if (!params.empty()) params += ' ';
    // Arguments that begin with '-' pass bare and the rest are quoted: {"-install", "C:\My Dir",
    // ""} gives -install "C:\My Dir" "".
    params += !a.empty() && a[0] == '-' ? a : "\"" + a + "\"";
  }
  const std::string exe = ExecutablePath();
  // The folder keeps its trailing separator. With no separator, npos + 1 wraps to 0 and the folder
  // is empty.
  std::string dir = exe.substr(0, exe.find_last_of("\\/") + 1);
  std::wstring wexe = win::Widen(exe), wparams = win::Widen(params), wdir = win::Widen(dir);
  SHELLEXECUTEINFOW info;
  ZeroMemory(&info, sizeof(info));
  info.cbSize = sizeof(info);
  // Keeps the process handle so the exit code can be awaited. Declining the elevation prompt fails
  // with ERROR_CANCELLED, which maps to Cancelled.
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = L"runas";
  info.lpFile = wexe.c_str();
  info.lpParameters = wparams.c_str();
  info.lpDirectory = wdir.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) return LastError();
  // The shell may start no new process and give no handle; that counts as success, with exit code
  // 0.
  if (!info.hProcess) return {};
  if (wait) {
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 1;
    *exitCode = GetExitCodeProcess(info.hProcess, &code) ? static_cast<int>(code) : 1;
  }
  CloseHandle(info.hProcess);
  return {};
}

bool OpenDocument(const std::string& path, std::string* error) {
  HINSTANCE r = ShellExecuteW(nullptr, L"open", win::Widen(path).c_str(), nullptr, nullptr,
                              SW_SHOWNORMAL);
  // ShellExecuteW returns an HINSTANCE-typed number: above 32 on success, otherwise an error code.
  INT_PTR code = reinterpret_cast<INT_PTR>(r);
  if (code > 32) return true;
  if (error) *error = SysErrorText(static_cast<int>(code));
  return false;
}

// The ports and the output callback are not used; the rule admits the program itself. netsh is
// taken from SystemRoot, e.g. "C:\Windows" gives "C:\Windows\System32\netsh.exe". An empty or
// too-long SystemRoot (n of MAX_PATH or more) leaves "\System32\netsh.exe".
int SetFirewallRule(bool add, const std::string& program, const std::vector<int>&,
                    const std::function<void(const std::string&)>&) {
  wchar_t root[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"SystemRoot", root, MAX_PATH);
  std::string tool = n > 0 && n < MAX_PATH ? win::Narrow(root, n) : std::string();
  if (tool.empty() || (tool.back() != '\\' && tool.back() != '/')) tool += '\\';
  tool += "System32\\netsh.exe";
  // Reads the output to its end so the child never stalls on a full pipe, then waits. The result
  // is 1 when the child cannot start or its code is not set.
  auto run = [&tool](const std::vector<std::string>& args) {
    TChildProcess child;
    std::string error;
    if (!child.Start(tool, args, "", &error)) return 1;
    child.CloseInput();
    char buf[1024];
    while (child.ReadOutput(buf, sizeof(buf), -1) > 0) {
    }
    int code = 1;
    child.Wait(-1, &code);
    return code;
  };
  // Deleting first keeps an add from making a second rule. Its result is ignored, since there may
  // be no rule to delete.
  run({"advfirewall", "firewall", "delete", "rule", "name=KELV Server"});
  if (!add) return 0;
  return run({"advfirewall", "firewall", "add", "rule", "name=KELV Server", "dir=in",
              "action=allow", "program=" + program, "enable=yes", "profile=any"});
}

}  // namespace plat
