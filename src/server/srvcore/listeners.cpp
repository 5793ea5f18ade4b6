/*
 * Keeps the open telnet and rlogin accept loops in one list under a mutex. OpenListener adds a
 * loop for each port that opens, and CloseListeners takes the whole list, asks every loop to stop,
 * closes the web and SSH listeners, then destroys the loops.
 */
#include "server/srvcore/listeners.h"

#include <memory>
#include <mutex>
#include <vector>

#include "server/srvconn/acceptloop.h"
#include "server/srvconn/session.h"
#include "server/srvcore/startadvice.h"
#include "server/srvutil/log.h"
#include "server/srvssh/sshgate.h"
#include "server/srvweb/webgate.h"

namespace {

std::mutex gListenMu;
std::vector<std::unique_ptr<TAcceptLoop>> gListeners;

}  // namespace

bool OpenListener(const std::string& bind, int port, bool telnet) {
  TListenKind kind;
  kind.Name = telnet ? "telnet" : "rlogin";
  kind.FullText = TConnThread::kServerFullText;
  // If the session thread cannot be made, the socket is closed here before the error is rethrown
  // to the accept loop.
  kind.Take = [telnet](TSocketHandle sock, const std::string& peer) {
    try {
      TConnThread::Create(sock, telnet, peer);
    } catch (...) {
      CloseSocket(sock);
      throw;
    }
  };
  std::unique_ptr<TAcceptLoop> loop = TAcceptLoop::Open(bind, port, std::move(kind));
  if (!loop) {
    const std::string advice =
        LowPortAdvice(SystemFacts(), port, telnet ? "TelnetPort" : "RLoginPort");
    // Advice is logged only when LowPortAdvice has some for this port.
    if (!advice.empty()) Log(advice);
    return false;
  }
  std::lock_guard<std::mutex> lock(gListenMu);
  gListeners.push_back(std::move(loop));
  return true;
}

void CloseListeners() {
  std::vector<std::unique_ptr<TAcceptLoop>> listeners;
  {
    std::lock_guard<std::mutex> lock(gListenMu);
    // The swap empties the shared list under the lock, so stopping runs without holding it and a
    // second call finds nothing to close.
    listeners.swap(gListeners);
  }
  // All are asked first so that every port closes within one accept wait.
  for (auto& l : listeners) l->AskToStop();
  CloseWebListener();
  CloseSshListener();
  // The loops are destroyed only after every one was asked to stop and the web and SSH listeners
  // were closed.
  listeners.clear();
}
