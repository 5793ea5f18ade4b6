// TWakeEvent: a manual-reset event that another thread sets to wake a wait
// on sockets and pipes (WaitForDoor), so a waiting session needs no periodic
// pass to notice a kick. An eventfd on Linux, an event object on Windows.
// Set may be called from any thread; the owner waits and resets.
#pragma once
#include <cstdint>

namespace plat {

class TWakeEvent {
 public:
  TWakeEvent();
  ~TWakeEvent();
  TWakeEvent(const TWakeEvent&) = delete;
  TWakeEvent& operator=(const TWakeEvent&) = delete;

  // False when the system gave no event; Set and IsSet then do nothing, and
  // a wait on it is a plain wait (its owner must look for itself).
  bool Valid() const { return handle_ != kNone; }
  void Set();
  void Reset();
  bool IsSet() const;
  // The descriptor or HANDLE, for the platform layer's own waits.
  std::intptr_t Native() const { return handle_; }

 private:
  static constexpr std::intptr_t kNone = -1;
  std::intptr_t handle_ = kNone;
};

}  // namespace plat
