#include "server/srvconn/broadcast.h"

#include <deque>
#include <mutex>

#include "server/srvconn/slots.h"

namespace {

// Only the newest few are kept: a caller who sat in a game through many
// broadcasts sees the last ones, not a screenful of history.
constexpr size_t kKept = 8;

std::mutex gLock;
std::deque<std::string> gMessages;  // the newest kKept, numbered up to gLast
uint64_t gLast = 0;

}  // namespace

int PostBroadcast(const std::string& text) {
  {
    std::lock_guard<std::mutex> hold(gLock);
    gMessages.push_back(text);
    if (gMessages.size() > kKept) gMessages.pop_front();
    ++gLast;
  }
  // Counted after the lock is released: the two locks are never held together.
  // A caller waiting at the menu is woken to see it at once.
  return Slots().WakeMenuCallers();
}

uint64_t BroadcastMark() {
  std::lock_guard<std::mutex> hold(gLock);
  return gLast;
}

std::vector<std::string> BroadcastsSince(uint64_t* seen) {
  std::lock_guard<std::mutex> hold(gLock);
  std::vector<std::string> out;
  if (*seen >= gLast) return out;
  const uint64_t missed = gLast - *seen;
  const size_t from = missed >= gMessages.size() ? 0 : gMessages.size() - static_cast<size_t>(missed);
  out.assign(gMessages.begin() + static_cast<long>(from), gMessages.end());
  *seen = gLast;
  return out;
}
