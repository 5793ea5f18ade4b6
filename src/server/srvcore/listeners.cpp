#include "server/srvcore/listeners.h"

#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "common/thread.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "server/srvconn/session.h"
#include "server/srvnet/linesock.h"
#include "server/srvutil/log.h"
#include "server/srvutil/settings.h"
#include "server/srvssh/sshgate.h"
#include "server/srvweb/webgate.h"

namespace {

const char* ProtocolName(bool telnet) { return telnet ? "telnet" : "rlogin"; }

// Callers turned away for want of handles are logged at most once a minute
// (with how many), so a flood cannot fill the log.
constexpr uint64_t kTurnedAwayLogMs = 60 * 1000;
std::mutex gTurnedAwayMu;
uint64_t gTurnedAwayLogged = 0;  // when the last line was written; 0: never
int gTurnedAwaySince = 0;        // callers since that line

void NoteTurnedAway(const std::string& peer) {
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
  Logf("out of file handles: %d caller(s) told the server is full (last from %s)", count,
       peer.c_str());
}

// Accepts callers on one port and hands each socket to a new session.
// Owns the listening socket.
class TListenThread : public TThread {
 public:
  TListenThread(TSocketHandle sock, bool telnet) : sock_(sock), telnet_(telnet) {}

  int AcceptMs = 500;

 protected:
  void Execute() override {
    while (!Terminated()) {
      std::string peer;
      uint64_t waited = plat::TickCount64();
      bool outOfHandles = false;
      TSocketHandle conn = plat::TcpAccept(sock_, AcceptMs, &peer, &outOfHandles);
      if (outOfHandles) {
        TurnAway(conn, peer);
        continue;
      }
      if (!IsValidSocket(conn)) {
        // A failing accept (no descriptors left, say) returns at once: do not
        // spin on it.
        if (plat::TickCount64() - waited < static_cast<uint64_t>(AcceptMs) / 2) plat::SleepMs(100);
        continue;
      }
      try {
        TConnThread::Create(conn, telnet_, peer);
      } catch (const std::exception& e) {
        Log(std::string("unable to start a session: ") + e.what());
        CloseSocket(conn);
      } catch (...) {
        Log("unable to start a session: unknown error");
        CloseSocket(conn);
      }
    }
    CloseSocket(sock_);
  }

 private:
  // A caller accepted on the handle kept in reserve: told at once and let go,
  // so that out of handles nobody waits for a prompt that never comes.
  void TurnAway(TSocketHandle conn, const std::string& peer) {
    SendAll(conn, std::string(TConnThread::kServerFullText) + "\r\n");
    CloseSocket(conn);
    NoteTurnedAway(peer);
  }

  TSocketHandle sock_;
  bool telnet_;
};

std::mutex gListenMu;
std::vector<TListenThread*> gListeners;

}  // namespace

bool OpenListener(const std::string& bind, int port, bool telnet) {
  TSocketHandle sock = ListenOn(bind, port);
  if (!IsValidSocket(sock)) {
    Logf("unable to listen for %s on port %d (in use, or needs administrator?)",
         ProtocolName(telnet), port);
    return false;
  }
  Logf("listening for %s on port %d", ProtocolName(telnet), port);
  auto* thread = new TListenThread(sock, telnet);
  try {
    thread->Start();
  } catch (const std::exception& e) {
    delete thread;
    CloseSocket(sock);
    Logf("unable to listen for %s on port %d: %s", ProtocolName(telnet), port, e.what());
    return false;
  }
  std::lock_guard<std::mutex> lock(gListenMu);
  gListeners.push_back(thread);
  return true;
}

void CloseListeners() {
  std::vector<TListenThread*> listeners;
  {
    std::lock_guard<std::mutex> lock(gListenMu);
    listeners.swap(gListeners);
  }
  // All are asked first so that every port closes within one accept wait.
  for (TListenThread* t : listeners) t->Terminate();
  CloseWebListener();
  CloseSshListener();
  for (TListenThread* t : listeners) {
    t->WaitFor();
    delete t;
  }
}
