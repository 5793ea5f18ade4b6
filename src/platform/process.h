// A started program with its standard input and output on pipes (standard
// error joined to output), run in a folder of our choosing, in a process
// group (job) of its own, inheriting no handle beyond the three standard ones.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace plat {

class TChildProcess {
 public:
  TChildProcess();
  ~TChildProcess();  // closes pipes; kills the process group if still running
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // Starts `program` with `args` (not including the program itself) in
  // `workDir` (empty: the current folder). False and a system error text when
  // it cannot be started.
  bool Start(const std::string& program, const std::vector<std::string>& args,
             const std::string& workDir, std::string* error);

  // Reads what the program wrote: >0 bytes, 0 at end of output, -1 when
  // nothing came within timeoutMs (0: just look; negative: no limit).
  int ReadOutput(void* buf, size_t len, int timeoutMs);
  // Bytes waiting on the output pipe right now (0 when none or closed).
  size_t OutputWaiting();
  // Writes to the program's input; false when the pipe is closed or broken
  // (never a broken-pipe signal). Blocks while the pipe is full.
  bool WriteInput(const void* data, size_t len);
  void CloseInput();

  bool Running();
  // Waits up to timeoutMs (negative: no limit) for the end; true and the exit
  // code when it has ended.
  bool Wait(int timeoutMs, int* exitCode);
  // Ends the program and everything it started, with the given exit code
  // where the OS lets us choose it. A program that had already ended keeps
  // its own code. Safe to call from another thread than the owner's.
  void Terminate(int exitCode);
  int ExitCode() const { return exitCode_; }
  long Pid() const;

 private:
  struct TImpl;
  TImpl* impl_;
  int exitCode_ = -1;
};

// Sets a variable in this process's environment, which started programs
// inherit. False on failure.
bool SetEnvVar(const std::string& name, const std::string& value);

}  // namespace plat
