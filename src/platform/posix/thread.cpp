// Threads on POSIX: pthreads with an explicit stack size.
#include "platform/thread.h"

#include <pthread.h>

#include "platform/fs.h"

namespace plat {

namespace {

// Entry and argument packed on the heap, so that one pointer passes through pthread_create to
// Trampoline.
struct TStart {
  void (*entry)(void*);
  void* arg;
};

void* Trampoline(void* p) {
  // The pack is copied and freed before the entry runs, so an entry that never returns leaks
  // nothing.
  TStart start = *static_cast<TStart*>(p);
  delete static_cast<TStart*>(p);
  start.entry(start.arg);
  return nullptr;
}

}  // namespace

bool StartThread(void (*entry)(void*), void* arg, size_t stackBytes, TThreadRef* out,
                 std::string* error) {
  pthread_attr_t attr;
  int rc = pthread_attr_init(&attr);
  // A stackBytes of 0 keeps the system's default stack; a size pthreads refuses fails the start
  // with its error text.
  if (rc == 0 && stackBytes > 0) rc = pthread_attr_setstacksize(&attr, stackBytes);
  auto* start = new TStart{entry, arg};
  pthread_t id;
  if (rc == 0) rc = pthread_create(&id, &attr, Trampoline, start);
  pthread_attr_destroy(&attr);
  // The thread never ran, so the pack is still ours to free.
  if (rc != 0) {
    delete start;
    if (error) *error = SysErrorText(rc);
    return false;
  }
  out->handle = static_cast<std::uintptr_t>(id);
  out->live = true;
  return true;
}

// Clearing live makes a second join or detach do nothing.
void JoinThread(TThreadRef* t) {
  if (!t->live) return;
  pthread_join(static_cast<pthread_t>(t->handle), nullptr);
  t->live = false;
}

void DetachThread(TThreadRef* t) {
  if (!t->live) return;
  pthread_detach(static_cast<pthread_t>(t->handle));
  t->live = false;
}

bool IsCurrentThread(const TThreadRef& t) {
  return t.live && pthread_equal(static_cast<pthread_t>(t.handle), pthread_self());
}

}  // namespace plat
