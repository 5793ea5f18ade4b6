// TCP sockets (IPv4 and IPv6) on POSIX. Every socket is SOCK_CLOEXEC from birth so a
// started program never inherits one; sends use MSG_NOSIGNAL so a vanished
// peer gives an error, not SIGPIPE.
#include "platform/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/clock.h"

namespace plat {

namespace {

int Fd(TSocketHandle s) { return static_cast<int>(s); }

// poll() on one descriptor, retrying on EINTR with the remaining time.
int PollOne(int fd, short events, int timeoutMs, short* revents) {
  struct pollfd p;
  p.fd = fd;
  p.events = events;
  for (;;) {
    p.revents = 0;
    int rc = poll(&p, 1, timeoutMs);
    if (rc < 0 && errno == EINTR) continue;
    if (revents) *revents = p.revents;
    return rc;
  }
}

// The socket address for an address text: sockaddr_in for IPv4,
// sockaddr_in6 for IPv6. False when the text is no address.
bool FillAddr(const std::string& addr, int port, struct sockaddr_storage* ss, socklen_t* len) {
  std::memset(ss, 0, sizeof(*ss));
  TNetAddr a;
  if (!ParseAddress(addr, &a, nullptr, true)) return false;
  if (a.IsV4()) {
    auto* sa = reinterpret_cast<struct sockaddr_in*>(ss);
    sa->sin_family = AF_INET;
    sa->sin_port = htons(static_cast<uint16_t>(port));
    sa->sin_addr.s_addr = htonl(a.V4());
    *len = sizeof(*sa);
  } else {
    auto* sa = reinterpret_cast<struct sockaddr_in6*>(ss);
    sa->sin6_family = AF_INET6;
    sa->sin6_port = htons(static_cast<uint16_t>(port));
    std::memcpy(&sa->sin6_addr, a.bytes, 16);
    *len = sizeof(*sa);
  }
  return true;
}

// The canonical text of a peer's socket address ("" for other families).
std::string PeerText(const struct sockaddr_storage& ss) {
  TNetAddr a;
  if (ss.ss_family == AF_INET) {
    a = TNetAddr::FromV4(ntohl(reinterpret_cast<const struct sockaddr_in*>(&ss)->sin_addr.s_addr));
  } else if (ss.ss_family == AF_INET6) {
    std::memcpy(a.bytes, &reinterpret_cast<const struct sockaddr_in6*>(&ss)->sin6_addr, 16);
  } else {
    return std::string();
  }
  return AddressText(a);
}

void NoDelay(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
}

// The descriptor held back for accepting a caller when every other one is in
// use (see TcpAccept). One for the process: listeners share it.
std::mutex gReserveMu;
int gReserveFd = -1;

void TakeReserve() {
  std::lock_guard<std::mutex> lock(gReserveMu);
  if (gReserveFd < 0) gReserveFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
}

bool ReleaseReserve() {
  std::lock_guard<std::mutex> lock(gReserveMu);
  if (gReserveFd < 0) return false;
  close(gReserveFd);
  gReserveFd = -1;
  return true;
}

int AcceptOnce(int listener, struct sockaddr_storage* sa) {
  socklen_t len = sizeof(*sa);
  int fd;
  do {
    len = sizeof(*sa);
    fd = accept4(listener, reinterpret_cast<struct sockaddr*>(sa), &len, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// A listening socket for one socket address. v6only: -1 leaves the system's
// choice, 0 asks for dual-stack, 1 for IPv6 alone.
int ListenOnAddr(const struct sockaddr_storage& ss, socklen_t len, int backlog, int v6only) {
  int fd = socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Lets a restart bind while old connections sit in TIME_WAIT; Linux still
  // refuses a second live listener on the same address and port.
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  if (ss.ss_family == AF_INET6 && v6only >= 0 &&
      setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof(v6only)) != 0) {
    close(fd);
    return -1;
  }
  // The reserve is taken while descriptors are plenty.
  TakeReserve();
  if (bind(fd, reinterpret_cast<const struct sockaddr*>(&ss), len) != 0 ||
      listen(fd, backlog > 0 ? backlog : 1) != 0) {
    int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

}  // namespace

bool NetStartup() { return true; }

TSocketHandle TcpListen(const std::string& bindAddr, int port, int backlog) {
  if (port < 0 || port > 65535) return kInvalidSocket;
  struct sockaddr_storage ss;
  socklen_t len = 0;
  if (!FillAddr(bindAddr.empty() ? "0.0.0.0" : bindAddr, port, &ss, &len)) return kInvalidSocket;
  const int fd = ListenOnAddr(ss, len, backlog, 1);
  return fd < 0 ? kInvalidSocket : fd;
}

std::vector<TSocketHandle> TcpListenEverywhere(int port, int backlog) {
  std::vector<TSocketHandle> out;
  if (port < 0 || port > 65535) return out;
  struct sockaddr_storage ss;
  socklen_t len = 0;
  FillAddr("::", port, &ss, &len);
  int fd = ListenOnAddr(ss, len, backlog, 0);
  if (fd >= 0) {
    out.push_back(fd);
    return out;
  }
  // No dual-stack socket: IPv4 first (the port every caller knows), then
  // IPv6 alone on the same port when the system has IPv6 at all.
  FillAddr("0.0.0.0", port, &ss, &len);
  fd = ListenOnAddr(ss, len, backlog, -1);
  if (fd < 0) return out;
  out.push_back(fd);
  const int bound = SockLocalPort(fd);
  FillAddr("::", bound, &ss, &len);
  fd = ListenOnAddr(ss, len, backlog, 1);
  if (fd >= 0) out.push_back(fd);
  return out;
}

int WaitAnyReadable(const std::vector<TSocketHandle>& socks, int timeoutMs) {
  if (socks.empty()) return -1;
  std::vector<struct pollfd> p(socks.size());
  for (size_t i = 0; i < socks.size(); ++i) {
    p[i].fd = Fd(socks[i]);
    p[i].events = POLLIN;
  }
  int rc;
  do {
    for (auto& one : p) one.revents = 0;
    rc = poll(p.data(), p.size(), timeoutMs < 0 ? -1 : timeoutMs);
  } while (rc < 0 && errno == EINTR);
  if (rc <= 0) return -1;
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i].revents & POLLNVAL) return -1;
    if (p[i].revents & (POLLIN | POLLHUP | POLLERR)) return static_cast<int>(i);
  }
  return -1;
}

TSocketHandle TcpAccept(TSocketHandle listener, int timeoutMs, std::string* peer,
                        bool* outOfHandles) {
  if (outOfHandles) *outOfHandles = false;
  if (listener == kInvalidSocket) return kInvalidSocket;
  TakeReserve();
  short rev = 0;
  if (PollOne(Fd(listener), POLLIN, timeoutMs < 0 ? -1 : timeoutMs, &rev) <= 0)
    return kInvalidSocket;
  struct sockaddr_storage sa;
  int fd = AcceptOnce(Fd(listener), &sa);
  bool overflow = false;
  if (fd < 0 && (errno == EMFILE || errno == ENFILE) && ReleaseReserve()) {
    fd = AcceptOnce(Fd(listener), &sa);
    overflow = fd >= 0;
  }
  if (fd < 0) return kInvalidSocket;
  NoDelay(fd);
  if (overflow && !outOfHandles) {
    close(fd);
    TakeReserve();
    return kInvalidSocket;
  }
  if (outOfHandles) *outOfHandles = overflow;
  if (peer) *peer = PeerText(sa);
  return fd;
}

TSocketHandle TcpConnect(const std::string& addr, int port) {
  return TcpConnectFrom(std::string(), addr, port);
}

TSocketHandle TcpConnectFrom(const std::string& localAddr, const std::string& addr, int port) {
  struct sockaddr_storage sa;
  socklen_t saLen = 0;
  if (port <= 0 || port > 65535 || !FillAddr(addr, port, &sa, &saLen)) return kInvalidSocket;
  int fd = socket(sa.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return kInvalidSocket;
  if (!localAddr.empty()) {
    struct sockaddr_storage local;
    socklen_t localLen = 0;
    if (!FillAddr(localAddr, 0, &local, &localLen) || local.ss_family != sa.ss_family ||
        bind(fd, reinterpret_cast<struct sockaddr*>(&local), localLen) != 0) {
      close(fd);
      return kInvalidSocket;
    }
  }
  int rc;
  do {
    rc = connect(fd, reinterpret_cast<struct sockaddr*>(&sa), saLen);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    close(fd);
    return kInvalidSocket;
  }
  NoDelay(fd);
  return fd;
}

int WaitReadable(TSocketHandle s, int timeoutMs, const TWakeEvent* wake) {
  if (s == kInvalidSocket) return -1;
  struct pollfd p[2];
  p[0].fd = Fd(s);
  p[0].events = POLLIN;
  nfds_t n = 1;
  if (wake && wake->Valid()) {
    p[1].fd = static_cast<int>(wake->Native());
    p[1].events = POLLIN;
    n = 2;
  }
  int rc;
  do {
    p[0].revents = p[1].revents = 0;
    rc = poll(p, n, timeoutMs < 0 ? -1 : timeoutMs);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) return -1;
  if (rc == 0) return 0;
  // Bytes come before the wake. A hang-up or error counts as readable: the
  // next receive reports it.
  const short rev = p[0].revents;
  if (rev & (POLLIN | POLLHUP | POLLERR)) return 1;
  if (rev & POLLNVAL) return -1;  // not an open descriptor
  return kWoken;
}

int SockSend(TSocketHandle s, const void* data, size_t len) {
  if (s == kInvalidSocket) return -1;
  for (;;) {
    ssize_t n = send(Fd(s), data, len, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? -1 : static_cast<int>(n);
  }
}

int SockSendWithin(TSocketHandle s, const void* data, size_t len, int timeoutMs) {
  if (s == kInvalidSocket) return -1;
  if (len == 0) return 0;
  const uint64_t start = TickCount64();
  for (;;) {
    // MSG_DONTWAIT: the socket stays blocking for everyone else, but this
    // send takes only what the buffer has room for now. It is tried first;
    // only a full buffer is waited on.
    const ssize_t n = send(Fd(s), data, len, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) return static_cast<int>(n);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    int wait = -1;
    if (timeoutMs >= 0) {
      const uint64_t spent = TickCount64() - start;
      if (spent >= static_cast<uint64_t>(timeoutMs)) return 0;
      wait = static_cast<int>(static_cast<uint64_t>(timeoutMs) - spent);
    }
    short rev = 0;
    const int rc = PollOne(Fd(s), POLLOUT, wait, &rev);
    if (rc < 0) return -1;
    if (rc == 0) return 0;
    if (rev & (POLLERR | POLLHUP | POLLNVAL)) return -1;
  }
}

int SockRecv(TSocketHandle s, void* buf, size_t len) {
  if (s == kInvalidSocket) return -1;
  for (;;) {
    ssize_t n = recv(Fd(s), buf, len, 0);
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? -1 : static_cast<int>(n);
  }
}

size_t SockSendRoom(TSocketHandle s) {
  if (s == kInvalidSocket) return 0;
  int buffer = 0;
  socklen_t len = sizeof(buffer);
  int queued = 0;
  if (getsockopt(Fd(s), SOL_SOCKET, SO_SNDBUF, &buffer, &len) != 0 ||
      ioctl(Fd(s), SIOCOUTQ, &queued) != 0 || buffer <= queued)
    return 0;
  // The buffer size counts the kernel's own overhead too (it doubles what
  // was asked for): half of what is free is what data surely fits.
  return static_cast<size_t>(buffer - queued) / 2;
}

void SockShutdown(TSocketHandle s) {
  if (s != kInvalidSocket) shutdown(Fd(s), SHUT_RDWR);
}

void SockClose(TSocketHandle s) {
  if (s == kInvalidSocket) return;
  shutdown(Fd(s), SHUT_RDWR);
  close(Fd(s));
}

int SockLocalPort(TSocketHandle s) {
  if (s == kInvalidSocket) return 0;
  struct sockaddr_storage sa;
  socklen_t len = sizeof(sa);
  if (getsockname(Fd(s), reinterpret_cast<struct sockaddr*>(&sa), &len) != 0) return 0;
  if (sa.ss_family == AF_INET) return ntohs(reinterpret_cast<struct sockaddr_in*>(&sa)->sin_port);
  if (sa.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<struct sockaddr_in6*>(&sa)->sin6_port);
  return 0;
}

bool SocketPair(TSocketHandle* a, TSocketHandle* b) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
  *a = fds[0];
  *b = fds[1];
  return true;
}

bool SetSendTimeout(TSocketHandle s, int timeoutMs) {
  if (s == kInvalidSocket || timeoutMs < 0) return false;
  struct timeval tv;
  tv.tv_sec = timeoutMs / 1000;
  tv.tv_usec = (timeoutMs % 1000) * 1000;
  return setsockopt(Fd(s), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv)) == 0;
}

bool SetRecvBufferBytes(TSocketHandle s, int bytes) {
  if (s == kInvalidSocket || bytes <= 0) return false;
  return setsockopt(Fd(s), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes)) == 0;
}

}  // namespace plat
