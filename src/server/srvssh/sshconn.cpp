#include "server/srvssh/sshconn.h"

// The message API (ssh_message_get and its readers) is marked deprecated in
// libssh 0.10 in favour of callbacks, and kept; it lets one loop answer every
// request of a connection in order, which is what the log-in needs.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/server.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "common/thread.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "platform/pollflags.h"
#include "server/srvconn/addrguard.h"
#include "server/srvconn/session.h"
#include "server/srvssh/sshgate.h"
#include "server/srvssh/sshglue.h"
#include "server/srvutil/log.h"
#include "server/srvutil/settings.h"
#include "server/srvutil/users.h"

namespace {

std::atomic<int> gLiveSsh{0};
std::atomic<int> gPending{0};

constexpr size_t kChunk = 16 * 1024;
// Output of the session held for a caller whose window is full; beyond it
// the session's side is not read until the caller takes some.
constexpr size_t kMaxHeld = 64 * 1024;

// The listener's libssh bind: the host keys and the algorithms every
// connection copies. Accepts into it are serialised (libssh reads the keys
// into it on the first one).
std::mutex gBindMu;
ssh_bind gBind = nullptr;

struct TSessionFree {
  void operator()(ssh_session s) const {
    ssh_disconnect(s);
    ssh_free(s);
  }
};
struct TEventFree {
  void operator()(ssh_event e) const { ssh_event_free(e); }
};
struct TMessageFree {
  void operator()(ssh_message m) const { ssh_message_free(m); }
};
using TMessagePtr = std::unique_ptr<ssh_message_struct, TMessageFree>;

// One SSH connection: handshake, log-in, the session channel's requests,
// then the pump between the channel and the session.
class TSshConnThread : public TThread {
 public:
  TSshConnThread(TSocketHandle sock, const std::string& peer)
      : TThread(true), sock_(sock), peer_(peer) {
    ++gLiveSsh;
    ++gPending;
  }
  ~TSshConnThread() override {
    EndPending();
    if (admitted_) LeaveAddress(peer_);
    if (IsValidSocket(pumpEnd_)) CloseSocket(pumpEnd_);
    --gLiveSsh;
  }
  std::shared_ptr<std::atomic<bool>> Closing;

 protected:
  void Execute() override {
    try {
      Serve();
    } catch (const std::exception& e) {
      Logf("ssh: %s error: %s", peer_.c_str(), e.what());
    } catch (...) {
      Logf("ssh: %s error: unknown", peer_.c_str());
    }
    channel_ = nullptr;  // freed with the session
    event_.reset();
    session_.reset();
  }

 private:
  void EndPending() {
    if (pending_) --gPending;
    pending_ = false;
  }
  bool Closing_() const { return Closing && *Closing; }
  bool Gone() const {
    return (ssh_get_status(session_.get()) & (SSH_CLOSED | SSH_CLOSED_ERROR)) != 0;
  }
  bool PastDeadline() const { return plat::TickCount64() >= deadline_; }
  int SliceMs() const {
    const uint64_t now = plat::TickCount64();
    const uint64_t left = deadline_ > now ? deadline_ - now : 0;
    return static_cast<int>(std::min<uint64_t>(left, static_cast<uint64_t>(SshTimes().SliceMs)));
  }

  void Serve() {
    deadline_ = plat::TickCount64() + static_cast<uint64_t>(LoginDeadlineMs());
    ssh_session raw = ssh_new();
    if (!raw) {
      CloseSocket(sock_);
      return;
    }
    session_.reset(raw);
    int accepted;
    {
      std::lock_guard<std::mutex> lock(gBindMu);
      accepted = gBind ? ssh_bind_accept_fd(gBind, raw, static_cast<socket_t>(sock_)) : SSH_ERROR;
    }
    if (accepted != SSH_OK) {
      // The session owns the socket only once libssh has taken it.
      if (ssh_get_fd(raw) != static_cast<socket_t>(sock_)) CloseSocket(sock_);
      Logf("ssh: %s: unable to start: %s", peer_.c_str(), ssh_get_error(raw));
      return;
    }
    ssh_set_blocking(raw, 0);
    if (!KeyExchange()) return;
    if (!LogIn()) return;
    if (!Requests()) return;
    if (!HandOver()) return;
    Pump();
  }

