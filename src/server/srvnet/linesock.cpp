#include "server/srvnet/linesock.h"

#include <cstdint>

#include "platform/clock.h"

namespace {

// Bursts of callers queue in the system until a listener takes them.
constexpr int kListenBacklog = plat::kSystemMaxBacklog;
constexpr size_t kLineRecvChunk = 4096;

}  // namespace

bool IsValidSocket(TSocketHandle s) { return s != kInvalidSocket; }

bool WaitReadable(TSocketHandle s, int ms) { return plat::WaitReadable(s, ms) > 0; }

bool SendAll(TSocketHandle s, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    int n = plat::SockSend(s, bytes.data() + sent, bytes.size() - sent);
    if (n < 1) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

TSocketHandle ConnectTo(const std::string& address, int port) {
  return plat::TcpConnect(address, port);
}

TSocketHandle ListenOn(const std::string& bind, int port) {
  // Anything that is not a dotted IPv4 address (a host name, a typo) binds
  // every address rather than failing the listener.
  uint32_t ignored = 0;
  std::string addr = plat::ParseIPv4(bind, &ignored) ? bind : std::string();
  return plat::TcpListen(addr, port, kListenBacklog);
}

TSocketHandle AcceptFrom(TSocketHandle listener, int ms, std::string* peer) {
  return plat::TcpAccept(listener, ms, peer);
}

void CloseSocket(TSocketHandle s) {
  if (IsValidSocket(s)) plat::SockClose(s);
}

TLineSock::TLineSock(TSocketHandle sock) : sock_(sock) {}

TLineSock::~TLineSock() { CloseSocket(sock_); }

bool TLineSock::ReadLine(int ms, std::string* line) {
  const bool unlimited = ms < 0;
  const uint64_t deadline = plat::TickCount64() + (unlimited ? 0 : static_cast<uint64_t>(ms));
  for (;;) {
    size_t lf = buffer_.find('\n');
    // A line longer than kMaxLine (or that many bytes with no line end yet)
    // is a peer filling our memory, not a protocol line.
    if ((lf != std::string::npos && lf > kMaxLine) ||
        (lf == std::string::npos && buffer_.size() > kMaxLine)) {
      dead_ = true;
      buffer_.clear();
      return false;
    }
    if (lf != std::string::npos) {
      line->assign(buffer_, 0, lf);
      buffer_.erase(0, lf + 1);
      if (!line->empty() && line->back() == '\r') line->pop_back();
      return true;
    }
    if (dead_) return false;
    int left = -1;
    if (!unlimited) {
      uint64_t now = plat::TickCount64();
      if (now >= deadline) return false;
      left = static_cast<int>(deadline - now);
    }
    int ready = plat::WaitReadable(sock_, left);
    if (ready < 0) {
      // A socket that cannot even be waited on will never deliver a line;
      // without this the loop would spin until the deadline.
      dead_ = true;
    } else if (ready > 0) {
      char chunk[kLineRecvChunk];
      int n = plat::SockRecv(sock_, chunk, sizeof chunk);
      if (n > 0)
        buffer_.append(chunk, static_cast<size_t>(n));
      else
        dead_ = true;
    }
  }
}

void TLineSock::WriteLine(const std::string& text) {
  if (dead_) return;
  if (!SendAll(sock_, text + "\n")) dead_ = true;
}
