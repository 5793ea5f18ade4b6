// Wire format: LF-ended text lines. A request is one line, "WORD argument".
// Every reply except AUTH's is a block of lines ended by a line holding one
// ".", with a "." put in front of any reply line that begins with one.
//
// Requests after AUTH <key>: STATUS, LOG <n>, CMD <command line>, and the
// node channels through which a console spies on a caller or chats with one
// (bytes travel as wire text: '%' and two hex digits for every byte outside
// printable ASCII and for '%' itself; long data spans several lines):
//   NODEOPEN SPY|CHAT <node>  "OK <id> <rows> <cols>", then (spy) the
//                             caller's screen so far; or "ERR <reason>"
//   NODEREAD <id> <ms>        waits up to <ms> (at most 500) for output (spy)
//                             or the caller's lines, each ended by LF (chat):
//                             "<rows> <cols> <dropped> <flags>", then the
//                             data. Flags: R the data is the whole screen
//                             again (output was dropped: the console fell
//                             behind; the caller never waits for it), E the
//                             caller has left or ended the chat, - neither
//   NODESEND <id> <data>      spy: keys for the caller's input; chat: one line
//                             for the caller. Empty reply, or "ERR <reason>"
//   NODECLOSE <id>            ends the channel (the chat's caller goes back)
// A console reaches only the channels it opened, and they end with it.
#include "server/srvcore/adminport.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>

#include "common/text.h"
#include "common/thread.h"
#include "platform/clock.h"
#include "platform/crypto.h"
#include "platform/fs.h"
#include "server/srvconn/acceptloop.h"
#include "server/srvconn/nodetap.h"
#include "server/srvconn/slots.h"
#include "server/srvcore/commands.h"
#include "server/srvcore/lifecycle.h"
#include "server/srvnet/linesock.h"
#include "server/srvnet/wiretext.h"
#include "server/srvutil/log.h"
#include "server/srvutil/settings.h"

namespace {

constexpr int kReadMs = 1000;
constexpr size_t kKeyBytes = 16;

std::mutex gKeyMu;
std::string gKey;  // empty while the port is closed: then no one gets in
std::atomic<int> gSessions{0};  // every session thread
std::atomic<int> gAuthed{0};    // those that proved the key
std::atomic<int> gAuthMs{kAdminAuthMs};
std::atomic<TAdminCommandRunner> gRunner{nullptr};

void SetKey(const std::string& key) {
  std::lock_guard<std::mutex> lock(gKeyMu);
  gKey = key;
}

void RunCommand(const std::string& commandLine, std::vector<std::string>& out) {
  // What an attached console changes is logged as its doing.
  TCommandSourceScope source("attached console");
  TAdminCommandRunner runner = gRunner;
  if (runner)
    runner(commandLine, out);
  else
    ExecuteCommand(commandLine, out);
}

// One attached console. Owns its socket; frees itself when it ends.
class TAdminSession : public TThread {
 public:
  explicit TAdminSession(TSocketHandle sock)
      : TThread(true), sock_(std::make_unique<TLineSock>(sock)) {}

  // Takes the socket: a session that cannot start closes it.
  static void Spawn(TSocketHandle sock) {
    ++gSessions;
    TAdminSession* session = nullptr;
    try {
      session = new TAdminSession(sock);
      session->Start();
    } catch (const std::exception& e) {
      if (session)
        delete session;
      else
        CloseSocket(sock);
      --gSessions;
      Log(std::string("unable to start an admin session: ") + e.what());
    }
  }

 protected:
  void Execute() override {
    try {
      // A connection that has not proved the key within gAuthMs is closed:
      // idle connections must not hold threads or lock the operator out.
      const uint64_t authBy =
          plat::TickCount64() + static_cast<uint64_t>(std::max(0, gAuthMs.load()));
      std::string line;
      while (!Terminated() && !sock_->Dead() && !ShuttingDown()) {
        int wait = kReadMs;
        if (!authenticated_) {
          const uint64_t now = plat::TickCount64();
          if (now >= authBy) break;
          wait = static_cast<int>(std::min<uint64_t>(authBy - now, kReadMs));
        }
        if (!sock_->ReadLine(wait, &line)) continue;
        if (!Handle(line)) break;
      }
    } catch (const std::exception& e) {
      Log(std::string("admin session error: ") + e.what());
    }
    // A console that goes away ends its spies and chats with it.
    for (int id : channels_) CloseNodeChannel(id);
    channels_.clear();
    sock_.reset();
    reply_.clear();
    if (authenticated_) --gAuthed;
    --gSessions;
  }

