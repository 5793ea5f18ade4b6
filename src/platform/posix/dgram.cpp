/*
 * Receives single datagrams on a Unix-domain socket bound to a path: Bind makes the socket and
 * keeps the path, Receive waits in poll up to timeoutMs and reads one message, and the destructor
 * closes the socket and unlinks that path.
 */
#include "platform/dgram.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plat {

TDatagramInbox::~TDatagramInbox() {
  if (fd_ >= 0) {
    close(fd_);
    unlink(path_.c_str());
  }
}

bool TDatagramInbox::Bind(const std::string& path) {
  sockaddr_un addr{};
  // Room is kept for a terminating zero after the copied path, since addr starts zeroed and the
  // copy adds none.
  if (fd_ >= 0 || path.empty() || path.size() >= sizeof(addr.sun_path)) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), path.size());
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    close(fd);
    return false;
  }
  fd_ = fd;
  path_ = path;
  return true;
}

bool TDatagramInbox::Receive(std::string* message, int timeoutMs) {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  int r;
  do {
    r = poll(&p, 1, timeoutMs);
  } while (r < 0 && errno == EINTR);
  if (r <= 0) return false;
  char buf[4096];
  ssize_t n = recv(fd_, buf, sizeof(buf), 0);
  if (n < 0) return false;
  message->assign(buf, static_cast<size_t>(n));
  return true;
}

}  // namespace plat
