// Started programs on Windows. The program's standard input and output are
// named pipes: our ends are overlapped (so they can be waited on together
// with a socket), the program's ends are ordinary handles. Only those two
// handles reach it (an explicit inheritance list), and it runs in a job
// object that kills it and everything it started when we terminate it or
// close the job, including when this process dies. Reading and writing the
// pipes is in childpipes.cpp.
#include "platform/process.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/crypto.h"
#include "platform/fs.h"
#include "platform/win32/childpipes.h"
#include "platform/win32/cmdline.h"
#include "platform/win32/wide.h"

namespace plat {

namespace {

constexpr DWORD kPipeBuffer = 65536;
// How long Terminate waits for the system to finish a kill.
constexpr DWORD kKillWaitMs = 30000;

void ClosePipe(HANDLE* h) {
  if (*h != INVALID_HANDLE_VALUE) CloseHandle(*h);
  *h = INVALID_HANDLE_VALUE;
}

void CloseObj(HANDLE* h) {
  if (*h != nullptr) CloseHandle(*h);
  *h = nullptr;
}

std::wstring UniquePipeName() {
  static std::atomic<unsigned> counter{0};
  unsigned char r[8] = {0};
  RandomBytes(r, sizeof(r));
  static const wchar_t kHex[] = L"0123456789abcdef";
  std::wstring name = L"\\\\.\\pipe\\kelv-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                      std::to_wstring(counter.fetch_add(1)) + L"-";
  for (unsigned char b : r) {
    name += kHex[b >> 4];
    name += kHex[b & 15];
  }
  return name;
}

// One pipe: `ours` overlapped, `theirs` inheritable and synchronous, with the
// access an anonymous pipe's end would have.
bool MakePipe(bool childReads, HANDLE* ours, HANDLE* theirs) {
  const std::wstring name = UniquePipeName();
  const DWORD openMode = (childReads ? PIPE_ACCESS_OUTBOUND : PIPE_ACCESS_INBOUND) |
                         FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE;
  const DWORD pipeMode = PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT;
  *ours = CreateNamedPipeW(name.c_str(), openMode, pipeMode | PIPE_REJECT_REMOTE_CLIENTS, 1,
                           kPipeBuffer, kPipeBuffer, 0, nullptr);
  if (*ours == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_PARAMETER)
    *ours =
        CreateNamedPipeW(name.c_str(), openMode, pipeMode, 1, kPipeBuffer, kPipeBuffer, 0, nullptr);
  if (*ours == INVALID_HANDLE_VALUE) return false;
  SECURITY_ATTRIBUTES sa;
  sa.nLength = sizeof(sa);
  sa.lpSecurityDescriptor = nullptr;
  sa.bInheritHandle = TRUE;
  const DWORD access =
      childReads ? (GENERIC_READ | FILE_WRITE_ATTRIBUTES) : (GENERIC_WRITE | FILE_READ_ATTRIBUTES);
  *theirs = CreateFileW(name.c_str(), access, 0, &sa, OPEN_EXISTING, 0, nullptr);
  if (*theirs == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    ClosePipe(ours);
    SetLastError(code);
    return false;
  }
  return true;
}

HANDLE NewKillOnCloseJob() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (!job) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION info;
  ZeroMemory(&info, sizeof(info));
  info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof(info))) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
}

}  // namespace

TChildProcess::TChildProcess() : impl_(new TImpl) {
  impl_->readEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  impl_->writeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  impl_->write.reset(new win::TPipeWrite);
}

TChildProcess::~TChildProcess() {
  if (impl_->process && Running()) Terminate(1);
  win::DetachPipes(*impl_);
  CloseObj(&impl_->job);  // kills whatever the program left running
  CloseObj(&impl_->process);
  CloseObj(&impl_->readEvent);
  CloseObj(&impl_->writeEvent);
  CloseObj(&impl_->socketEvent);
  delete impl_;
}