 private:
  // False ends the session.
  bool Handle(const std::string& line) {
    size_t space = line.find(' ');
    std::string word = UpperAscii(line.substr(0, space));
    std::string arg = space == std::string::npos ? std::string() : line.substr(space + 1);
    reply_.clear();
    if (word == "AUTH") {
      std::string key = AdminKey();
      const bool good = !key.empty() && ConstantTimeEquals(arg, key);
      if (good && !authenticated_ && gAuthed >= kMaxAdminSessions) {
        // The key was right: say truly why the console is turned away.
        sock_->WriteLine(
            Format("NO %d consoles are attached already; close one first", kMaxAdminSessions));
        return false;
      }
      if (good && !authenticated_) ++gAuthed;
      if (!good && authenticated_) --gAuthed;
      authenticated_ = good;
      sock_->WriteLine(authenticated_ ? "OK" : "NO");
      return authenticated_;
    }
    if (!authenticated_) return false;
    if (word == "STATUS")
      StatusBlock(reply_);
    else if (word == "LOG")
      BuildLog(arg);
    else if (word == "CMD")
      RunCommand(arg, reply_);
    else if (!NodeRequest(word, arg))
      reply_.push_back("unknown request");
    SendReply();
    return true;
  }

  // The node channels (spy, chat): NODEOPEN SPY|CHAT <node>, NODEREAD <id>
  // <ms>, NODESEND <id> <bytes>, NODECLOSE <id>; bytes travel as wire text
  // (wiretext.h). A session reaches only the channels it opened. False for
  // a word that is none of these.
  bool NodeRequest(const std::string& word, const std::string& arg) {
    std::vector<std::string> f = SplitAt(Trim(arg), ' ');
    int32_t a = 0, b = 0;
    const bool first = !f.empty() && TryParseInt(f[0], &a);
    if (word == "NODEOPEN") {
      const std::string kind = f.empty() ? std::string() : UpperAscii(f[0]);
      if (f.size() != 2 || (kind != "SPY" && kind != "CHAT") || !TryParseInt(f[1], &b)) {
        reply_.push_back("ERR NODEOPEN SPY|CHAT <node>");
        return true;
      }
      if (channels_.size() >= kMaxChannels) {
        reply_.push_back("ERR This console has too many spies and chats open.");
        return true;
      }
      TNodeOpened opened;
      const TResult open =
          OpenNodeChannel(kind == "SPY" ? ENodeChannel::Spy : ENodeChannel::Chat, b, &opened);
      if (!open.ok()) {
        reply_.push_back("ERR " + open.Sentence());
        return true;
      }
      channels_.push_back(opened.Id);
      reply_.push_back(Format("OK %d %d %d", opened.Id, opened.Rows, opened.Cols));
      for (std::string& line : WireLines(opened.Screen)) reply_.push_back(std::move(line));
      return true;
    }
    const bool mine =
        first && std::find(channels_.begin(), channels_.end(), a) != channels_.end();
    if (word == "NODEREAD") {
      if (f.size() < 2 || !TryParseInt(f[1], &b)) b = 0;
      TNodeRead got;
      // The session answers nothing else meanwhile: the wait stays short.
      if (!mine || !ReadNodeChannel(a, std::min(std::max(b, 0), kMaxNodeWaitMs), &got)) {
        reply_.push_back("ERR That channel is not open.");
        return true;
      }
      std::string flags = std::string(got.Resync ? "R" : "") + (got.Ended ? "E" : "");
      reply_.push_back(Format("%d %d %llu %s", got.Rows, got.Cols,
                              static_cast<unsigned long long>(got.Dropped),
                              flags.empty() ? "-" : flags.c_str()));
      for (std::string& line : WireLines(got.Data)) reply_.push_back(std::move(line));
      return true;
    }
    if (word == "NODESEND") {
      const size_t space = arg.find(' ');
      std::string data;
      if (!mine || space == std::string::npos || !WireDecode(arg.substr(space + 1), &data)) {
        reply_.push_back(mine ? "ERR NODESEND <id> <text>" : "ERR That channel is not open.");
        return true;
      }
      const TResult sent = SendNodeChannel(a, data);
      if (!sent.ok()) reply_.push_back("ERR " + sent.Sentence());
      return true;
    }
    if (word == "NODECLOSE") {
      if (mine) {
        CloseNodeChannel(a);
        channels_.erase(std::find(channels_.begin(), channels_.end(), a));
      }
      return true;
    }
    return false;
  }

  void BuildLog(const std::string& arg) {
    int64_t since = 0;
    if (!TryParseInt64(Trim(arg), &since) || since < 0) since = 0;
    int64_t next = 0;
    std::vector<std::string> lines = LogSince(since, &next);
    reply_.push_back(std::to_string(next));
    reply_.insert(reply_.end(), lines.begin(), lines.end());
  }

