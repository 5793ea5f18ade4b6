#include "server/srvweb/webgate.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/thread.h"
#include "platform/clock.h"
#include "server/srvconn/acceptloop.h"
#include "server/srvconn/addrguard.h"
#include "server/srvconn/session.h"
#include "server/srvnet/linesock.h"
#include "server/srvutil/log.h"
#include "server/srvutil/settings.h"
#include "server/srvweb/httpreq.h"
#include "server/srvweb/wsframe.h"
#include "server/srvweb/wswire.h"

namespace {

std::atomic<int> gLiveWeb{0};
std::atomic<int> gPending{0};

constexpr int kSliceMs = 250;

// Half-sent requests per address (the peer's address: behind a trusted
// proxy every caller is the proxy, which is not limited so). One address
// must not use up kWebMaxPending for everyone.
std::mutex gPendingMu;
std::map<std::string, int> gPendingFrom;

bool TakePending(const std::string& peer, bool limited) {
  std::lock_guard<std::mutex> lock(gPendingMu);
  int& n = gPendingFrom[peer];
  if (limited && n >= kWebMaxPendingPerAddress) {
    if (n == 0) gPendingFrom.erase(peer);
    return false;
  }
  ++n;
  return true;
}

void GivePending(const std::string& peer) {
  std::lock_guard<std::mutex> lock(gPendingMu);
  auto it = gPendingFrom.find(peer);
  if (it != gPendingFrom.end() && --it->second <= 0) gPendingFrom.erase(it);
}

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
    EndPending();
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
    if (pending_) {
      --gPending;
      GivePending(peer_);
    }
    pending_ = false;
  }

  // A slow or malformed request counts toward a ban of the address it came
  // from (the caller's, when a trusted proxy says who that is).
  void NoteBad() {
    if (judged_) NoteBadRequest(peer_, *CurrentCfg());
  }

  // Reads the request head within the time allowed; false when there is
  // nothing to answer (the client left, or we are closing).
  bool ReadHead(THttpReader* reader) {
    const uint64_t deadline =
        plat::TickCount64() + static_cast<uint64_t>(std::max(WebTimes().HeadMs, 0));
    char buf[2048];
    bool got_any = false;
    while (reader->State() == THttpReader::TState::More) {
      if (*closing_) return false;
      uint64_t now = plat::TickCount64();
      if (now >= deadline) {
        SendAll(sock_, HttpError(408), WebTimes().SendMs);
        // A connection that sent nothing at all is a browser's spare one,
        // opened on speculation: only a head begun and never ended counts.
        if (got_any) NoteBad();
        return false;
      }
      int slice = static_cast<int>(std::min<uint64_t>(deadline - now, kSliceMs));
      int ready = plat::WaitReadable(sock_, slice);
      if (ready < 0) return false;
      if (ready == 0) continue;
      int n = plat::SockRecv(sock_, buf, sizeof buf);
      if (n <= 0) return false;
      got_any = true;
      reader->Feed(buf, static_cast<size_t>(n));
    }
    if (reader->State() == THttpReader::TState::Bad) {
      SendAll(sock_, HttpError(reader->Status()), WebTimes().SendMs);
      NoteBad();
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

    // The answer goes first: the session's first bytes follow it at once.
    EndPending();
    if (!SendAll(sock_, route.Answer, WebTimes().SendMs)) return;
    try {
      // The session reads and writes the WebSocket itself.
      TConnThread::Create(sock_, true, address, "web", nullptr, std::make_unique<TWsWire>(address),
                          reader.Rest());
      sock_ = kInvalidSocket;  // the session's now
    } catch (const std::exception& e) {
      Log(std::string("unable to start a session: ") + e.what());
      SendAll(sock_, WsCloseFrame(kWsTryAgainLater, "the server is busy"), WebTimes().SendMs);
    }
  }

  TSocketHandle sock_;
  std::string peer_;
  std::shared_ptr<std::atomic<bool>> closing_;
  bool pending_ = true;

 public:
  // A trusted proxy's bad requests are its callers', not its own: they ban
  // nobody (the proxy would lock out every caller behind it).
  bool judged_ = true;
};

// Checks the address before a byte is read, then gives the connection a
// thread of its own to read its request. Owns `conn`.
void TakeWebConnection(TSocketHandle conn, const std::string& peer,
                       const std::shared_ptr<std::atomic<bool>>& closing) {
  const TCfgSnapshot cfg = CurrentCfg();
  // A trusted proxy speaks for many callers: who they are is known only
  // from its header, so the session judges them after it.
  const bool proxy = !cfg->WebTrustedProxies.empty() && AddressMatches(peer, cfg->WebTrustedProxies);
  if (!proxy && (AddressMatches(peer, cfg->Deny) || IsBanned(peer, *cfg))) {
    CloseSocket(conn);
    return;
  }
  const bool full = gPending.load() >= kWebMaxPending;
  if (full || !TakePending(peer, !proxy)) {
    // Too many half-sent requests: this one gets a short answer, not a thread.
    plat::SetSendTimeout(conn, 1000);
    SendAll(conn, HttpError(503), 1000);
    CloseSocket(conn);
    return;
  }
  TWebConnThread* t = nullptr;
  try {
    t = new TWebConnThread(conn, peer, closing);
    t->judged_ = !proxy;
    t->Start();
  } catch (...) {
    if (t)
      delete t;  // gives the pending count back and closes the socket
    else {
      GivePending(peer);
      CloseSocket(conn);
    }
    throw;
  }
}

std::mutex gWebMu;
std::unique_ptr<TAcceptLoop> gWebListener;
std::shared_ptr<std::atomic<bool>> gWebClosing;

}  // namespace

TWebTimes& WebTimes() {
  static TWebTimes times;
  return times;
}

bool OpenWebListener(const std::string& bind, int port) {
  std::lock_guard<std::mutex> lock(gWebMu);
  if (gWebListener) return true;
  auto closing = std::make_shared<std::atomic<bool>>(false);
  TListenKind kind;
  kind.Name = "web";
  kind.FullText = HttpError(503);
  kind.Take = [closing](TSocketHandle conn, const std::string& peer) {
    TakeWebConnection(conn, peer, closing);
  };
  gWebListener = TAcceptLoop::Open(bind, port, std::move(kind));
  if (!gWebListener) return false;
  gWebClosing = closing;
  return true;
}

void CloseWebListener() {
  std::lock_guard<std::mutex> lock(gWebMu);
  if (!gWebListener) return;
  *gWebClosing = true;
  gWebListener.reset();
  gWebClosing.reset();
}

int LiveWebConnections() { return gLiveWeb.load(); }
