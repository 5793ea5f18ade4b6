// Threads on Windows: _beginthreadex (so the C runtime is set up for the
// thread) with the stack size as a reservation.
#include "platform/thread.h"

#include <windows.h>

#include <process.h>

#include "platform/fs.h"

namespace plat {

namespace {

// The entry and its argument, on the heap, for the new thread to take over and free.
struct TStart {
  void (*entry)(void*);
  void* arg;
};

unsigned __stdcall Trampoline(void* p) {
  // The block is copied and freed before entry runs, so it is freed however long entry runs. The
  // thread's exit code is always 0.
  TStart start = *static_cast<TStart*>(p);
  delete static_cast<TStart*>(p);
  start.entry(start.arg);
  return 0;
}

}  // namespace

bool StartThread(void (*entry)(void*), void* arg, size_t stackBytes, TThreadRef* out,
                 std::string* error) {
  auto* start = new TStart{entry, arg};
  unsigned id = 0;
  // A stackBytes of 0 takes the default stack; any other value only reserves that much.
  const uintptr_t h =
      _beginthreadex(nullptr, static_cast<unsigned>(stackBytes), Trampoline, start,
                     stackBytes > 0 ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0, &id);
  if (h == 0) {
    const int code = static_cast<int>(GetLastError());
    // The new thread never started, so Trampoline will not free start; it is freed here.
    delete start;
    if (error) *error = SysErrorText(code);
    return false;
  }
  out->handle = h;
  out->id = id;
  out->live = true;
  return true;
}

void JoinThread(TThreadRef* t) {
  // live is cleared after joining or detaching, so a second join or detach does nothing.
  if (!t->live) return;
  HANDLE h = reinterpret_cast<HANDLE>(t->handle);
  WaitForSingleObject(h, INFINITE);
  CloseHandle(h);
  t->live = false;
}

void DetachThread(TThreadRef* t) {
  if (!t->live) return;
  CloseHandle(reinterpret_cast<HANDLE>(t->handle));
  t->live = false;
}

bool IsCurrentThread(const TThreadRef& t) { return t.live && t.id == GetCurrentThreadId(); }

}  // namespace plat
