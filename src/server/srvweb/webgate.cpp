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
#include "server/srvweb/wspump.h"

namespace {

std::atomic<int> gLiveWeb{0};
std::atomic<int> gPending{0};

constexpr int kAcceptMs = 500;
constexpr int kSliceMs = 250;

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
        SendAll(sock_, HttpError(408), WebTimes().SendMs);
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
      SendAll(sock_, HttpError(reader->Status()), WebTimes().SendMs);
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
        LogFromf(address, "web: %s refused: origin %s is not this server's", address.c_str(),
                 req.Header("origin").c_str());
      SendAll(sock_, route.Answer, WebTimes().SendMs);
      return;
    }

    TSocketHandle sessionEnd = kInvalidSocket, pumpEnd = kInvalidSocket;
    if (!plat::SocketPair(&sessionEnd, &pumpEnd)) {
      Logf("web: %s: unable to make a socket pair", address.c_str());
      SendAll(sock_, HttpError(503), WebTimes().SendMs);
      return;
    }
    plat::SetSendTimeout(pumpEnd, WebTimes().SendMs);
    try {
      TConnThread::Create(sessionEnd, true, address, "web");
    } catch (const std::exception& e) {
      Log(std::string("unable to start a session: ") + e.what());
      CloseSocket(sessionEnd);
      CloseSocket(pumpEnd);
      SendAll(sock_, HttpError(503), WebTimes().SendMs);
      return;
    }
    EndPending();
    if (SendAll(sock_, route.Answer, WebTimes().SendMs)) {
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
        SendAll(conn, HttpError(503), 1000);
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
