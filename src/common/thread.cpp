#include "common/thread.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <cstdio>
#include <exception>

namespace {

void ReportToStderr(const std::string& text) {
  std::fputs((text + "\n").c_str(), stderr);
  std::fflush(stderr);
}

std::atomic<void (*)(const std::string&)> gReporter{&ReportToStderr};

}  // namespace

void SetThreadErrorReporter(void (*report)(const std::string& text)) {
  gReporter.store(report ? report : &ReportToStderr);
}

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
  // Nothing may escape a thread: an uncaught exception ends the process.
  // Execute handles what it expects; this is the last stop, and says so.
  try {
    Execute();
  } catch (const std::exception& e) {
    gReporter.load()(std::string("a thread ended on an unexpected error: ") + e.what());
  } catch (...) {
    gReporter.load()("a thread ended on an unexpected error of unknown type");
  }
  if (freeOnTerminate_) delete this;
}