  // The whole block goes out in one send. A line feed inside a reply line
  // would end the line early and let its rest pass for the end line, so such
  // a line travels as several lines.
  void SendReply() {
    std::string block;
    for (const std::string& line : reply_) {
      size_t start = 0;
      for (;;) {
        size_t end = line.find('\n', start);
        if (start < line.size() && line[start] == '.') block += '.';
        block.append(line, start, end == std::string::npos ? std::string::npos : end - start);
        block += '\n';
        if (end == std::string::npos) break;
        start = end + 1;
      }
    }
    block += '.';
    sock_->WriteLine(block);
  }

  // The longest NODEREAD wait, and how many channels one console may hold.
  static constexpr int kMaxNodeWaitMs = 500;
  static constexpr size_t kMaxChannels = 16;
  std::unique_ptr<TLineSock> sock_;
  std::vector<int> channels_;  // node channels this console opened
  bool authenticated_ = false;
  std::vector<std::string> reply_;
};

std::unique_ptr<TAcceptLoop> gListen;

// Only a console on this machine: the port is bound to 127.0.0.1 and ::1
// already; the check also refuses a connection that reaches it through
// another local address.
void TakeConsole(TSocketHandle conn, const std::string& peer) {
  if ((peer != "127.0.0.1" && peer != "::1") || gSessions - gAuthed >= kMaxAdminPending) {
    CloseSocket(conn);
    return;
  }
  TAdminSession::Spawn(conn);
}

// "port key" and CR LF. The file is made owner-only while still empty, so
// the key is never readable by others, not even for a moment; it takes its
// name whole, so a console (or anything else) that finds the file finds the
// key in it, never an empty or half-written file.
bool WriteKeyFile(int port, const std::string& key) {
  const std::string path = KeyFilePath();
  plat::RemoveFile(path);
  return plat::ReplaceFileAtomic(path, Format("%d %s\r\n", port, key.c_str()), nullptr,
                                 /*ownerOnly=*/true);
}

}  // namespace

std::string KeyFilePath() { return ServerDir + "kelvsrv.key"; }

std::string AdminKey() {
  std::lock_guard<std::mutex> lock(gKeyMu);
  return gKey;
}

int LiveAdminSessionCount() { return gSessions; }
int AuthedAdminSessionCount() { return gAuthed; }
void SetAdminAuthMs(int ms) { gAuthMs = ms > 0 ? ms : kAdminAuthMs; }

void SetAdminCommandRunner(TAdminCommandRunner runner) { gRunner = runner; }

bool OpenAdminPort() {
  CloseAdminPort();
  const int port = CurrentCfg()->AdminPort;
  if (port <= 0) return false;
  uint8_t raw[kKeyBytes];
  if (!plat::RandomBytes(raw, sizeof raw)) {
    Logf("unable to open the admin port %d: no random source for its key", port);
    return false;
  }
  // The key is set before the first console can connect.
  std::string key = HexUpper(raw, sizeof raw);
  SetKey(key);
  TListenKind kind;
  kind.Name = "admin";
  kind.LoopbackOnly = true;
  kind.ServeOnReserve = true;
  kind.Take = TakeConsole;
  // The key file is there by the time the port opens: a console that
  // finds the server listening finds its key too.
  const bool written = WriteKeyFile(port, key);
  gListen = TAcceptLoop::Open("", port, std::move(kind));
  if (!gListen) {
    plat::RemoveFile(KeyFilePath());
    SetKey("");
    Logf("unable to open the admin port %d: the console can't attach", port);
    return false;
  }
  if (!written) Log("unable to write kelvsrv.key: the console can't attach");
  return true;
}

void CloseAdminPort() {
  if (gListen) {
    gListen.reset();
    plat::RemoveFile(KeyFilePath());
  }
  SetKey("");
}

void StatusBlock(std::vector<std::string>& lines) {
  const TCfgSnapshot cfg = CurrentCfg();
  // The web port comes last: a console that knows eight fields reads on.
  lines.push_back(Format("%s\t%s\t%d\t%d\t%d\t%d\t%d\t%s\t%d", cfg->Name.c_str(), kServerVersion,
                         TelnetPortInUse(), RLoginPortInUse(), static_cast<int>(UptimeSeconds()),
                         ConnectionCount(), cfg->MaxConnections,
                         RunningAsService() ? "service" : "console", WebPortInUse()));
  for (const std::string& who : WhoList()) lines.push_back(who);
}
