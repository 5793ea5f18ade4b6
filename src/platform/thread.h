// Threads with a stack size of the caller's choosing, which std::thread does
// not offer. TThread (common/thread.h) is built on this.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

// A started thread: a pthread_t on POSIX, a HANDLE and id on Windows.
struct TThreadRef {
  std::uintptr_t handle = 0;
  unsigned long id = 0;
  bool live = false;  // started and neither joined nor detached yet
};

// Runs entry(arg) on a new thread with a stack of `stackBytes` (0: the
// system's default). False and a system error text when none could be made.
bool StartThread(void (*entry)(void*), void* arg, size_t stackBytes, TThreadRef* out,
                 std::string* error);
// Waits for the thread's end and releases it.
void JoinThread(TThreadRef* t);
// Lets the thread release itself when it ends.
void DetachThread(TThreadRef* t);
bool IsCurrentThread(const TThreadRef& t);

}  // namespace plat
