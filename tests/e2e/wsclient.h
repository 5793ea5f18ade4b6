// The web port from the tests' side: raw HTTP exchanges, a reader of the
// server's WebSocket frames, and TWsBridge, which joins a plain local TCP
// port to a WebSocket on the server so that the telnet test client (and its
// log-in helpers) can talk through the web port unchanged.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/net.h"

namespace e2e {

// Sends `request` and collects the answer until the server closes the
// connection or the time-out passes. `closed` says which.
std::string HttpExchange(int port, const std::string& request, int timeoutMs,
                         bool* closed = nullptr);
// The same from a chosen local address ("127.0.0.3": another caller).
std::string HttpExchangeFrom(const std::string& local, int port, const std::string& request,
                             int timeoutMs, bool* closed = nullptr);
// The status code of an answer's first line, or 0.
int HttpStatus(const std::string& answer);
// A WebSocket upgrade request for /ws with the RFC's example key.
std::string WsUpgradeRequest(int port, const std::string& extraHeaders = "");

// One frame as the client builds it (masked unless told otherwise).
std::string ClientFrame(uint8_t opcode, const std::string& payload, bool masked = true);

// The frames the server sends, read from a byte stream.
struct TServerFrame {
  uint8_t opcode = 0;
  bool fin = true;
  std::string payload;
  int CloseCode() const;  // of a close frame: its code, or 1005 when it has none
};
class TFrameReader {
 public:
  // Takes bytes; appends complete frames. False when the bytes are not valid
  // server frames (masked, say).
  bool Feed(const std::string& bytes, std::vector<TServerFrame>* frames);

 private:
  std::string buffer_;
};

// A WebSocket opened on the server, read until a close frame or the end of
// the connection. Used for the protocol-error tests.
class TWsConnection {
 public:
  ~TWsConnection();
  // Connects and upgrades; the 101 answer is required.
  ::testing::AssertionResult Open(int webPort, const std::string& extraHeaders = "");
  bool SendRaw(const std::string& bytes);
  // Reads frames until a close frame (whose code is returned) or the end of
  // the connection (-1) within the time-out (-2). Binary payloads are kept.
  int ReadUntilClose(int timeoutMs);
  // True once the server has closed the TCP connection within the time-out.
  bool WaitEnd(int timeoutMs);
  const std::string& Data() const { return data_; }

 private:
  plat::TSocketHandle sock_ = plat::kInvalidSocket;
  TFrameReader reader_;
  std::string data_;
  int earlyClose_ = 0;  // the code of a close frame that came with the answer
  bool ended_ = false;
};

class TWsBridge {
 public:
  TWsBridge() = default;
  ~TWsBridge();
  TWsBridge(const TWsBridge&) = delete;
  TWsBridge& operator=(const TWsBridge&) = delete;

  // Opens the WebSocket (with these extra request headers) and a local port
  // that passes one client's bytes through it.
  ::testing::AssertionResult Open(int webPort, const std::string& extraHeaders = "");
  int Port() const { return port_; }
  // Where the WebSocket goes and from which local address (set before Open).
  std::string ServerAddress = "127.0.0.1";
  std::string LocalAddress;
  // The code of the server's close frame; 0 while none has come.
  int CloseCode() const { return closeCode_; }

 private:
  void Run();
  plat::TSocketHandle listener_ = plat::kInvalidSocket, ws_ = plat::kInvalidSocket;
  std::atomic<plat::TSocketHandle> client_{plat::kInvalidSocket};
  std::string early_;
  int port_ = 0;
  std::atomic<int> closeCode_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace e2e
