#include "server/srvweb/webgate.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/thread.h"
#include "platform/clock.h"
#include "server/srvconn/session.h"
#include "server/srvnet/linesock.h"
#include "server/srvutil/log.h"
#include "server/srvutil/settings.h"
#include "server/srvweb/httpreq.h"
#include "server/srvweb/wsframe.h"

namespace {

std::atomic<int> gLiveWeb{0};
std::atomic<int> gPending{0};

constexpr int kAcceptMs = 500;
constexpr int kSliceMs = 250;
constexpr size_t kRecvChunk = 16 * 1024;

// One WebSocket joined to one session's socket: bytes from the session go out
// as binary frames, messages from the client go in.
class TWsPump {
 public:
  TWsPump(TSocketHandle ws, TSocketHandle session, const std::string& address)
      : ws_(ws), session_(session), address_(address), decoder_(kWebMaxFrame, kWebMaxMessage) {}

  void Run(const std::string& early) {
    lastSend_ = plat::TickCount64();
    std::thread out([this] { Output(); });
    Input(early);
    // Ends the session's side (a hang-up to it) and wakes the output half.
    plat::SockShutdown(session_);
    out.join();
  }

 private:
  bool SendWs(const std::string& frame) {
    std::lock_guard<std::mutex> lock(sendMu_);
    if (sendFailed_) return false;
    if (!SendAll(ws_, frame)) {
      // A client that stopped reading: give up on it rather than wait.
      sendFailed_ = true;
      plat::SockShutdown(ws_);
      return false;
    }
    lastSend_ = plat::TickCount64();
    return true;
  }

  void SendClose(int code, const std::string& reason) {
    if (closeSent_.exchange(true)) return;
    closeDue_ = plat::TickCount64() + static_cast<uint64_t>(std::max(WebTimes().CloseMs, 0));
    SendWs(WsCloseFrame(code, reason));
  }

