// The wake event on Linux: an eventfd, readable while set.
#include "platform/wakeevent.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace plat {

TWakeEvent::TWakeEvent() {
  const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd >= 0) handle_ = fd;
}

TWakeEvent::~TWakeEvent() {
  if (Valid()) close(static_cast<int>(handle_));
}

void TWakeEvent::Set() {
  if (!Valid()) return;
  const uint64_t one = 1;
  // A full counter (never in practice) is still set: EAGAIN is fine.
  while (write(static_cast<int>(handle_), &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void TWakeEvent::Reset() {
  if (!Valid()) return;
  uint64_t count = 0;
  while (read(static_cast<int>(handle_), &count, sizeof count) < 0 && errno == EINTR) {
  }
}

bool TWakeEvent::IsSet() const {
  if (!Valid()) return false;
  struct pollfd p;
  p.fd = static_cast<int>(handle_);
  p.events = POLLIN;
  p.revents = 0;
  return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

}  // namespace plat
