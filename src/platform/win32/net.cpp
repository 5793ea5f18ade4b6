// TCP sockets (IPv4 and IPv6) on Windows (Winsock 2). Sockets are made non-inheritable
// from birth; waits use select().
//
// Waking a waiter: the contract is that SockShutdown wakes a thread blocked
// in WaitReadable or SockRecv on the same socket. Winsock does not promise
// that a shutdown ends a select() in another thread, so sockets shut down
// here are remembered until they are closed, and blocking waits are cut into
// short slices that look at that set. Data still wakes a wait at once.
#include "platform/net.h"

#include <winsock2.h>

#include <windows.h>
#include <ws2tcpip.h>

#include <climits>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/clock.h"
#include "platform/win32/netshut.h"

namespace plat {

namespace {

constexpr int kWaitSliceMs = win::kSocketWaitSliceMs;

SOCKET Sock(TSocketHandle s) { return static_cast<SOCKET>(s); }

std::mutex& ShutMutex() {
  static std::mutex mu;
  return mu;
}
std::set<TSocketHandle>& ShutSockets() {
  static std::set<TSocketHandle> set;
  return set;
}

bool IsShutDown(TSocketHandle s) {
  std::lock_guard<std::mutex> lock(ShutMutex());
  return ShutSockets().count(s) != 0;
}

// A fresh TCP socket that no started program can inherit. Older systems and
// some emulators refuse WSA_FLAG_NO_HANDLE_INHERIT; the flag is then cleared
// on the handle right after. (Programs are started with an explicit handle
// list as well, so the gap does not leak it.)
SOCKET NewTcpSocket(int family = AF_INET) {
  if (!NetStartup()) return INVALID_SOCKET;
  SOCKET s = WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                        WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET && WSAGetLastError() == WSAEINVAL)
    s = WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED);
  if (s != INVALID_SOCKET)
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  return s;
}

void CloseKeepError(SOCKET s) {
  int code = WSAGetLastError();
  closesocket(s);
  WSASetLastError(code);
}

// The socket address for an address text: sockaddr_in for IPv4,
// sockaddr_in6 for IPv6. False when the text is no address.
bool FillAddr(const std::string& addr, int port, sockaddr_storage* ss, int* len) {
  std::memset(ss, 0, sizeof(*ss));
  TNetAddr a;
  if (!ParseAddress(addr, &a, nullptr, true)) return false;
  if (a.IsV4()) {
    auto* sa = reinterpret_cast<sockaddr_in*>(ss);
    sa->sin_family = AF_INET;
    sa->sin_port = htons(static_cast<u_short>(port));
    sa->sin_addr.s_addr = htonl(a.V4());
    *len = sizeof(*sa);
  } else {
    auto* sa = reinterpret_cast<sockaddr_in6*>(ss);
    sa->sin6_family = AF_INET6;
    sa->sin6_port = htons(static_cast<u_short>(port));
    std::memcpy(&sa->sin6_addr, a.bytes, 16);
    *len = sizeof(*sa);
  }
  return true;
}

// The canonical text of a peer's socket address ("" for other families).
std::string PeerText(const sockaddr_storage& ss) {
  TNetAddr a;
  if (ss.ss_family == AF_INET)
    a = TNetAddr::FromV4(ntohl(reinterpret_cast<const sockaddr_in*>(&ss)->sin_addr.s_addr));
  else if (ss.ss_family == AF_INET6)
    std::memcpy(a.bytes, &reinterpret_cast<const sockaddr_in6*>(&ss)->sin6_addr, 16);
  else
    return std::string();
  return AddressText(a);
}

// A listening socket for one socket address. v6only: -1 leaves the system's
// choice, 0 asks for dual-stack, 1 for IPv6 alone.
SOCKET ListenOnAddr(const sockaddr_storage& ss, int len, int backlog, int v6only) {
  SOCKET s = NewTcpSocket(ss.ss_family);
  if (s == INVALID_SOCKET) return INVALID_SOCKET;
  // No other program may bind this port while we listen. Unlike SO_REUSEADDR
  // on Windows, this does not let anyone steal the port; a restart can still
  // bind while old connections linger in TIME_WAIT.
  BOOL one = TRUE;
  setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one), sizeof(one));
  if (ss.ss_family == AF_INET6 && v6only >= 0) {
    DWORD v = static_cast<DWORD>(v6only);
    if (setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&v), sizeof(v)) !=
        0) {
      CloseKeepError(s);
      return INVALID_SOCKET;
    }
  }
  if (bind(s, reinterpret_cast<const sockaddr*>(&ss), len) != 0 ||
      listen(s, backlog > 0 ? backlog : 1) != 0) {
    CloseKeepError(s);
    return INVALID_SOCKET;
  }
  return s;
}