  bool KeyExchange() {
    // The first call sends our version line and makes the session's poll
    // handle, which the event then takes over.
    int rc = ssh_handle_key_exchange(session_.get());
    event_.reset(ssh_event_new());
    if (!event_ || ssh_event_add_session(event_.get(), session_.get()) != SSH_OK) {
      Logf("ssh: %s: unable to start: %s", peer_.c_str(), ssh_get_error(session_.get()));
      return false;
    }
    while (rc == SSH_AGAIN) {
      if (PastDeadline() || Closing_()) {
        Logf("ssh: %s took too long to log in", peer_.c_str());
        return false;
      }
      ssh_event_dopoll(event_.get(), SliceMs());
      rc = ssh_handle_key_exchange(session_.get());
    }
    if (rc != SSH_OK) {
      Logf("ssh: %s: key exchange failed: %s", peer_.c_str(), ssh_get_error(session_.get()));
      return false;
    }
    ssh_set_auth_methods(session_.get(), SSH_AUTH_METHOD_PASSWORD | SSH_AUTH_METHOD_INTERACTIVE);
    return true;
  }

  // The next message from the client, waiting within the log-in deadline;
  // null when the client has gone, the deadline passed or we are closing.
  TMessagePtr NextMessage(bool bounded) {
    for (;;) {
      ssh_message m = ssh_message_get(session_.get());
      if (m) return TMessagePtr(m);
      if (Gone() || Closing_()) return nullptr;
      if (bounded && PastDeadline()) {
        Logf("ssh: %s took too long to log in", peer_.c_str());
        return nullptr;
      }
      if (ssh_event_dopoll(event_.get(), bounded ? SliceMs() : SshTimes().SliceMs) == SSH_ERROR &&
          Gone())
        return nullptr;
    }
  }

  void Refuse(ssh_message m) {
    ssh_message_auth_set_methods(m, SSH_AUTH_METHOD_PASSWORD | SSH_AUTH_METHOD_INTERACTIVE);
    ssh_message_reply_default(m);
  }

  // Judges a name and password; true when the caller may go on.
  bool Check(const std::string& name, const std::string& password) {
    if (IsSignUpName(name)) {
      signUp_ = true;
      return true;
    }
    TUser account;
    const bool known = FindUser(name, &account);
    if (known && !account.RLogin && CheckPassword(account, password)) {
      user_ = account.Name;
      return true;
    }
    if (known)
      Logf("ssh: bad password for %s (%s)", account.Name.c_str(), peer_.c_str());
    else
      Logf("ssh: bad password for unknown name %s (%s)", CleanTermType(name).c_str(),
           peer_.c_str());
    tally_.Wrong();
    // Guessing from one address ends in a ban; this connection ends with it.
    if (NoteBadPassword(peer_, *CurrentCfg())) banned_ = true;
    return false;
  }

  bool LogIn() {
    std::string kbdUser;
    while (user_.empty() && !signUp_) {
      if (tally_.Exhausted() || banned_) {
        Logf("ssh: %s disconnected at log-in", peer_.c_str());
        return false;
      }
      TMessagePtr m = NextMessage(true);
      if (!m) return false;
      const int type = ssh_message_type(m.get());
      if (type == SSH_REQUEST_SERVICE) {
        ssh_message_service_reply_success(m.get());
        continue;
      }
      if (type != SSH_REQUEST_AUTH) {
        ssh_message_reply_default(m.get());
        continue;
      }
      tally_.Request();
      const int method = ssh_message_subtype(m.get());
      if (method == SSH_AUTH_METHOD_PASSWORD) {
        const char* name = ssh_message_auth_user(m.get());
        const char* pw = ssh_message_auth_password(m.get());
        if (Check(name ? name : "", pw ? pw : ""))
          ssh_message_auth_reply_success(m.get(), 0);
        else
          Refuse(m.get());
      } else if (method == SSH_AUTH_METHOD_INTERACTIVE) {
        if (!ssh_message_auth_kbdint_is_response(m.get())) {
          const char* name = ssh_message_auth_user(m.get());
          kbdUser = name ? name : "";
          if (IsSignUpName(kbdUser)) {
            // No password to ask of a new caller.
            signUp_ = true;
            ssh_message_auth_reply_success(m.get(), 0);
            continue;
          }
          const char* prompts[] = {"Password: "};
          char echo[] = {0};
          ssh_message_auth_interactive_request(m.get(), "", "", 1, prompts, echo);
        } else {
          const char* pw = ssh_userauth_kbdint_getnanswers(session_.get()) == 1
                               ? ssh_userauth_kbdint_getanswer(session_.get(), 0)
                               : nullptr;
          if (pw && Check(kbdUser, pw))
            ssh_message_auth_reply_success(m.get(), 0);
          else
            Refuse(m.get());
        }
      } else {
        Refuse(m.get());  // "none", keys: say which methods there are
      }
    }
    return true;
  }

