#include "server/srvconn/acceptloop.h"

#include <exception>
#include <mutex>

#include "common/text.h"
#include "common/thread.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "server/srvutil/log.h"
#include "server/srvutil/settings.h"

namespace {

// Bursts of callers queue in the system until the loop takes them.
constexpr int kBacklog = plat::kSystemMaxBacklog;

// Callers turned away for want of handles are logged at most once a minute
// (with how many), so a flood cannot fill the log. One count for every kind.
constexpr uint64_t kTurnedAwayLogMs = 60 * 1000;
std::mutex gTurnedAwayMu;
uint64_t gTurnedAwayLogged = 0;  // when the last line was written; 0: never
int gTurnedAwaySince = 0;        // callers since that line

void NoteTurnedAway(const std::string& kind, const std::string& peer) {
  int count = 0;
  {
    std::lock_guard<std::mutex> lock(gTurnedAwayMu);
    ++gTurnedAwaySince;
    const uint64_t now = plat::TickCount64();
    if (gTurnedAwayLogged != 0 && now - gTurnedAwayLogged < kTurnedAwayLogMs) return;
    gTurnedAwayLogged = now;
    count = gTurnedAwaySince;
    gTurnedAwaySince = 0;
  }
  Logf("out of file handles: %d caller(s) told the server is full (last from %s on %s)", count,
       peer.c_str(), kind.c_str());
}

// The addresses a loopback kind listens on; a peer of another local address
// (127.0.0.2 reaching 127.0.0.1) is someone else's program.
bool IsLoopbackPeer(const std::string& peer) { return peer == "127.0.0.1" || peer == "::1"; }

void CloseAll(std::vector<TSocketHandle>& socks) {
  for (TSocketHandle s : socks) CloseSocket(s);
  socks.clear();
}

}  // namespace

class TAcceptLoop::TLoopThread : public TThread {
 public:
  TLoopThread(std::vector<TSocketHandle> socks, TListenKind kind)
      : socks_(std::move(socks)), kind_(std::move(kind)) {}
  ~TLoopThread() override { CloseAll(socks_); }

 protected:
  void Execute() override {
    while (!Terminated()) {
      const uint64_t waited = plat::TickCount64();
      const int ready = plat::WaitAnyReadable(socks_, kAcceptMs);
      if (ready < 0) {
        // A failing wait returns at once: do not spin on it.
        if (plat::TickCount64() - waited < static_cast<uint64_t>(kAcceptMs) / 2)
          plat::SleepMs(100);
        continue;
      }
      std::string peer;
      bool outOfHandles = false;
      TSocketHandle conn =
          plat::TcpAccept(socks_[static_cast<size_t>(ready)], 0, &peer, &outOfHandles);
      if (outOfHandles && !(kind_.ServeOnReserve && Allowed(peer))) {
        TurnAway(conn, peer);
        continue;
      }
      if (!IsValidSocket(conn)) {
        // Out of handles with the reserve in use, say: the connection stays
        // queued; wait a little rather than spin.
        plat::SleepMs(50);
        continue;
      }
      if (outOfHandles)
        Logf("out of file handles: a %s connection from %s is served on the reserve",
             kind_.Name.c_str(), peer.c_str());
      if (!Allowed(peer)) {
        CloseSocket(conn);
        continue;
      }
      try {
        kind_.Take(conn, peer);
      } catch (const std::exception& e) {
        Logf("unable to start a %s connection: %s", kind_.Name.c_str(), e.what());
      } catch (...) {
        Logf("unable to start a %s connection: unknown error", kind_.Name.c_str());
      }
    }
  }

 private:
  bool Allowed(const std::string& peer) const { return !kind_.LoopbackOnly || IsLoopbackPeer(peer); }

  // A caller accepted on the handle kept in reserve: told at once and let go,
  // so that out of handles nobody waits for an answer that never comes.
  void TurnAway(TSocketHandle conn, const std::string& peer) {
    if (!kind_.FullText.empty()) SendAll(conn, kind_.FullText + "\r\n", 1000);
    CloseSocket(conn);
    NoteTurnedAway(kind_.Name, peer);
  }

  std::vector<TSocketHandle> socks_;
  TListenKind kind_;
};

std::unique_ptr<TAcceptLoop> TAcceptLoop::Open(const std::string& bind, int port,
                                               TListenKind kind) {
  const std::string kindName = kind.Name;  // kind moves into the thread
  const char* name = kindName.c_str();
  std::vector<std::string> addrs;
  std::string bad;
  if (kind.LoopbackOnly) {
    addrs = {"127.0.0.1", "::1"};
  } else if (!ParseBindList(bind, &addrs, &bad)) {
    Logf("unable to listen for %s on port %d: Bind=%s is not an IPv4 or IPv6 address (%s)", name,
         port, bind.c_str(), bad.c_str());
    return nullptr;
  }
  std::vector<TSocketHandle> socks;
  if (addrs.empty()) {
    socks = plat::TcpListenEverywhere(port, kBacklog);
  } else {
    int chosen = port;
    bool firstOpen = false;
    for (const std::string& a : addrs) {
      TSocketHandle s = plat::TcpListen(a, chosen, kBacklog);
      if (&a == &addrs[0]) firstOpen = IsValidSocket(s);
      if (!IsValidSocket(s)) {
        // A loopback kind on a system without IPv6 still has 127.0.0.1.
        if (!(kind.LoopbackOnly && a == "::1"))
          Logf("unable to listen for %s on %s port %d", name, a.c_str(), chosen);
        continue;
      }
      if (chosen == 0) chosen = plat::SockLocalPort(s);
      socks.push_back(s);
    }
    // One address that could not open keeps the port shut: a half-open port
    // is harder to notice than a closed one. A loopback kind needs 127.0.0.1
    // (its clients connect there); ::1 is a bonus.
    if (kind.LoopbackOnly ? !firstOpen : socks.size() != addrs.size()) CloseAll(socks);
  }
  if (socks.empty()) {
    Logf("unable to listen for %s on port %d (in use, or needs administrator?)", name, port);
    return nullptr;
  }
  std::unique_ptr<TAcceptLoop> loop(new TAcceptLoop());
  loop->port_ = plat::SockLocalPort(socks[0]);
  loop->thread_.reset(new TLoopThread(socks, std::move(kind)));
  try {
    loop->thread_->Start();
  } catch (const std::exception& e) {
    Logf("unable to listen for %s on port %d: %s", name, port, e.what());
    return nullptr;  // the thread object closes the sockets
  }
  Logf("listening for %s on port %d", name, loop->port_);
  return loop;
}

TAcceptLoop::~TAcceptLoop() { Stop(); }

void TAcceptLoop::AskToStop() {
  if (thread_) thread_->Terminate();
}

void TAcceptLoop::Stop() {
  if (!thread_) return;
  thread_->Terminate();
  thread_->WaitFor();
  thread_.reset();
}
