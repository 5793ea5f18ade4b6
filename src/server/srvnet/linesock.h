// The server's TCP plumbing over the platform sockets, and TLineSock: one
// connected socket exchanged in LF-ended lines (both ends of the admin port).
#pragma once
#include <string>
#include "platform/net.h"

using plat::TSocketHandle;
constexpr TSocketHandle kInvalidSocket = plat::kInvalidSocket;

bool IsValidSocket(TSocketHandle s);
bool WaitReadable(TSocketHandle s, int ms);
bool SendAll(TSocketHandle s, const std::string& bytes);
TSocketHandle ConnectTo(const std::string& address, int port);
TSocketHandle ListenOn(const std::string& bind, int port);
TSocketHandle AcceptFrom(TSocketHandle listener, int ms, std::string* peer);
void CloseSocket(TSocketHandle s);

class TLineSock {
 public:
  // Takes ownership of a connected socket.
  explicit TLineSock(TSocketHandle sock);
  ~TLineSock();
  TLineSock(const TLineSock&) = delete;
  TLineSock& operator=(const TLineSock&) = delete;

  // One line without its LF (and a CR before it). A peer may not send more
  // than kMaxLine bytes without a line end: the connection is then dead.
  bool ReadLine(int ms, std::string* line);
  void WriteLine(const std::string& text);
  // The line reader over received bytes: takes the first LF-ended line off
  // *buffer (without its LF and a CR before it). False when there is none
  // yet; *tooLong when the bytes already break the kMaxLine bound.
  static bool TakeLine(std::string* buffer, std::string* line, bool* tooLong);
  bool Dead() const { return dead_; }
  TSocketHandle Sock() const { return sock_; }

  static constexpr size_t kMaxLine = 64 * 1024;

 private:
  std::string buffer_;
  TSocketHandle sock_;
  bool dead_ = false;
};
