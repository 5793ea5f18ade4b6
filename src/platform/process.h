// A started program with its standard input and output on pipes (standard
// error joined to output), run in a folder of our choosing, in a process
// group (job) of its own, inheriting no handle beyond the three standard ones.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "platform/net.h"
#include "platform/wakeevent.h"

namespace plat {

class TChildProcess;

// What WaitForDoor waits for, and answers.
enum : int {
  kDoorSocketIn = 1,   // the socket has bytes, or the peer closed it, or it failed
  kDoorSocketOut = 2,  // the socket takes more bytes without blocking
  kDoorOutput = 4,     // the program's output has bytes, or has ended
  kDoorInput = 8,      // the program's input takes more bytes (or is broken)
  kDoorExited = 16,    // the program has ended (Running() then says so and reaps it)
  kDoorWake = 32,      // the wake event is set (answered whenever it is, not asked for)
};

// Waits up to `ms` (0: just look; negative: no limit) for any of the events
// in `want` on a caller's socket and a started program's pipes, together, and
// answers those that happened (0 on time-out). Pipe ends already closed and
// an invalid socket are left out of the wait; an output that has ended stays
// "ready", so leave kDoorOutput out once a read has seen its end. The one wait lets a relay move
// bytes the moment either side has them, and never block on a full pipe or a
// caller who does not read.
//
// The program's end is an event of its own (a pidfd on Linux, the process
// handle on Windows), so nobody needs to ask for it on every pass; where the
// system has no such handle the wait is cut into short slices that look.
// Leave kDoorExited out once Running() has said false. A set `wake` event
// ends the wait at once (another thread's kick); it stays set until reset.
int WaitForDoor(TSocketHandle sock, TChildProcess& child, int want, int ms,
                const TWakeEvent* wake = nullptr);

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
  // Writes what the program's input takes right now, without waiting: the
  // bytes taken (0 when the pipe is full), or -1 when the input is closed or
  // broken (never a broken-pipe signal). After the first call the input
  // stays non-blocking; WriteInput still waits for room as before.
  int WriteInputSome(const void* data, size_t len);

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

  // Set before Start. True: the program gets a process group (job) of its
  // own, which Terminate ends as a whole, and which ends as soon as the
  // program is seen to have ended (Running, Wait), so nothing it left in the
  // background outlives it. False: it joins ours, so that it ends together
  // with us when whoever started us ends our group.
  bool OwnGroup = true;

 private:
  friend int WaitForDoor(TSocketHandle sock, TChildProcess& child, int want, int ms,
                         const TWakeEvent* wake);
  struct TImpl;
  TImpl* impl_;
  int exitCode_ = -1;
};

// Sets a variable in this process's environment, which started programs
// inherit. False on failure.
bool SetEnvVar(const std::string& name, const std::string& value);

// The handles this process holds open, one text each: the handle number, a
// blank, and what it refers to as far as the system tells (on Linux the
// link text of /proc/self/fd). Lets a test program show what it inherited.
std::vector<std::string> ListOwnHandles();

}  // namespace plat
