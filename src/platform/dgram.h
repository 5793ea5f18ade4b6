// A local datagram socket bound to a path: what a service manager listens on
// for its services' notifications ($NOTIFY_SOCKET). The server only sends to
// one; tests receive with this to stand in for the manager.
#pragma once
#include <string>

namespace plat {

class TDatagramInbox {
 public:
  TDatagramInbox() = default;
  ~TDatagramInbox();
  TDatagramInbox(const TDatagramInbox&) = delete;
  TDatagramInbox& operator=(const TDatagramInbox&) = delete;

  // Binds to `path` (which must not exist). False where the system has no
  // local datagram sockets (Windows) or the bind fails.
  bool Bind(const std::string& path);
  // Waits up to timeoutMs for one datagram; false on time-out.
  bool Receive(std::string* message, int timeoutMs);

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace plat
