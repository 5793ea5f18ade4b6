// The console's link to a server: in this process (TLocalLink) or over the
// admin port (TRemoteLink). The console reaches a server only through these
// five operations.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/srvconn/nodetap.h"

class TAdminLink {
 public:
  virtual ~TAdminLink() = default;
  virtual bool Alive() = 0;
  // The status block (status line, then who lines); false when unavailable.
  virtual bool Status(std::vector<std::string>* lines) = 0;
  // New log lines from `*next` on; advances *next.
  virtual std::vector<std::string> FetchLog(int64_t* next) = 0;
  virtual void Command(const std::string& commandLine, std::vector<std::string>& out) = 0;
  virtual bool Stopping() = 0;

  // A sysop's channel to one node, for spy and chat (see nodetap.h for what
  // each operation means). A link that cannot reach nodes refuses them.
  // A failure's Sentence() is what the sysop is shown.
  virtual TResult NodeOpen(ENodeChannel kind, int node, TNodeOpened* opened) {
    return Unreachable();
  }
  // False when the channel is gone (or the server did not answer).
  virtual bool NodeRead(int id, int waitMs, TNodeRead* got) { return false; }
  virtual TResult NodeSend(int id, const std::string& data) { return Unreachable(); }
  virtual void NodeClose(int id) {}

 private:
  static TResult Unreachable() {
    return TResult::Fail(EFailure::kRefused, "this console cannot reach the callers");
  }
};