  // The session channel and its requests, up to the shell. Everything but a
  // PTY, environment values and the shell is refused.
  bool Requests() {
    while (!rules_.ShellStarted()) {
      TMessagePtr m = NextMessage(true);
      if (!m) return false;
      const int type = ssh_message_type(m.get());
      const int sub = ssh_message_subtype(m.get());
      if (type == SSH_REQUEST_CHANNEL_OPEN && sub == SSH_CHANNEL_SESSION && !channel_) {
        channel_ = ssh_message_channel_request_open_reply_accept(m.get());
        if (!channel_) return false;
      } else {
        Other(m.get());
      }
    }
    return true;
  }

  // A message other than the first session channel's opening.
  void Other(ssh_message m) {
    const int type = ssh_message_type(m);
    const int sub = ssh_message_subtype(m);
    if (type == SSH_REQUEST_CHANNEL && channel_ &&
        ssh_message_channel_request_channel(m) == channel_) {
      Answer(m, sub);
      return;
    }
    if (type == SSH_REQUEST_CHANNEL_OPEN)
      Logf("ssh: %s: %s refused", peer_.c_str(),
           sub == SSH_CHANNEL_SESSION ? "a second channel" : "a forwarding channel");
    else if (type == SSH_REQUEST_GLOBAL && sub == SSH_GLOBAL_REQUEST_TCPIP_FORWARD)
      Logf("ssh: %s: port forwarding refused", peer_.c_str());
    ssh_message_reply_default(m);
  }

  // One channel request, before or after the shell.
  void Answer(ssh_message m, int sub) {
    bool ok = false;
    switch (sub) {
      case SSH_CHANNEL_REQUEST_PTY: {
        const char* term = ssh_message_channel_request_pty_term(m);
        ok = rules_.Pty(term ? term : "", ssh_message_channel_request_pty_width(m),
                        ssh_message_channel_request_pty_height(m));
        break;
      }
      case SSH_CHANNEL_REQUEST_ENV: {
        const char* name = ssh_message_channel_request_env_name(m);
        const char* value = ssh_message_channel_request_env_value(m);
        ok = rules_.Env(name ? name : "", value ? value : "");
        break;
      }
      case SSH_CHANNEL_REQUEST_SHELL:
        ok = rules_.Shell();
        break;
      case SSH_CHANNEL_REQUEST_WINDOW_CHANGE: {
        std::string naws = rules_.WindowChange(ssh_message_channel_request_pty_width(m),
                                               ssh_message_channel_request_pty_height(m));
        if (!naws.empty() && IsValidSocket(pumpEnd_)) ToSession(naws);
        ok = true;
        break;
      }
      case SSH_CHANNEL_REQUEST_EXEC:
        Logf("ssh: %s: exec refused", peer_.c_str());
        break;
      case SSH_CHANNEL_REQUEST_SUBSYSTEM:
        Logf("ssh: %s: subsystem refused", peer_.c_str());
        break;
      case SSH_CHANNEL_REQUEST_X11:
        Logf("ssh: %s: X11 forwarding refused", peer_.c_str());
        break;
      default:
        break;  // agent forwarding and the rest
    }
    if (ok)
      ssh_message_channel_request_reply_success(m);
    else
      ssh_message_reply_default(m);
  }

