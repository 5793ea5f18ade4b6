#include "server/srvtui/remotelink.h"

#include "common/text.h"
#include "platform/fs.h"
#include "server/srvnet/wiretext.h"
#include "server/srvutil/inifile.h"

TResult TRemoteLink::Connect(const std::string& serverDir, std::unique_ptr<TRemoteLink>* made) {
  std::string content;
  // With no key file, kelvsrv.ini decides the message. If the ini can't be read, the port stays 0
  // and the no-admin-port message is given. If it is read but has no AdminPort, 2399 is assumed
  // and the port-in-use message is given.
  if (!plat::ReadWholeFile(serverDir + "kelvsrv.key", &content)) {
    // A server with AdminPort set that wrote no key file could not bind it.
    std::string ini;
    int port = 0;
    if (plat::ReadWholeFile(serverDir + "kelvsrv.ini", &ini))
      port = TIniFile(ini).ReadInteger("Server", "AdminPort", 2399);
    if (port > 0) {
      return TResult::Fail(
          EFailure::kBusy,
          Format("the admin port %d is in use by another program (kelvsrv.key is missing): "
                 "set another AdminPort in kelvsrv.ini and restart the server",
                 port));
    }
    return TResult::Fail(
        EFailure::kNotFound,
        "the server has no admin port (kelvsrv.key is missing): set AdminPort in kelvsrv.ini");
  }
  // One line: the port, a space, the key.
  std::string line = content.substr(0, content.find_first_of("\r\n"));
  // Only the first line counts, so a CR or LF never joins the key; a line with a port but no space
  // gives an empty key and is reported unreadable.
  line = Trim(line);
  size_t space = line.find(' ');
  int32_t port = 0;
  // With no space, substr takes the whole line; a failed parse leaves port 0, which the check
  // below rejects.
  if (!TryParseInt(line.substr(0, space), &port)) port = 0;
  std::string key = space == std::string::npos ? "" : Trim(line.substr(space + 1));
  if (port < 1 || key.empty())
    return TResult::Fail(EFailure::kInvalid, "kelvsrv.key can't be read");
  // Only the loopback address is tried, so the console reaches only a server on this machine.
  TSocketHandle sock = ConnectTo("127.0.0.1", port);
  if (!IsValidSocket(sock))
    return TResult::Fail(EFailure::kBusy, Format("can't connect to the admin port (%d)", port));
  // *made is set only after the server answers OK; on any failure before that, the link is dropped
  // here.
  std::unique_ptr<TRemoteLink> link(new TRemoteLink(sock));
  link->sock_->WriteLine("AUTH " + key);
  std::string answer;
  // A false ReadLine is either a closed socket or a timeout; Dead() tells the two apart for the
  // message.
  if (!link->sock_->ReadLine(link->AuthWaitMs, &answer)) {
    return TResult::Fail(EFailure::kBusy,
                         link->sock_->Dead()
                             ? "the server closed the connection at once (too many connections "
                               "to its admin port?)"
                             : "the server did not answer the console");
  }
  // A bare "NO " of three characters gets the generic message, because only longer answers carry a
  // reason.
  if (answer != "OK") {
    // "NO" alone: the key is not the server's. "NO <why>": the server says why.
    return TResult::Fail(EFailure::kRefused,
                         answer.size() > 3 && answer.compare(0, 3, "NO ") == 0
                             ? "the server refused the console: " + answer.substr(3)
                             : "the server refused the console (old kelvsrv.key?)");
  }
  *made = std::move(link);
  return TResult::Ok();
}

// The reply ends at a line that is just a dot; one leading dot is removed from other lines, so
// ".." arrives as ".". A timeout, a dead socket or more than kMaxReplyLines lines clears *lines
// and marks the link broken.
bool TRemoteLink::Request(const std::string& line, std::vector<std::string>* lines,
                          int waitMs) {
  lines->clear();
  if (broken_) return false;
  sock_->WriteLine(line);
  std::string reply;
  while (sock_->ReadLine(waitMs, &reply)) {
    if (reply == ".") return true;
    if (!reply.empty() && reply[0] == '.') reply.erase(0, 1);
    // The limit is checked before storing, so *lines never grows past kMaxReplyLines.
    if (lines->size() >= kMaxReplyLines) break;
    lines->push_back(reply);
  }
  // A partial reply is never handed out.
  lines->clear();
  broken_ = true;
  return false;
}

bool TRemoteLink::Status(std::vector<std::string>* lines) { return Request("STATUS", lines, LineWaitMs); }

// The reply's first line is the next log position, and the rest are log lines. On failure or an
// empty block, nothing is returned and *next is unchanged.
std::vector<std::string> TRemoteLink::FetchLog(int64_t* next) {
  std::vector<std::string> block;
  if (!Request(Format("LOG %lld", static_cast<long long>(*next)), &block, LineWaitMs) || block.empty())
    return {};
  int64_t value;
  // An unreadable position leaves *next as it was, but the log lines are still returned.
  if (TryParseInt64(Trim(block[0]), &value)) *next = value;
  block.erase(block.begin());
  return block;
}