  // Session -> client.
  void Output() {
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
  bool Take(const char* data, size_t len) {
    events_.clear();
    if (!decoder_.Feed(data, len, &events_)) {
      Logf("web: %s closed: %s", address_.c_str(), decoder_.ErrorText().c_str());
      SendClose(decoder_.ErrorCode(), decoder_.ErrorText());
      return false;
    }
    for (const TWsEvent& ev : events_) {
      switch (ev.Kind) {
        case TWsEvent::Message:
          // Text frames are taken as their bytes, like binary ones.
          if (!closeSent_ && !SendAll(session_, ev.Data)) return false;
          break;
        case TWsEvent::Ping:
          SendWs(WsFrame(kWsPong, ev.Data));
          break;
        case TWsEvent::Pong:
          break;
        case TWsEvent::Close:
          // Our own close answered, or the client's close echoed.
          if (!closeSent_) SendClose(ev.Code, "");
          return false;
      }
    }
    return true;
  }

  // Client -> session.
  void Input(const std::string& early) {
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

  TSocketHandle ws_, session_;
  std::string address_;
  TWsDecoder decoder_;
  std::vector<TWsEvent> events_;
  std::mutex sendMu_;
  std::atomic<bool> sendFailed_{false};
  std::atomic<bool> closeSent_{false};
  std::atomic<uint64_t> closeDue_{0};
  std::atomic<uint64_t> lastSend_{0};
};

// One accepted connection: its request, then the answer or the WebSocket.
class TWebConnThread : public TThread {
 public:
  TWebConnThread(TSocketHandle sock, const std::string& peer,
                 std::shared_ptr<std::atomic<bool>> closing)
      : TThread(true), sock_(sock), peer_(peer), closing_(std::move(closing)) {
    ++gLiveWeb;
    ++gPending;
  }
  ~TWebConnThread() override {
    if (pending_) --gPending;
    CloseSocket(sock_);
    --gLiveWeb;
  }

 protected:
  void Execute() override {
    try {
      Serve();
    } catch (const std::exception& e) {
      Logf("web: %s error: %s", peer_.c_str(), e.what());
    } catch (...) {
      Logf("web: %s error: unknown", peer_.c_str());
    }
  }

 private:
  void EndPending() {
    if (pending_) --gPending;
    pending_ = false;
  }

  // Reads the request head within the time allowed; false when there is
  // nothing to answer (the client left, or we are closing).
  bool ReadHead(THttpReader* reader) {
    const uint64_t deadline =
        plat::TickCount64() + static_cast<uint64_t>(std::max(WebTimes().HeadMs, 0));
    char buf[2048];
    while (reader->State() == THttpReader::TState::More) {
      if (*closing_) return false;
      uint64_t now = plat::TickCount64();
      if (now >= deadline) {
        SendAll(sock_, HttpError(408));
        return false;
      }
      int slice = static_cast<int>(std::min<uint64_t>(deadline - now, kSliceMs));
      int ready = plat::WaitReadable(sock_, slice);
      if (ready < 0) return false;
      if (ready == 0) continue;
      int n = plat::SockRecv(sock_, buf, sizeof buf);
      if (n <= 0) return false;
      reader->Feed(buf, static_cast<size_t>(n));
    }
    if (reader->State() == THttpReader::TState::Bad) {
      SendAll(sock_, HttpError(reader->Status()));
      return false;
    }
    return true;
  }

  void Serve() {
    plat::SetSendTimeout(sock_, WebTimes().SendMs);
    THttpReader reader;
    if (!ReadHead(&reader)) return;
    const THttpRequest& req = reader.Request();
    const TCfgSnapshot cfg = CurrentCfg();
    TWebPolicy policy;
    policy.Origins = cfg->WebOrigins;
    TWebRoute route = RouteRequest(req, policy);
    const std::string address =
        CallerAddress(peer_, req.HeaderList("x-forwarded-for"), cfg->WebTrustedProxies);
    if (!route.Upgrade) {
      if (route.Status == 403)
        Logf("web: %s refused: origin %s is not this server's", address.c_str(),
             req.Header("origin").c_str());
      SendAll(sock_, route.Answer);
      return;
    }

    TSocketHandle sessionEnd = kInvalidSocket, pumpEnd = kInvalidSocket;
    if (!plat::SocketPair(&sessionEnd, &pumpEnd)) {
      Logf("web: %s: unable to make a socket pair", address.c_str());
      SendAll(sock_, HttpError(503));
      return;
    }
    plat::SetSendTimeout(pumpEnd, WebTimes().SendMs);
    try {
      TConnThread::Create(sessionEnd, true, address, "web");
    } catch (const std::exception& e) {
      Log(std::string("unable to start a session: ") + e.what());
      CloseSocket(sessionEnd);
      CloseSocket(pumpEnd);
      SendAll(sock_, HttpError(503));
      return;
    }
    EndPending();
    if (SendAll(sock_, route.Answer)) {
      TWsPump pump(sock_, pumpEnd, address);
      pump.Run(reader.Rest());
    }
    CloseSocket(pumpEnd);
  }

  TSocketHandle sock_;
  std::string peer_;
  std::shared_ptr<std::atomic<bool>> closing_;
  bool pending_ = true;
};

class TWebListenThread : public TThread {
 public:
  TWebListenThread(TSocketHandle sock, std::shared_ptr<std::atomic<bool>> closing)
      : sock_(sock), closing_(std::move(closing)) {}

 protected:
  void Execute() override {
    while (!Terminated()) {
      std::string peer;
      uint64_t waited = plat::TickCount64();
      TSocketHandle conn = AcceptFrom(sock_, kAcceptMs, &peer);
      if (!IsValidSocket(conn)) {
        if (plat::TickCount64() - waited < static_cast<uint64_t>(kAcceptMs) / 2) plat::SleepMs(100);
        continue;
      }
      if (gPending.load() >= kWebMaxPending) {
        // Too many half-sent requests: this one gets a short answer, not a thread.
        plat::SetSendTimeout(conn, 1000);
        SendAll(conn, HttpError(503));
        CloseSocket(conn);
        continue;
      }
      auto* t = new TWebConnThread(conn, peer, closing_);
      try {
        t->Start();
      } catch (const std::exception& e) {
        Logf("web: unable to start a connection: %s", e.what());
        delete t;
      }
    }
    CloseSocket(sock_);
  }

 private:
  TSocketHandle sock_;
  std::shared_ptr<std::atomic<bool>> closing_;
};

std::mutex gWebMu;
TWebListenThread* gWebListener = nullptr;
std::shared_ptr<std::atomic<bool>> gWebClosing;

}  // namespace

TWebTimes& WebTimes() {
  static TWebTimes times;
  return times;
}

bool OpenWebListener(const std::string& bind, int port) {
  std::lock_guard<std::mutex> lock(gWebMu);
  if (gWebListener) return true;
  TSocketHandle sock = ListenOn(bind, port);
  if (!IsValidSocket(sock)) {
    Logf("unable to listen for web on port %d (in use, or needs administrator?)", port);
    return false;
  }
  auto closing = std::make_shared<std::atomic<bool>>(false);
  auto* thread = new TWebListenThread(sock, closing);
  try {
    thread->Start();
  } catch (const std::exception& e) {
    delete thread;
    CloseSocket(sock);
    Logf("unable to listen for web on port %d: %s", port, e.what());
    return false;
  }
  Logf("listening for web on port %d", port);
  gWebListener = thread;
  gWebClosing = closing;
  return true;
}

void CloseWebListener() {
  std::lock_guard<std::mutex> lock(gWebMu);
  if (!gWebListener) return;
  *gWebClosing = true;
  gWebListener->Terminate();
  gWebListener->WaitFor();
  delete gWebListener;
  gWebListener = nullptr;
  gWebClosing.reset();
}

int LiveWebConnections() { return gLiveWeb.load(); }
