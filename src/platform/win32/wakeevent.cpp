// The wake event on Windows: a manual-reset event object.
#include "platform/wakeevent.h"

#include <windows.h>

namespace plat {

namespace {
HANDLE H(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }
}  // namespace

TWakeEvent::TWakeEvent() {
  // Manual reset, created unset: after Set the event stays signalled until Reset. If creation
  // fails, handle_ stays unset, Valid is false and every call does nothing.
  HANDLE h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (h) handle_ = reinterpret_cast<std::intptr_t>(h);
}

TWakeEvent::~TWakeEvent() {
  if (Valid()) CloseHandle(H(handle_));
}

void TWakeEvent::Set() {
  if (Valid()) SetEvent(H(handle_));
}

void TWakeEvent::Reset() {
  if (Valid()) ResetEvent(H(handle_));
}

bool TWakeEvent::IsSet() const {
  // A zero timeout polls without blocking, and on a manual-reset event the wait does not clear it.
  return Valid() && WaitForSingleObject(H(handle_), 0) == WAIT_OBJECT_0;
}

}  // namespace plat
