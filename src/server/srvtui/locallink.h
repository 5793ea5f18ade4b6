// TLocalLink: the console's link to the server of this process. The server's
// status, its command interpreter and its stop event belong to the program's
// core, which hands them in as functions (the console module sits below it).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "server/srvtui/adminlink.h"

struct TLocalServer {
  // Fills the status block: status line, then one line per connection.
  std::function<void(std::vector<std::string>&)> StatusBlock;
  // Runs one line through the command interpreter.
  std::function<void(const std::string&, std::vector<std::string>&)> RunCommand;
  // True once the server's stop event is set.
  std::function<bool()> StopSignalled;
};

class TLocalLink : public TAdminLink {
 public:
  explicit TLocalLink(TLocalServer server) : server_(std::move(server)) {}

  bool Alive() override { return true; }
  bool Status(std::vector<std::string>* lines) override;
  std::vector<std::string> FetchLog(int64_t* next) override;
  void Command(const std::string& commandLine, std::vector<std::string>& out) override;
  bool Stopping() override { return server_.StopSignalled(); }
  // The node channels of this process, directly.
  TResult NodeOpen(ENodeChannel kind, int node, TNodeOpened* opened) override {
    return OpenNodeChannel(kind, node, opened);
  }
  bool NodeRead(int id, int waitMs, TNodeRead* got) override {
    return ReadNodeChannel(id, waitMs, got);
  }
  TResult NodeSend(int id, const std::string& data) override { return SendNodeChannel(id, data); }
  void NodeClose(int id) override { CloseNodeChannel(id); }

 private:
  TLocalServer server_;
};
