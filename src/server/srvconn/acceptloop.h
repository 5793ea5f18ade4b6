// The one accept loop every listening port runs: telnet, rlogin, the web
// port and the admin port (and any kind added later). What the loop does the
// same for every kind:
//   - opens the port on each Bind address, or on every address of both IPv4
//     and IPv6 when Bind is blank (one dual-stack socket where the system
//     allows it), and refuses to open on a malformed Bind;
//   - logs "listening for KIND on port N" or why it could not;
//   - accepts with the out-of-handles reserve: a caller accepted on the
//     handle kept back is told `FullText` and let go at once, and the log
//     counts such callers at most once a minute;
//   - gives the kind's Take the socket and the peer's canonical address;
//   - stops within one accept wait and closes its sockets.
// What a kind decides for itself goes in TListenKind.
//
// A new kind of listener is a few lines:
//
//   TListenKind kind;
//   kind.Name = "ssh";
//   kind.FullText = "KELV Server is full.  Please try again later.";
//   kind.Take = [](TSocketHandle sock, const std::string& peer) {
//     StartMyGateway(sock, peer);  // owns `sock` from here on, even on error
//   };
//   std::unique_ptr<TAcceptLoop> loop = TAcceptLoop::Open(cfg->Bind, port, kind);
//   ...
//   loop.reset();  // stops accepting and closes the port
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/srvnet/linesock.h"

struct TListenKind {
  // The word of the log lines: "telnet", "rlogin", "web", "admin".
  std::string Name;
  // Blank Bind means 127.0.0.1 and ::1 rather than every address; the loop
  // also refuses a peer other than 127.0.0.1 and ::1 (one that reaches the
  // port through another local address). The admin port is such a kind.
  bool LoopbackOnly = false;
  // Sent (with CR LF) to a caller accepted when no handle is left; empty
  // sends nothing.
  std::string FullText;
  // A connection accepted on the reserve handle is served like any other
  // rather than turned away: the admin port, so that the operator can still
  // reach a server whose handles a flood has used up. The kind must bound
  // its own connections.
  bool ServeOnReserve = false;
  // Owns the accepted socket from the call on. An exception it throws is
  // logged, and it must have closed the socket.
  std::function<void(TSocketHandle sock, const std::string& peer)> Take;
};

class TAcceptLoop {
 public:
  // Opens the port for `bind` (see ParseBindList; for a LoopbackOnly kind
  // it is ignored) and starts accepting. Null, logged, when no socket could
  // be opened: a malformed Bind opens none at all. Port 0 takes a free port,
  // the same one on every address.
  static std::unique_ptr<TAcceptLoop> Open(const std::string& bind, int port, TListenKind kind);
  ~TAcceptLoop();  // Stop()
  TAcceptLoop(const TAcceptLoop&) = delete;
  TAcceptLoop& operator=(const TAcceptLoop&) = delete;

  // Stops accepting (within one accept wait) and closes the sockets.
  void Stop();
  // Only asks: several loops asked first, then stopped, end within one wait.
  void AskToStop();
  // The port listened on.
  int Port() const { return port_; }
  // How long one wait for a caller lasts; a stop is seen between waits.
  static constexpr int kAcceptMs = 500;

 private:
  class TLoopThread;
  TAcceptLoop() = default;
  std::unique_ptr<TLoopThread> thread_;
  int port_ = 0;
};
