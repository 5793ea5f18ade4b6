#include "server/srvweb/wspump.h"

#include <algorithm>
#include <thread>

#include "platform/clock.h"
#include "server/srvutil/log.h"
#include "server/srvweb/webgate.h"

namespace {

constexpr int kSliceMs = 250;
constexpr size_t kRecvChunk = 16 * 1024;

}  // namespace

// One WebSocket joined to one session's socket: bytes from the session go out
// as binary frames, messages from the client go in.
TWsPump::TWsPump(TSocketHandle ws, TSocketHandle session, const std::string& address)
    : ws_(ws), session_(session), address_(address), decoder_(kWebMaxFrame, kWebMaxMessage) {}

void TWsPump::Run(const std::string& early) {
  lastSend_ = plat::TickCount64();
  std::thread out([this] { Output(); });
  Input(early);
  // Ends the session's side (a hang-up to it) and wakes the output half.
  plat::SockShutdown(session_);
  out.join();
}

bool TWsPump::SendWs(const std::string& frame) {
  std::lock_guard<std::mutex> lock(sendMu_);
  if (sendFailed_) return false;
  if (!SendAll(ws_, frame, WebTimes().SendMs)) {
    // A client that stopped reading: give up on it rather than wait.
    sendFailed_ = true;
    plat::SockShutdown(ws_);
    return false;
  }
  lastSend_ = plat::TickCount64();
  return true;
}

void TWsPump::SendClose(int code, const std::string& reason) {
  if (closeSent_) return;
  // The time-out is in place before the close counts as sent: the input half
  // must not see the close with no time-out yet and give up at once.
  uint64_t due = plat::TickCount64() + static_cast<uint64_t>(std::max(WebTimes().CloseMs, 0));
  uint64_t none = UINT64_MAX;
  closeDue_.compare_exchange_strong(none, due);
  if (closeSent_.exchange(true)) return;
  SendWs(WsCloseFrame(code, reason));
}

// Session -> client.
void TWsPump::Output() {
  std::vector<char> buf(kRecvChunk);
  for (;;) {
    int n = plat::SockRecv(session_, buf.data(), buf.size());
    if (n <= 0) break;
    if (!SendWs(WsFrame(kWsBinary, std::string(buf.data(), static_cast<size_t>(n))))) break;
  }
  // The session hung up (log-off, kick, idle, a full server): say goodbye.
  SendClose(kWsNormal, "");
}

// Handles what the client sent; false once the connection is over.
bool TWsPump::Take(const char* data, size_t len) {
  events_.clear();
  if (!decoder_.Feed(data, len, &events_)) {
    Logf("web: %s closed: %s", address_.c_str(), decoder_.ErrorText().c_str());
    SendClose(decoder_.ErrorCode(), decoder_.ErrorText());
    return false;
  }
  for (const TWsEvent& ev : events_) {
    switch (ev.Kind) {
      case TWsEvent::TKind::Message:
        // Text frames are taken as their bytes, like binary ones.
        if (!closeSent_ && !SendAll(session_, ev.Data, WebTimes().SendMs)) return false;
        break;
      case TWsEvent::TKind::Ping:
        SendWs(WsFrame(kWsPong, ev.Data));
        break;
      case TWsEvent::TKind::Pong:
        break;
      case TWsEvent::TKind::Close:
        // Our own close answered, or the client's close echoed.
        if (!closeSent_) SendClose(ev.Code, "");
        return false;
    }
  }
  return true;
}

// Client -> session.
void TWsPump::Input(const std::string& early) {
  if (!early.empty() && !Take(early.data(), early.size())) return;
  std::vector<char> buf(kRecvChunk);
  for (;;) {
    if (closeSent_ && plat::TickCount64() >= closeDue_) return;
    if (sendFailed_) return;
    const TWebTimes& times = WebTimes();
    if (!closeSent_ && times.PingMs > 0 &&
        plat::TickCount64() - lastSend_ >= static_cast<uint64_t>(times.PingMs))
      SendWs(WsFrame(kWsPing, ""));
    int ready = plat::WaitReadable(ws_, kSliceMs);
    if (ready < 0) return;
    if (ready == 0) continue;
    int n = plat::SockRecv(ws_, buf.data(), buf.size());
    if (n <= 0) return;
    if (!Take(buf.data(), static_cast<size_t>(n))) return;
  }
}
