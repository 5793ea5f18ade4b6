#include "server/srvnet/linesock.h"

#include <cstdint>
#include <cstdlib>

#include "platform/clock.h"

namespace {

// Bursts of callers queue in the system until a listener takes them.
constexpr int kListenBacklog = plat::kSystemMaxBacklog;
constexpr size_t kLineRecvChunk = 4096;
// The relay already counts a game's caller as gone after this long without
// taking output; every other send keeps the same rule.
constexpr int kDefaultSendStallMs = 60 * 1000;

}  // namespace

bool IsValidSocket(TSocketHandle s) { return s != kInvalidSocket; }

bool WaitReadable(TSocketHandle s, int ms) { return plat::WaitReadable(s, ms) > 0; }

int SendStallMsFromText(const char* text) {
  if (!text || !*text) return kDefaultSendStallMs;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (*end != '\0' || v <= 0 || v > 24L * 3600 * 1000) return kDefaultSendStallMs;
  return static_cast<int>(v);
}

int SendStallMs() {
  static const int ms = SendStallMsFromText(std::getenv("KELVSRV_SEND_STALL_MS"));
  return ms;
}

bool SendAll(TSocketHandle s, const std::string& bytes, int stallMs) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // Each wait is for progress: a slow reader that keeps taking bytes is
    // served, one that takes nothing for stallMs is given up.
    int n = plat::SockSendWithin(s, bytes.data() + sent, bytes.size() - sent, stallMs);
    if (n < 1) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool SendAll(TSocketHandle s, const std::string& bytes) { return SendAll(s, bytes, SendStallMs()); }

TSocketHandle ConnectTo(const std::string& address, int port) {
  return plat::TcpConnect(address, port);
}

TSocketHandle ListenOn(const std::string& bind, int port) {
  // One address, IPv4 or IPv6 (blank: every IPv4 address). Anything else (a
  // host name, a typo) fails rather than opening every address.
  return plat::TcpListen(bind, port, kListenBacklog);
}

TSocketHandle AcceptFrom(TSocketHandle listener, int ms, std::string* peer) {
  return plat::TcpAccept(listener, ms, peer);
}

void CloseSocket(TSocketHandle s) {
  if (IsValidSocket(s)) plat::SockClose(s);
}

TLineSock::TLineSock(TSocketHandle sock) : sock_(sock) {}

TLineSock::~TLineSock() { CloseSocket(sock_); }

bool TLineSock::TakeLine(std::string* buffer, std::string* line, bool* tooLong) {
  size_t lf = buffer->find('\n');
  // A line longer than kMaxLine (or that many bytes with no line end yet)
  // is a peer filling our memory, not a protocol line.
  *tooLong = (lf != std::string::npos && lf > kMaxLine) ||
             (lf == std::string::npos && buffer->size() > kMaxLine);
  if (*tooLong || lf == std::string::npos) return false;
  line->assign(*buffer, 0, lf);
  buffer->erase(0, lf + 1);
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

bool TLineSock::ReadLine(int ms, std::string* line) {
  const bool unlimited = ms < 0;
  const uint64_t deadline = plat::TickCount64() + (unlimited ? 0 : static_cast<uint64_t>(ms));
  for (;;) {
    bool tooLong = false;
    if (TakeLine(&buffer_, line, &tooLong)) return true;
    if (tooLong) {
      dead_ = true;
      buffer_.clear();
      return false;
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