// One select() for readability: 1 ready, 0 time-out, -1 error.
int SelectReadable(SOCKET s, int timeoutMs) {
  fd_set rd;
  FD_ZERO(&rd);
  FD_SET(s, &rd);
  timeval tv;
  tv.tv_sec = timeoutMs / 1000;
  tv.tv_usec = (timeoutMs % 1000) * 1000;
  int rc = select(0, &rd, nullptr, nullptr, &tv);
  if (rc == SOCKET_ERROR) return -1;
  return rc > 0 ? 1 : 0;
}

// Nagle off: a screen written in a few sends goes out at once.
void NoDelay(SOCKET s) {
  BOOL one = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof(one));
}

}  // namespace

bool win::SocketShutDown(TSocketHandle s) { return IsShutDown(s); }

bool NetStartup() {
  static const bool ok = []() {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ok;
}

TSocketHandle TcpListen(const std::string& bindAddr, int port, int backlog) {
  if (port < 0 || port > 65535) return kInvalidSocket;
  sockaddr_storage ss;
  int len = 0;
  if (!FillAddr(bindAddr.empty() ? "0.0.0.0" : bindAddr, port, &ss, &len)) return kInvalidSocket;
  SOCKET s = ListenOnAddr(ss, len, backlog, 1);
  return s == INVALID_SOCKET ? kInvalidSocket : static_cast<TSocketHandle>(s);
}

std::vector<TSocketHandle> TcpListenEverywhere(int port, int backlog) {
  std::vector<TSocketHandle> out;
  if (port < 0 || port > 65535) return out;
  sockaddr_storage ss;
  int len = 0;
  FillAddr("::", port, &ss, &len);
  SOCKET s = ListenOnAddr(ss, len, backlog, 0);
  if (s != INVALID_SOCKET) {
    out.push_back(static_cast<TSocketHandle>(s));
    return out;
  }
  // No dual-stack socket: IPv4 first, then IPv6 alone on the same port.
  FillAddr("0.0.0.0", port, &ss, &len);
  s = ListenOnAddr(ss, len, backlog, -1);
  if (s == INVALID_SOCKET) return out;
  out.push_back(static_cast<TSocketHandle>(s));
  FillAddr("::", SockLocalPort(static_cast<TSocketHandle>(s)), &ss, &len);
  s = ListenOnAddr(ss, len, backlog, 1);
  if (s != INVALID_SOCKET) out.push_back(static_cast<TSocketHandle>(s));
  return out;
}

int WaitAnyReadable(const std::vector<TSocketHandle>& socks, int timeoutMs) {
  if (socks.empty() || socks.size() > FD_SETSIZE) return -1;
  const uint64_t start = TickCount64();
  for (;;) {
    // Cut into slices like WaitReadable, so a listener shut down by another
    // thread ends the wait.
    for (size_t i = 0; i < socks.size(); ++i)
      if (IsShutDown(socks[i])) return -1;
    int slice = kWaitSliceMs;
    if (timeoutMs >= 0) {
      const uint64_t spent = TickCount64() - start;
      if (spent >= static_cast<uint64_t>(timeoutMs))
        slice = 0;
      else if (static_cast<uint64_t>(timeoutMs) - spent < static_cast<uint64_t>(slice))
        slice = static_cast<int>(static_cast<uint64_t>(timeoutMs) - spent);
    }
    fd_set rd;
    FD_ZERO(&rd);
    for (TSocketHandle h : socks) FD_SET(Sock(h), &rd);
    timeval tv;
    tv.tv_sec = slice / 1000;
    tv.tv_usec = (slice % 1000) * 1000;
    const int rc = select(0, &rd, nullptr, nullptr, &tv);
    if (rc == SOCKET_ERROR) return -1;
    if (rc > 0) {
      for (size_t i = 0; i < socks.size(); ++i)
        if (FD_ISSET(Sock(socks[i]), &rd)) return static_cast<int>(i);
      return -1;
    }
    if (timeoutMs >= 0 && TickCount64() - start >= static_cast<uint64_t>(timeoutMs)) return -1;
  }
}

// Windows has no small per-process handle limit to run into, so no handle is
// held in reserve and `outOfHandles` is never set.
TSocketHandle TcpAccept(TSocketHandle listener, int timeoutMs, std::string* peer,
                        bool* outOfHandles) {
  if (outOfHandles) *outOfHandles = false;
  if (listener == kInvalidSocket) return kInvalidSocket;
  if (WaitReadable(listener, timeoutMs) != 1) return kInvalidSocket;
  // A listener shut down to stop its accept loop has no connection to give;
  // accept() would block on it for good.
  if (IsShutDown(listener)) return kInvalidSocket;
  sockaddr_storage sa;
  int len = sizeof(sa);
  SOCKET s = accept(Sock(listener), reinterpret_cast<sockaddr*>(&sa), &len);
  if (s == INVALID_SOCKET) return kInvalidSocket;
  SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  NoDelay(s);
  if (peer) *peer = PeerText(sa);
  return static_cast<TSocketHandle>(s);
}

TSocketHandle TcpConnect(const std::string& addr, int port) {
  return TcpConnectFrom(std::string(), addr, port);
}

TSocketHandle TcpConnectFrom(const std::string& localAddr, const std::string& addr, int port) {
  sockaddr_storage sa;
  int saLen = 0;
  if (port <= 0 || port > 65535 || !FillAddr(addr, port, &sa, &saLen)) return kInvalidSocket;
  SOCKET s = NewTcpSocket(sa.ss_family);
  if (s == INVALID_SOCKET) return kInvalidSocket;
  if (!localAddr.empty()) {
    sockaddr_storage local;
    int localLen = 0;
    if (!FillAddr(localAddr, 0, &local, &localLen) || local.ss_family != sa.ss_family ||
        bind(s, reinterpret_cast<sockaddr*>(&local), localLen) != 0) {
      CloseKeepError(s);
      return kInvalidSocket;
    }
  }
  if (connect(s, reinterpret_cast<sockaddr*>(&sa), saLen) != 0) {
    CloseKeepError(s);
    return kInvalidSocket;
  }
  NoDelay(s);
  return static_cast<TSocketHandle>(s);
}

int WaitReadable(TSocketHandle s, int timeoutMs, const TWakeEvent* wake) {
  if (s == kInvalidSocket) return -1;
  const uint64_t start = TickCount64();
  for (;;) {
    if (IsShutDown(s)) return 1;  // the next receive reports the end
    // The wait is cut into slices anyway; the wake is looked at between them.
    if (wake && wake->IsSet() && SelectReadable(Sock(s), 0) == 0) return kWoken;
    int slice = kWaitSliceMs;
    if (timeoutMs >= 0) {
      uint64_t spent = TickCount64() - start;
      if (spent >= static_cast<uint64_t>(timeoutMs))
        slice = 0;
      else if (static_cast<uint64_t>(timeoutMs) - spent < static_cast<uint64_t>(slice))
        slice = static_cast<int>(static_cast<uint64_t>(timeoutMs) - spent);
    }
    int rc = SelectReadable(Sock(s), slice);
    if (rc != 0) return rc;
    if (timeoutMs >= 0 && TickCount64() - start >= static_cast<uint64_t>(timeoutMs)) return 0;
  }
}

int SockSend(TSocketHandle s, const void* data, size_t len) {
  if (s == kInvalidSocket) return -1;
  int n = send(Sock(s), static_cast<const char*>(data),
               len > INT_MAX ? INT_MAX : static_cast<int>(len), 0);
  return n == SOCKET_ERROR ? -1 : n;
}

int SockSendWithin(TSocketHandle s, const void* data, size_t len, int timeoutMs) {
  if (s == kInvalidSocket) return -1;
  if (len == 0) return 0;
  const uint64_t start = TickCount64();
  const int chunk = len > INT_MAX ? INT_MAX : static_cast<int>(len);
  for (;;) {
    if (IsShutDown(s)) return -1;
    int slice = kWaitSliceMs;
    if (timeoutMs >= 0) {
      const uint64_t spent = TickCount64() - start;
      if (spent >= static_cast<uint64_t>(timeoutMs)) return 0;
      if (static_cast<uint64_t>(timeoutMs) - spent < static_cast<uint64_t>(slice))
        slice = static_cast<int>(static_cast<uint64_t>(timeoutMs) - spent);
    }
    fd_set wr, ex;
    FD_ZERO(&wr);
    FD_ZERO(&ex);
    FD_SET(Sock(s), &wr);
    FD_SET(Sock(s), &ex);
    timeval tv;
    tv.tv_sec = slice / 1000;
    tv.tv_usec = (slice % 1000) * 1000;
    const int rc = select(0, nullptr, &wr, &ex, &tv);
    if (rc == SOCKET_ERROR || FD_ISSET(Sock(s), &ex)) return -1;
    if (rc == 0) continue;
    // Non-blocking for this one send, so it takes only what fits now; the
    // socket is blocking again for every other use.
    u_long on = 1, off = 0;
    ioctlsocket(Sock(s), FIONBIO, &on);
    const int n = send(Sock(s), static_cast<const char*>(data), chunk, 0);
    const int code = WSAGetLastError();
    ioctlsocket(Sock(s), FIONBIO, &off);
    if (n > 0) return n;
    if (n == SOCKET_ERROR && code == WSAEWOULDBLOCK) continue;
    return -1;
  }
}

int SockRecv(TSocketHandle s, void* buf, size_t len) {
  if (s == kInvalidSocket) return -1;
  // Waiting first lets a shutdown from another thread end a blocked receive.
  if (WaitReadable(s, -1) < 0) return -1;
  if (IsShutDown(s)) return 0;
  int n =
      recv(Sock(s), static_cast<char*>(buf), len > INT_MAX ? INT_MAX : static_cast<int>(len), 0);
  return n == SOCKET_ERROR ? -1 : n;
}

// Winsock tells no free room; a socket that reports itself writable takes a
// few KiB at once (what relays have always sent after such a wait).
size_t SockSendRoom(TSocketHandle s) { return s == kInvalidSocket ? 0 : 4096; }

void SockShutdown(TSocketHandle s) {
  if (s == kInvalidSocket) return;
  {
    std::lock_guard<std::mutex> lock(ShutMutex());
    ShutSockets().insert(s);
  }
  shutdown(Sock(s), SD_BOTH);
}

void SockClose(TSocketHandle s) {
  if (s == kInvalidSocket) return;
  shutdown(Sock(s), SD_BOTH);
  // Forgotten before the handle is released: Windows may hand the same value
  // to the next socket.
  {
    std::lock_guard<std::mutex> lock(ShutMutex());
    ShutSockets().erase(s);
  }
  closesocket(Sock(s));
}

int SockLocalPort(TSocketHandle s) {
  if (s == kInvalidSocket) return 0;
  sockaddr_storage sa;
  int len = sizeof(sa);
  if (getsockname(Sock(s), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  if (sa.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&sa)->sin_port);
  if (sa.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&sa)->sin6_port);
  return 0;
}

bool SocketPair(TSocketHandle* a, TSocketHandle* b) {
  TSocketHandle listener = TcpListen("127.0.0.1", 0, 1);
  if (listener == kInvalidSocket) return false;
  const int port = SockLocalPort(listener);
  TSocketHandle connected = port > 0 ? TcpConnect("127.0.0.1", port) : kInvalidSocket;
  TSocketHandle accepted = kInvalidSocket;
  if (connected != kInvalidSocket) {
    // Another local program could connect to the brief listener first: take
    // only the connection whose accepted end is ours.
    sockaddr_in mine;
    int len = sizeof(mine);
    if (getsockname(Sock(connected), reinterpret_cast<sockaddr*>(&mine), &len) == 0) {
      for (int tries = 0; tries < 4 && accepted == kInvalidSocket; tries++) {
        TSocketHandle got = TcpAccept(listener, 5000, nullptr);
        if (got == kInvalidSocket) break;
        sockaddr_in theirs;
        len = sizeof(theirs);
        if (getpeername(Sock(got), reinterpret_cast<sockaddr*>(&theirs), &len) == 0 &&
            theirs.sin_port == mine.sin_port && theirs.sin_addr.s_addr == mine.sin_addr.s_addr)
          accepted = got;
        else
          SockClose(got);
      }
    }
  }
  SockClose(listener);
  if (accepted == kInvalidSocket) {
    SockClose(connected);
    return false;
  }
  // Small writes (one key, one echo) go out at once.
  BOOL one = TRUE;
  setsockopt(Sock(connected), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof(one));
  setsockopt(Sock(accepted), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof(one));
  *a = connected;
  *b = accepted;
  return true;
}

bool SetSendTimeout(TSocketHandle s, int timeoutMs) {
  if (s == kInvalidSocket || timeoutMs < 0) return false;
  DWORD ms = static_cast<DWORD>(timeoutMs);
  return setsockopt(Sock(s), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms),
                    sizeof(ms)) == 0;
}

bool SetRecvBufferBytes(TSocketHandle s, int bytes) {
  if (s == kInvalidSocket || bytes <= 0) return false;
  return setsockopt(Sock(s), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes),
                    sizeof(bytes)) == 0;
}

}  // namespace plat
