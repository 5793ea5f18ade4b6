// Started programs on Windows. The program's standard input and output are
// named pipes: our ends are overlapped (so they can be waited on together
// with a socket), the program's ends are ordinary handles. Only those two
// handles reach it (an explicit inheritance list), and it runs in a job
// object that kills it and everything it started when we terminate it or
// close the job, including when this process dies.
#include "platform/process.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/crypto.h"
#include "platform/fs.h"
#include "platform/win32/cmdline.h"
#include "platform/win32/wide.h"

namespace plat {

struct TChildProcess::TImpl {
  HANDLE process = nullptr;
  HANDLE job = nullptr;                   // null when the system refused one
  HANDLE inPipe = INVALID_HANDLE_VALUE;   // we write the program's input here
  HANDLE outPipe = INVALID_HANDLE_VALUE;  // we read its output and errors here
  HANDLE readEvent = nullptr;             // for overlapped reads of outPipe
  HANDLE writeEvent = nullptr;            // for overlapped writes to inPipe
  DWORD pid = 0;
  bool ended = false;
};

namespace {

constexpr DWORD kPipeBuffer = 65536;
constexpr DWORD kMaxIo = 1u << 20;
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
}

TChildProcess::~TChildProcess() {
  ClosePipe(&impl_->inPipe);
  ClosePipe(&impl_->outPipe);
  if (impl_->process && Running()) Terminate(1);
  CloseObj(&impl_->job);  // kills whatever the program left running
  CloseObj(&impl_->process);
  CloseObj(&impl_->readEvent);
  CloseObj(&impl_->writeEvent);
  delete impl_;
}

bool TChildProcess::Start(const std::string& program, const std::vector<std::string>& args,
                          const std::string& workDir, std::string* error) {
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  if (impl_->process && Running()) return fail(SysErrorText(ERROR_BUSY));
  ClosePipe(&impl_->inPipe);
  ClosePipe(&impl_->outPipe);
  CloseObj(&impl_->job);
  CloseObj(&impl_->process);
  impl_->pid = 0;
  impl_->ended = false;
  exitCode_ = -1;
  if (!impl_->readEvent || !impl_->writeEvent) return fail(SysErrorText(ERROR_OUTOFMEMORY));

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
  impl_->job = NewKillOnCloseJob();
  // A job that cannot take the program (an outer job forbidding nesting on
  // old systems) leaves Terminate ending the program alone.
  if (impl_->job && !AssignProcessToJobObject(impl_->job, pi.hProcess)) CloseObj(&impl_->job);
  ResumeThread(pi.hThread);
  CloseHandle(pi.hThread);
  impl_->process = pi.hProcess;
  impl_->pid = pi.dwProcessId;
  impl_->inPipe = ourIn;
  impl_->outPipe = ourOut;
  return true;
}

int TChildProcess::ReadOutput(void* buf, size_t len, int timeoutMs) {
  HANDLE h = impl_->outPipe;
  if (h == INVALID_HANDLE_VALUE || len == 0) return 0;
  const uint64_t deadline = TickCount64() + static_cast<uint64_t>(timeoutMs > 0 ? timeoutMs : 0);
  const DWORD want = len > kMaxIo ? kMaxIo : static_cast<DWORD>(len);
  for (;;) {
    if (timeoutMs == 0) {
      // Just looking: no read is started that would have to be cancelled.
      DWORD avail = 0;
      if (!PeekNamedPipe(h, nullptr, 0, nullptr, &avail, nullptr)) return 0;
      if (avail == 0) return -1;
    }
    OVERLAPPED ov;
    ZeroMemory(&ov, sizeof(ov));
    ov.hEvent = impl_->readEvent;
    ResetEvent(ov.hEvent);
    if (!ReadFile(h, buf, want, nullptr, &ov) && GetLastError() != ERROR_IO_PENDING)
      return 0;  // broken pipe: the program's side is closed and drained
    DWORD wait = INFINITE;
    if (timeoutMs >= 0) {
      uint64_t now = TickCount64();
      wait = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    }
    if (WaitForSingleObject(ov.hEvent, wait) != WAIT_OBJECT_0) CancelIoEx(h, &ov);
    // Waits out the cancel too: the read may have completed meanwhile, and
    // then its bytes are ours to return.
    DWORD got = 0;
    if (!GetOverlappedResult(h, &ov, &got, TRUE)) {
      if (GetLastError() == ERROR_OPERATION_ABORTED) return -1;
      return 0;
    }
    if (got > 0) return static_cast<int>(got);
    // A zero-byte write by the program completes a read with nothing; it is
    // not the end of its output.
    if (timeoutMs >= 0 && TickCount64() >= deadline) return -1;
  }
}

size_t TChildProcess::OutputWaiting() {
  if (impl_->outPipe == INVALID_HANDLE_VALUE) return 0;
  DWORD avail = 0;
  if (!PeekNamedPipe(impl_->outPipe, nullptr, 0, nullptr, &avail, nullptr)) return 0;
  return avail;
}

bool TChildProcess::WriteInput(const void* data, size_t len) {
  HANDLE h = impl_->inPipe;
  if (h == INVALID_HANDLE_VALUE) return false;
  const char* p = static_cast<const char*>(data);
  while (len > 0) {
    OVERLAPPED ov;
    ZeroMemory(&ov, sizeof(ov));
    ov.hEvent = impl_->writeEvent;
    ResetEvent(ov.hEvent);
    DWORD chunk = len > kMaxIo ? kMaxIo : static_cast<DWORD>(len);
    if (!WriteFile(h, p, chunk, nullptr, &ov) && GetLastError() != ERROR_IO_PENDING) return false;
    DWORD put = 0;
    if (!GetOverlappedResult(h, &ov, &put, TRUE)) return false;
    p += put;
    len -= put;
  }
  return true;
}

void TChildProcess::CloseInput() { ClosePipe(&impl_->inPipe); }

bool TChildProcess::Running() {
  if (!impl_->process || impl_->ended) return false;
  if (WaitForSingleObject(impl_->process, 0) != WAIT_OBJECT_0) return true;
  DWORD code = 1;
  GetExitCodeProcess(impl_->process, &code);
  exitCode_ = static_cast<int>(code);
  impl_->ended = true;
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
