// Threads and events. TThread is the base of every long-lived thread: derive,
// implement Execute, and poll Terminated() at least once a second. A thread
// made with freeOnTerminate deletes itself when Execute returns; nobody may
// touch it after Start() then.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

#include "platform/thread.h"

// Where a thread's uncaught exception is reported (the server passes its
// log); the thread then ends. Until one is set, standard error gets it.
void SetThreadErrorReporter(void (*report)(const std::string& text));

class TEvent {  // manual-reset event
 public:
  void Set();
  void Reset();
  bool IsSet();
  // Waits up to ms (negative: no limit); true when set.
  bool Wait(int ms);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool set_ = false;
};

class TThread {
 public:
  explicit TThread(bool freeOnTerminate = false) : freeOnTerminate_(freeOnTerminate) {}
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Raises std::runtime_error when the system gives no thread.
  void Start();
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }
  // Waits for Execute to return (only for threads that do not free themselves).
  void WaitFor();

 protected:
  virtual void Execute() = 0;
  // The stack the thread is started with (0: the system's default); set
  // before Start.
  size_t StackBytes = 0;

 private:
  static void Entry(void* self);
  void Run();
  plat::TThreadRef thread_;
  std::atomic<bool> terminated_{false};
  bool freeOnTerminate_;
};