// The reply is appended to out, not put in its place, so one vector can gather the answers to
// several commands.
void TRemoteLink::Command(const std::string& commandLine, std::vector<std::string>& out) {
  std::vector<std::string> lines;
  if (Request("CMD " + commandLine, &lines, CommandWaitMs))
    out.insert(out.end(), lines.begin(), lines.end());
  else
    out.push_back("The server did not answer.");
}

namespace {

// The data lines of a node reply, decoded and joined.
bool JoinWireLines(const std::vector<std::string>& lines, size_t from, std::string* bytes) {
  // One undecodable line fails the whole join; *bytes may then hold the parts decoded so far.
  bytes->clear();
  std::string part;
  for (size_t i = from; i < lines.size(); ++i) {
    if (!WireDecode(lines[i], &part)) return false;
    *bytes += part;
  }
  return true;
}

// The server's refusal ("ERR <sentence>"), or ok. The code does not travel:
// the sentence says what happened.
TResult ErrorReply(const std::vector<std::string>& lines) {
  // Only the first line is looked at, and it must begin with "ERR" and a space.
  if (lines.empty() || lines[0].compare(0, 4, "ERR ") != 0) return TResult::Ok();
  return TResult::Fail(EFailure::kRefused, lines[0].substr(4));
}

TResult NoAnswer() { return TResult::Fail(EFailure::kBusy, "the server did not answer"); }

}  // namespace

// A good reply is a header "OK <id> <rows> <cols>" followed by the screen's wire-encoded lines.
TResult TRemoteLink::NodeOpen(ENodeChannel kind, int node, TNodeOpened* opened) {
  std::vector<std::string> lines;
  const char* word = kind == ENodeChannel::Spy ? "SPY" : "CHAT";
  if (!Request(Format("NODEOPEN %s %d", word, node), &lines, LineWaitMs)) return NoAnswer();
  TResult refused = ErrorReply(lines);
  if (!refused.ok()) return refused;
  std::vector<std::string> f = lines.empty() ? std::vector<std::string>() : SplitAt(lines[0], ' ');
  int32_t id = 0, rows = 0, cols = 0;
  // A short or unparsable header, or screen data that won't decode, is treated as an unreadable
  // answer; opened->Screen may already hold partly decoded data.
  if (f.size() < 4 || f[0] != "OK" || !TryParseInt(f[1], &id) || !TryParseInt(f[2], &rows) ||
      !TryParseInt(f[3], &cols) || !JoinWireLines(lines, 1, &opened->Screen)) {
    return TResult::Fail(EFailure::kInvalid,
                         "the server's answer could not be read (an older server?)");
  }
  opened->Id = id;
  opened->Rows = rows;
  opened->Cols = cols;
  return TResult::Ok();
}

// The header is "<rows> <cols> <dropped> <flags>", followed by data lines. The flags are letters:
// R sets Resync and E sets Ended, in any order.
bool TRemoteLink::NodeRead(int id, int waitMs, TNodeRead* got) {
  *got = TNodeRead();
  std::vector<std::string> lines;
  // The server waits at most this long before it answers.
  if (!Request(Format("NODEREAD %d %d", id, waitMs), &lines, LineWaitMs + waitMs)) return false;
  // An ERR reply or an empty reply returns false and leaves *got at its defaults.
  if (lines.empty() || lines[0].compare(0, 4, "ERR ") == 0) return false;
  std::vector<std::string> f = SplitAt(lines[0], ' ');
  int32_t rows = 0, cols = 0;
  int64_t dropped = 0;
  if (f.size() < 4 || !TryParseInt(f[0], &rows) || !TryParseInt(f[1], &cols) ||
      !TryParseInt64(f[2], &dropped) || !JoinWireLines(lines, 1, &got->Data))
    return false;
  got->Rows = rows;
  got->Cols = cols;
  // A negative dropped count is clamped to 0 before it becomes unsigned.
  got->Dropped = static_cast<uint64_t>(std::max<int64_t>(dropped, 0));
  got->Resync = f[3].find('R') != std::string::npos;
  got->Ended = f[3].find('E') != std::string::npos;
  return true;
}

TResult TRemoteLink::NodeSend(int id, const std::string& data) {
  std::vector<std::string> lines;
  // The data travels wire-encoded on the same line, after the id and a space.
  if (!Request(Format("NODESEND %d ", id) + WireEncode(data), &lines, LineWaitMs))
    return NoAnswer();
  return ErrorReply(lines);
}

// The reply is ignored; a failed request only marks the link broken.
void TRemoteLink::NodeClose(int id) {
  std::vector<std::string> lines;
  Request(Format("NODECLOSE %d", id), &lines, LineWaitMs);
}