bool TChildProcess::Start(const std::string& program, const std::vector<std::string>& args,
                          const std::string& workDir, std::string* error) {
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  if (impl_->process && Running()) return fail(SysErrorText(ERROR_BUSY));
  win::DetachPipes(*impl_);
  CloseObj(&impl_->job);
  CloseObj(&impl_->process);
  impl_->pid = 0;
  impl_->ended = false;
  exitCode_ = -1;
  if (!impl_->readEvent || !impl_->writeEvent || !impl_->write->event)
    return fail(SysErrorText(ERROR_OUTOFMEMORY));

  std::vector<std::wstring> wargs;
  for (const auto& a : args) wargs.push_back(win::Widen(a));
  std::wstring cmdLine;
  if (!win::BuildCommandLine(win::Widen(program), wargs, &cmdLine, error)) return false;
  std::wstring wdir = win::Widen(workDir);
  if (!workDir.empty() && !DirExists(workDir))
    return fail(workDir + ": " + SysErrorText(ERROR_PATH_NOT_FOUND));

  HANDLE ourIn = INVALID_HANDLE_VALUE, childIn = INVALID_HANDLE_VALUE;
  HANDLE ourOut = INVALID_HANDLE_VALUE, childOut = INVALID_HANDLE_VALUE;
  auto closeAll = [&]() {
    DWORD code = GetLastError();
    for (HANDLE* h : {&ourIn, &childIn, &ourOut, &childOut}) ClosePipe(h);
    SetLastError(code);
  };
  if (!MakePipe(true, &ourIn, &childIn) || !MakePipe(false, &ourOut, &childOut)) {
    closeAll();
    return fail(SysErrorText(static_cast<int>(GetLastError())));
  }

  SIZE_T listSize = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
  std::vector<unsigned char> listBuf(listSize);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBuf.data());
  HANDLE inherit[2] = {childIn, childOut};
  if (listSize == 0 || !InitializeProcThreadAttributeList(list, 1, 0, &listSize)) {
    closeAll();
    return fail(SysErrorText(static_cast<int>(GetLastError())));
  }
  if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit,
                                 sizeof(inherit), nullptr, nullptr)) {
    DeleteProcThreadAttributeList(list);
    closeAll();
    return fail(SysErrorText(static_cast<int>(GetLastError())));
  }
  STARTUPINFOEXW si;
  ZeroMemory(&si, sizeof(si));
  si.StartupInfo.cb = sizeof(si);
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = childIn;
  si.StartupInfo.hStdOutput = childOut;
  si.StartupInfo.hStdError = childOut;
  si.lpAttributeList = list;
  PROCESS_INFORMATION pi;
  ZeroMemory(&pi, sizeof(pi));
  // Suspended until it is in the job, so nothing it starts escapes the job.
  // No application name: a bare program name is searched for the usual way.
  BOOL ok = CreateProcessW(nullptr, &cmdLine[0], nullptr, nullptr, TRUE,
                           CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED |
                               CREATE_UNICODE_ENVIRONMENT,
                           nullptr, workDir.empty() ? nullptr : wdir.c_str(), &si.StartupInfo, &pi);
  DWORD code = ok ? ERROR_SUCCESS : GetLastError();
  DeleteProcThreadAttributeList(list);
  ClosePipe(&childIn);
  ClosePipe(&childOut);
  if (!ok) {
    closeAll();
    if (code == ERROR_DIRECTORY) return fail(workDir + ": " + SysErrorText(static_cast<int>(code)));
    return fail(SysErrorText(static_cast<int>(code)));
  }
  // Without a group of its own the program stays in whatever job holds us,
  // as a child does by default, and ends when that job ends.
  if (OwnGroup) impl_->job = NewKillOnCloseJob();
  // A job that cannot take the program (an outer job forbidding nesting on
  // old systems) leaves Terminate ending the program alone.
  if (impl_->job && !AssignProcessToJobObject(impl_->job, pi.hProcess)) CloseObj(&impl_->job);
  ResumeThread(pi.hThread);
  CloseHandle(pi.hThread);
  impl_->process = pi.hProcess;
  impl_->pid = pi.dwProcessId;
  win::AttachPipes(*impl_, ourIn, ourOut);
  return true;
}

bool TChildProcess::Running() {
  if (!impl_->process || impl_->ended) return false;
  if (WaitForSingleObject(impl_->process, 0) != WAIT_OBJECT_0) return true;
  DWORD code = 1;
  GetExitCodeProcess(impl_->process, &code);
  exitCode_ = static_cast<int>(code);
  impl_->ended = true;
  // What the program started in its job ends with it: a game's background
  // job must not outlive the visit.
  if (impl_->job) TerminateJobObject(impl_->job, code);
  return false;
}

bool TChildProcess::Wait(int timeoutMs, int* exitCode) {
  if (!impl_->process) return false;
  if (!impl_->ended) {
    DWORD wait = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
    if (WaitForSingleObject(impl_->process, wait) != WAIT_OBJECT_0) return false;
    Running();  // records the exit code
  }
  if (exitCode) *exitCode = exitCode_;
  return true;
}

void TChildProcess::Terminate(int exitCode) {
  if (!impl_->process) return;
  // The job goes even when the program itself has ended: what it started
  // ends with it. A program that had already ended keeps its own code.
  const bool ended = !Running();
  if (impl_->job)
    TerminateJobObject(impl_->job, static_cast<UINT>(exitCode));
  else if (!ended)
    TerminateProcess(impl_->process, static_cast<UINT>(exitCode));
  if (ended) return;
  if (WaitForSingleObject(impl_->process, kKillWaitMs) == WAIT_OBJECT_0) {
    Running();
  } else {
    impl_->ended = true;
    exitCode_ = exitCode;
  }
}

long TChildProcess::Pid() const { return impl_->process ? static_cast<long>(impl_->pid) : -1; }

bool SetEnvVar(const std::string& name, const std::string& value) {
  if (name.empty() || name.find('=') != std::string::npos) return false;
  const std::wstring wname = win::Widen(name);
  const std::wstring wvalue = win::Widen(value);
  // The C runtime keeps its own copy for getenv; it is updated first, then
  // the system's block (which started programs receive) is set explicitly,
  // as the runtime's copy cannot hold an empty value.
  _wputenv_s(wname.c_str(), wvalue.c_str());
  return SetEnvironmentVariableW(wname.c_str(), wvalue.c_str()) != 0;
}

}  // namespace plat
