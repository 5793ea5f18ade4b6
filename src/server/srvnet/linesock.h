// The server's TCP plumbing over the platform sockets, and TLineSock: one
// connected socket exchanged in LF-ended lines (both ends of the admin port).
#pragma once
#include <string>
#include "platform/net.h"

using plat::TSocketHandle;
constexpr TSocketHandle kInvalidSocket = plat::kInvalidSocket;

bool IsValidSocket(TSocketHandle s);
bool WaitReadable(TSocketHandle s, int ms);
// Sends every byte. A peer that takes no byte for stallMs counts as gone:
// the send then fails, so a caller who stops reading cannot hold a thread.
bool SendAll(TSocketHandle s, const std::string& bytes, int stallMs);
bool SendAll(TSocketHandle s, const std::string& bytes);  // stallMs = SendStallMs()
// How long a send may wait for the peer to take a byte: 60 seconds, or the
// positive number of milliseconds in KELVSRV_SEND_STALL_MS (read once; a test
// hook like KELVSRV_MINUTE_MS).
int SendStallMs();
int SendStallMsFromText(const char* text);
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