  bool HandOver() {
    TSocketHandle sessionEnd = kInvalidSocket;
    if (!plat::SocketPair(&sessionEnd, &pumpEnd_)) {
      Logf("ssh: %s: unable to make a socket pair", peer_.c_str());
      return false;
    }
    plat::SetSendTimeout(pumpEnd_, SshTimes().SendMs);
    TGatewayIntro intro;
    intro.User = user_;
    intro.SignUp = signUp_;
    intro.TermType = rules_.TermType();
    intro.Utf8 = rules_.Utf8Hint();
    intro.Admitted = true;
    intro.Deadline = deadline_;
    // The address's count goes to the session, whether or not it starts.
    admitted_ = false;
    EndPending();
    try {
      TConnThread::Create(sessionEnd, true, peer_, "ssh", &intro);
    } catch (const std::exception& e) {
      Log(std::string("unable to start a session: ") + e.what());
      CloseSocket(sessionEnd);
      return false;
    }
    return true;
  }

  bool ToSession(const std::string& bytes) {
    if (bytes.empty()) return true;
    if (!SendAll(pumpEnd_, bytes, SshTimes().SendMs)) {
      sessionGone_ = true;
      return false;
    }
    return true;
  }

  static int OnSessionBytes(socket_t, int, void* self) {
    static_cast<TSshConnThread*>(self)->FromSession();
    return 0;
  }

  void FromSession() {
    char buf[kChunk];
    int n = plat::SockRecv(pumpEnd_, buf, sizeof buf);
    if (n <= 0) {
      sessionGone_ = true;
      WatchSession(false);
      return;
    }
    std::string answers;
    rules_.Peer().FromSession(buf, static_cast<size_t>(n), &held_, &answers);
    ToSession(answers);
    if (held_.size() >= kMaxHeld) WatchSession(false);
  }

  void WatchSession(bool on) {
    if (on == watching_) return;
    watching_ = on;
    if (on)
      ssh_event_add_fd(event_.get(), static_cast<socket_t>(pumpEnd_), plat::PollReadableFlag(), OnSessionBytes, this);
    else
      ssh_event_remove_fd(event_.get(), static_cast<socket_t>(pumpEnd_));
  }

  // What the caller types and the requests it makes once the shell runs are
  // taken as libssh reads their packets, so they reach the session in the
  // order the caller sent them: a key typed right after a window change
  // finds the new size already there. (Data read from the channel's buffer
  // in a pass of the loop would overtake a window change queued as a
  // message in the same read.)
  static int OnCallerBytes(ssh_session, ssh_channel, void* data, uint32_t len, int isStderr,
                           void* self) {
    // A client's "stderr" to a server has no meaning here; it is dropped.
    if (!isStderr)
      static_cast<TSshConnThread*>(self)->ToSession(
          TTelnetPeer::ForSession(static_cast<const char*>(data), len));
    return static_cast<int>(len);
  }

  static int OnMessage(ssh_session, ssh_message m, void* self) {
    static_cast<TSshConnThread*>(self)->Other(m);
    return 0;  // answered; libssh frees it
  }

  void TakeInOrder(bool on) {
    if (on) {
      callerCb_ = {};
      ssh_callbacks_init(&callerCb_);
      callerCb_.userdata = this;
      callerCb_.channel_data_function = OnCallerBytes;
      ssh_set_channel_callbacks(channel_, &callerCb_);
      ssh_set_message_callback(session_.get(), OnMessage, this);
    } else {
      ssh_set_message_callback(session_.get(), nullptr, nullptr);
      ssh_remove_channel_callbacks(channel_, &callerCb_);
    }
  }

