#include "common/thread.h"

#include <chrono>
#include <stdexcept>
#include <string>

void TEvent::Set() {
  std::lock_guard<std::mutex> lock(mu_);
  set_ = true;
  cv_.notify_all();
}

void TEvent::Reset() {
  std::lock_guard<std::mutex> lock(mu_);
  set_ = false;
}

bool TEvent::IsSet() {
  std::lock_guard<std::mutex> lock(mu_);
  return set_;
}

bool TEvent::Wait(int ms) {
  std::unique_lock<std::mutex> lock(mu_);
  if (ms < 0) {
    cv_.wait(lock, [this] { return set_; });
    return true;
  }
  return cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return set_; });
}

TThread::~TThread() {
  if (plat::IsCurrentThread(thread_))
    plat::DetachThread(&thread_);
  else
    plat::JoinThread(&thread_);
}

void TThread::Entry(void* self) { static_cast<TThread*>(self)->Run(); }

void TThread::Start() {
  // A self-freeing thread may finish and delete this object before Start
  // returns, so it is never stored in a member.
  plat::TThreadRef ref;
  std::string error;
  const bool freeOnTerminate = freeOnTerminate_;  // `this` may be gone once started
  if (!plat::StartThread(&TThread::Entry, this, StackBytes, &ref, &error))
    throw std::runtime_error("unable to start a thread: " + error);
  if (freeOnTerminate)
    plat::DetachThread(&ref);
  else
    thread_ = ref;
}

void TThread::WaitFor() {
  if (!plat::IsCurrentThread(thread_)) plat::JoinThread(&thread_);
}

void TThread::Run() {
  try {
    Execute();
  } catch (...) {
    // Nothing may escape a thread: an uncaught exception ends the process.
    // Execute logs what it can; this is the last stop.
  }
  if (freeOnTerminate_) delete this;
}
