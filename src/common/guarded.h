// Locks that clang's -Wthread-safety can check. A process-wide record (the
// slot table, the settings snapshot, the log) keeps its state behind one
// TMutex and marks each field GUARDED_BY it and each helper that expects the
// lock held REQUIRES it; the clang build of the test command then fails when
// code reads a guarded field without the lock or calls such a helper without
// it. Other compilers see plain std::mutex code.
#pragma once
#include <mutex>

#if defined(__clang__)
#define KELV_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define KELV_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(name) KELV_THREAD_ANNOTATION(capability(name))
#define SCOPED_CAPABILITY KELV_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(lock) KELV_THREAD_ANNOTATION(guarded_by(lock))
#define PT_GUARDED_BY(lock) KELV_THREAD_ANNOTATION(pt_guarded_by(lock))
#define REQUIRES(...) KELV_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) KELV_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) KELV_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) KELV_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) KELV_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define NO_THREAD_SAFETY_ANALYSIS KELV_THREAD_ANNOTATION(no_thread_safety_analysis)

// std::mutex with the annotations. The lower-case names let it serve
// std::unique_lock and std::condition_variable_any where a wait is needed.
class CAPABILITY("mutex") TMutex {
 public:
  void lock() ACQUIRE() { mu_.lock(); }
  void unlock() RELEASE() { mu_.unlock(); }
  bool try_lock() TRY_ACQUIRE(true) { return mu_.try_lock(); }

 private:
  std::mutex mu_;
};

// Holds a TMutex for the length of a scope.
class SCOPED_CAPABILITY TMutexHold {
 public:
  explicit TMutexHold(TMutex& mu) ACQUIRE(mu) : mu_(mu) { mu_.lock(); }
  ~TMutexHold() RELEASE() { mu_.unlock(); }
  TMutexHold(const TMutexHold&) = delete;
  TMutexHold& operator=(const TMutexHold&) = delete;

 private:
  TMutex& mu_;
};
