// TRemoteLink: the console side of the admin port. Reads kelvsrv.key,
// connects to 127.0.0.1, proves it knows the key, then turns each operation
// into one request whose reply is a dot-terminated block of lines.
#pragma once
#include <memory>
#include <string>

#include "server/srvnet/linesock.h"
#include "server/srvtui/adminlink.h"

class TRemoteLink : public TAdminLink {
 public:
  // A link to the server of `serverDir` (ends in a separator) into *made, or
  // a failure whose message is the one-line reason.
  static TResult Connect(const std::string& serverDir, std::unique_ptr<TRemoteLink>* made);

  bool Alive() override { return !broken_ && !sock_->Dead(); }
  bool Status(std::vector<std::string>* lines) override;
  std::vector<std::string> FetchLog(int64_t* next) override;
  void Command(const std::string& commandLine, std::vector<std::string>& out) override;
  bool Stopping() override { return false; }
  // The node channels over the NODEOPEN, NODEREAD, NODESEND and NODECLOSE
  // requests.
  TResult NodeOpen(ENodeChannel kind, int node, TNodeOpened* opened) override;
  bool NodeRead(int id, int waitMs, TNodeRead* got) override;
  TResult NodeSend(int id, const std::string& data) override;
  void NodeClose(int id) override;

  // One request; the reply's lines (dot-stuffing undone) into *lines. A
  // reply longer than kMaxReplyLines is no answer: the server's longest (the
  // log's 1000 kept lines) is far shorter, and whatever answers on the port
  // must not fill our memory.
  bool Request(const std::string& line, std::vector<std::string>* lines, int waitMs);
  static constexpr size_t kMaxReplyLines = 20000;

  // Waits of the protocol in milliseconds; tests shorten them.
  int AuthWaitMs = 5000;
  int LineWaitMs = 10000;
  // A command may run long before its first line comes: a game reset waits
  // up to 30 s for its players to leave, then runs the set-up program.
  int CommandWaitMs = 120000;

 private:
  explicit TRemoteLink(TSocketHandle sock) : sock_(std::make_unique<TLineSock>(sock)) {}
  std::unique_ptr<TLineSock> sock_;
  // Set when a reply did not finish: what is left of it would pass for the
  // answer to the next request, so the link is given up instead.
  bool broken_ = false;
};
