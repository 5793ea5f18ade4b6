// TWsPump: one WebSocket joined to one session's end of a socket pair. Bytes
// from the session go out as binary frames; messages from the client go in;
// pings are answered, a ping goes out after a quiet spell (proxies close idle
// connections), and either side's end closes the other with a close frame.
// A client that stops reading fails the send bound (WebTimes().SendMs) and is
// dropped, so it cannot hold the pump or the session.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "server/srvnet/linesock.h"
#include "server/srvweb/wsframe.h"

class TWsPump {
 public:
  // Neither socket is owned; `address` names the caller in the log. The
  // WebSocket should have a send time-out (plat::SetSendTimeout).
  TWsPump(TSocketHandle ws, TSocketHandle session, const std::string& address);
  TWsPump(const TWsPump&) = delete;
  TWsPump& operator=(const TWsPump&) = delete;

  // Runs until the connection is over: `early` holds client bytes that came
  // with the request. On return the session's end is shut down (a hang-up).
  void Run(const std::string& early);

 private:
  bool SendWs(const std::string& frame);
  void SendClose(int code, const std::string& reason);
  void Output();
  bool Take(const char* data, size_t len);
  void Input(const std::string& early);

  TSocketHandle ws_, session_;
  std::string address_;
  TWsDecoder decoder_;
  std::vector<TWsEvent> events_;
  std::mutex sendMu_;
  std::atomic<bool> sendFailed_{false};
  std::atomic<bool> closeSent_{false};
  // Set before closeSent_: whoever sees closeSent_ sees the close's time-out.
  std::atomic<uint64_t> closeDue_{UINT64_MAX};
  std::atomic<uint64_t> lastSend_{0};
};