  // Channel <-> session until either side ends.
  void Pump() {
    WatchSession(true);
    TakeInOrder(true);
    char buf[kChunk];
    bool callerGone = false;
    uint64_t stalledSince = 0;  // output held back since then (0: none)
    while (!callerGone) {
      if (Gone() || ssh_channel_is_closed(channel_)) break;
      // What the caller typed before the callbacks were set (later keys go
      // through OnCallerBytes as they arrive), and whether it has ended.
      for (;;) {
        int n = ssh_channel_read_nonblocking(channel_, buf, sizeof buf, 0);
        if (n > 0) {
          ToSession(TTelnetPeer::ForSession(buf, static_cast<size_t>(n)));
          continue;
        }
        if (n < 0 || ssh_channel_is_eof(channel_)) callerGone = true;
        break;
      }
      // Requests queued before the callback was set.
      for (ssh_message m; (m = ssh_message_get(session_.get())) != nullptr;) {
        TMessagePtr hold(m);
        Other(m);
      }
      // What the session sent, as far as the caller's window takes it. A
      // caller who takes nothing for SendMs counts as gone, as on telnet.
      if (!held_.empty()) {
        int w = ssh_channel_write(channel_, held_.data(), static_cast<uint32_t>(held_.size()));
        if (w == SSH_ERROR) break;
        if (w > 0) {
          held_.erase(0, static_cast<size_t>(w));
          stalledSince = 0;
        } else if (stalledSince == 0) {
          stalledSince = plat::TickCount64();
        } else if (plat::TickCount64() - stalledSince >=
                   static_cast<uint64_t>(std::max(SshTimes().SendMs, 0))) {
          Logf("ssh: %s takes no output: closing", peer_.c_str());
          break;
        }
      } else {
        stalledSince = 0;
      }
      if (sessionGone_ && held_.empty()) break;
      if (!sessionGone_ && held_.size() < kMaxHeld) WatchSession(true);
      if (Closing_() && sessionGone_) break;
      ssh_event_dopoll(event_.get(), held_.empty() ? SshTimes().SliceMs : 20);
    }
    WatchSession(false);
    TakeInOrder(false);
    // A hang-up to the session; a goodbye to the caller.
    plat::SockShutdown(pumpEnd_);
    if (!Gone() && !ssh_channel_is_closed(channel_)) {
      ssh_channel_request_send_exit_status(channel_, 0);
      ssh_channel_send_eof(channel_);
      ssh_channel_close(channel_);
      // A moment to let the close go out before the connection ends.
      const uint64_t end = plat::TickCount64() + 500;
      while (!Gone() && plat::TickCount64() < end && ssh_get_status(session_.get()) != 0)
        ssh_event_dopoll(event_.get(), 50);
    }
  }

  TSocketHandle sock_;
  std::string peer_;
  std::unique_ptr<ssh_session_struct, TSessionFree> session_;
  std::unique_ptr<ssh_event_struct, TEventFree> event_;
  ssh_channel channel_ = nullptr;
  uint64_t deadline_ = 0;
  bool pending_ = true;
  bool admitted_ = true;
  TSshAuthTally tally_;
  bool banned_ = false;
  std::string user_;
  bool signUp_ = false;
  TSshChannelRules rules_;
  TSocketHandle pumpEnd_ = kInvalidSocket;
  bool sessionGone_ = false;
  bool watching_ = false;
  std::string held_;
  ssh_channel_callbacks_struct callerCb_{};
};

}  // namespace

bool StartSshConnection(TSocketHandle conn, const std::string& peer,
                        std::shared_ptr<std::atomic<bool>> closing) {
  auto* t = new TSshConnThread(conn, peer);
  t->Closing = std::move(closing);
  try {
    t->Start();
  } catch (const std::exception& e) {
    Logf("ssh: unable to start a connection: %s", e.what());
    CloseSocket(conn);
    delete t;  // gives the address back
    return false;
  }
  return true;
}

void SetSshBind(ssh_bind bind) {
  // Connections in their handshake hold copies of the bind's keys, not the
  // bind: the old one may go once no accept is under way.
  std::lock_guard<std::mutex> lock(gBindMu);
  if (gBind) ssh_bind_free(gBind);
  gBind = bind;
}

int PendingSshHandshakes() { return gPending.load(); }
int LiveSshConnections() { return gLiveSsh.load(); }
