#include "server/srvtui/remotelink.h"

#include "common/text.h"
#include "platform/fs.h"
#include "server/srvutil/inifile.h"

std::unique_ptr<TRemoteLink> TRemoteLink::Connect(const std::string& serverDir,
                                                  std::string* reason) {
  std::string content;
  if (!plat::ReadWholeFile(serverDir + "kelvsrv.key", &content)) {
    // A server with AdminPort set that wrote no key file could not bind it.
    std::string ini;
    int port = 0;
    if (plat::ReadWholeFile(serverDir + "kelvsrv.ini", &ini))
      port = TIniFile(ini).ReadInteger("Server", "AdminPort", 2399);
    if (port > 0)
      *reason = Format(
          "the admin port %d is in use by another program (kelvsrv.key is missing): "
          "set another AdminPort in kelvsrv.ini and restart the server",
          port);
    else
      *reason =
          "the server has no admin port (kelvsrv.key is missing): set AdminPort in kelvsrv.ini";
    return nullptr;
  }
  // One line: the port, a space, the key.
  std::string line = content.substr(0, content.find_first_of("\r\n"));
  line = Trim(line);
  size_t space = line.find(' ');
  int32_t port = 0;
  if (!TryParseInt(line.substr(0, space), &port)) port = 0;
  std::string key = space == std::string::npos ? "" : Trim(line.substr(space + 1));
  if (port < 1 || key.empty()) {
    *reason = "kelvsrv.key can't be read";
    return nullptr;
  }
  TSocketHandle sock = ConnectTo("127.0.0.1", port);
  if (!IsValidSocket(sock)) {
    *reason = Format("can't connect to the admin port (%d)", port);
    return nullptr;
  }
  std::unique_ptr<TRemoteLink> link(new TRemoteLink(sock));
  link->sock_->WriteLine("AUTH " + key);
  std::string answer;
  if (!link->sock_->ReadLine(link->AuthWaitMs, &answer)) {
    *reason = link->sock_->Dead()
                  ? "the server closed the connection at once (too many connections to its "
                    "admin port?)"
                  : "the server did not answer the console";
    return nullptr;
  }
  if (answer != "OK") {
    // "NO" alone: the key is not the server's. "NO <why>": the server says why.
    *reason = answer.size() > 3 && answer.compare(0, 3, "NO ") == 0
                  ? "the server refused the console: " + answer.substr(3)
                  : "the server refused the console (old kelvsrv.key?)";
    return nullptr;
  }
  return link;
}

bool TRemoteLink::Request(const std::string& line, std::vector<std::string>* lines,
                          int waitMs) {
  lines->clear();
  if (broken_) return false;
  sock_->WriteLine(line);
  std::string reply;
  while (sock_->ReadLine(waitMs, &reply)) {
    if (reply == ".") return true;
    if (!reply.empty() && reply[0] == '.') reply.erase(0, 1);
    if (lines->size() >= kMaxReplyLines) break;
    lines->push_back(reply);
  }
  lines->clear();
  broken_ = true;
  return false;
}

bool TRemoteLink::Status(std::vector<std::string>* lines) { return Request("STATUS", lines, LineWaitMs); }

std::vector<std::string> TRemoteLink::FetchLog(int64_t* next) {
  std::vector<std::string> block;
  if (!Request(Format("LOG %lld", static_cast<long long>(*next)), &block, LineWaitMs) || block.empty())
    return {};
  int64_t value;
  if (TryParseInt64(Trim(block[0]), &value)) *next = value;
  block.erase(block.begin());
  return block;
}

void TRemoteLink::Command(const std::string& commandLine, std::vector<std::string>& out) {
  std::vector<std::string> lines;
  if (Request("CMD " + commandLine, &lines, CommandWaitMs))
    out.insert(out.end(), lines.begin(), lines.end());
  else
    out.push_back("The server did not answer.");
}
