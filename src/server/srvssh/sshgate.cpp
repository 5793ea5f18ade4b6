#include "server/srvssh/sshgate.h"

// The message API (ssh_message_get and its readers) is marked deprecated in
// libssh 0.10 in favour of callbacks, and kept; it lets one loop answer every
// request of a connection in order, which is what the log-in needs.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include <libssh/libssh.h>
#include <libssh/server.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "common/thread.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "platform/pollflags.h"
#include "server/srvconn/addrguard.h"
#include "server/srvconn/session.h"
#include "server/srvconn/slots.h"
#include "server/srvssh/sshglue.h"
#include "server/srvssh/sshkeys.h"
#include "server/srvutil/log.h"
#include "server/srvutil/settings.h"
#include "server/srvutil/users.h"

namespace {

std::atomic<int> gLiveSsh{0};
std::atomic<int> gPending{0};
std::atomic<int> gPortInUse{0};

constexpr int kAcceptMs = 500;
constexpr size_t kChunk = 16 * 1024;
// Output of the session held for a caller whose window is full; beyond it
// the session's side is not read until the caller takes some.
constexpr size_t kMaxHeld = 64 * 1024;

// The algorithms offered. Modern ones always; the legacy ones are what
// older BBS terminal programs still need. Never "none", arcfour or DSA.
const char* const kKex = "curve25519-sha256,curve25519-sha256@libssh.org";
const char* const kKexLegacy =
    ",ecdh-sha2-nistp256,diffie-hellman-group14-sha256,diffie-hellman-group14-sha1";
const char* const kCiphers =
    "chacha20-poly1305@openssh.com,aes256-gcm@openssh.com,aes128-gcm@openssh.com,aes256-ctr,"
    "aes192-ctr";
const char* const kCiphersLegacy = ",aes128-ctr";
const char* const kMacs =
    "hmac-sha2-256-etm@openssh.com,hmac-sha2-512-etm@openssh.com,hmac-sha2-256,hmac-sha2-512";
const char* const kMacsLegacy = ",hmac-sha1";
const char* const kHostKeyAlgos = "ssh-ed25519,rsa-sha2-512,rsa-sha2-256";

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

const char* RefusalText(TAdmit admit) {
  return admit == TAdmit::TooMany
             ? "Too many connections from your address."
             : "Your address is locked out for a while.  Please try again later.";
}

// Before the SSH version line a server may send lines of text (RFC 4253),
// which clients show or log: how a refused caller learns why.
void TurnAway(TSocketHandle conn, const std::string& text) {
  plat::SetSendTimeout(conn, 1000);
  SendAll(conn, text + "\r\n", 1000);
  CloseSocket(conn);
}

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

  // Channel <-> session until either side ends.
  void Pump() {
    WatchSession(true);
    char buf[kChunk];
    bool callerGone = false;
    uint64_t stalledSince = 0;  // output held back since then (0: none)
    while (!callerGone) {
      if (Gone() || ssh_channel_is_closed(channel_)) break;
      // What the caller typed.
      for (;;) {
        int n = ssh_channel_read_nonblocking(channel_, buf, sizeof buf, 0);
        if (n > 0) {
          ToSession(TTelnetPeer::ForSession(buf, static_cast<size_t>(n)));
          continue;
        }
        if (n < 0 || ssh_channel_is_eof(channel_)) callerGone = true;
        break;
      }
      // Window changes and requests made after the shell.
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
};

std::shared_ptr<std::atomic<bool>> gClosing;

class TSshListenThread : public TThread {
 public:
  explicit TSshListenThread(TSocketHandle sock) : sock_(sock) {}

 protected:
  void Execute() override {
    while (!Terminated()) {
      std::string peer;
      uint64_t waited = plat::TickCount64();
      bool outOfHandles = false;
      TSocketHandle conn = plat::TcpAccept(sock_, kAcceptMs, &peer, &outOfHandles);
      if (outOfHandles) {
        TurnAway(conn, TConnThread::kServerFullText);
        continue;
      }
      if (!IsValidSocket(conn)) {
        if (plat::TickCount64() - waited < static_cast<uint64_t>(kAcceptMs) / 2) plat::SleepMs(100);
        continue;
      }
      TakeSshCaller(conn, peer);
    }
    CloseSocket(sock_);
  }

 private:
  TSocketHandle sock_;
};

std::mutex gSshMu;
TSshListenThread* gListener = nullptr;

bool SetBindOption(ssh_bind b, ssh_bind_options_e opt, const std::string& value,
                   const char* what) {
  if (ssh_bind_options_set(b, opt, value.c_str()) == SSH_OK) return true;
  Logf("ssh: unable to set the %s: %s", what, ssh_get_error(b));
  return false;
}

// A bind with the host keys and the algorithms of the settings.
ssh_bind MakeBind(const std::vector<TSshHostKey>& keys, bool legacy) {
  ssh_bind b = ssh_bind_new();
  if (!b) return nullptr;
  // No system-wide libssh server configuration: these settings are ours.
  bool no = false;
  ssh_bind_options_set(b, SSH_BIND_OPTIONS_PROCESS_CONFIG, &no);
  bool ok = true;
  for (const TSshHostKey& k : keys)
    ok = ok && SetBindOption(b, SSH_BIND_OPTIONS_HOSTKEY, k.File, "host key");
  const std::string kex = std::string(kKex) + (legacy ? kKexLegacy : "");
  const std::string ciphers = std::string(kCiphers) + (legacy ? kCiphersLegacy : "");
  const std::string macs = std::string(kMacs) + (legacy ? kMacsLegacy : "");
  ok = ok && SetBindOption(b, SSH_BIND_OPTIONS_KEY_EXCHANGE, kex, "key exchanges") &&
       SetBindOption(b, SSH_BIND_OPTIONS_CIPHERS_C_S, ciphers, "ciphers") &&
       SetBindOption(b, SSH_BIND_OPTIONS_CIPHERS_S_C, ciphers, "ciphers") &&
       SetBindOption(b, SSH_BIND_OPTIONS_HMAC_C_S, macs, "MACs") &&
       SetBindOption(b, SSH_BIND_OPTIONS_HMAC_S_C, macs, "MACs") &&
       SetBindOption(b, SSH_BIND_OPTIONS_HOSTKEY_ALGORITHMS, kHostKeyAlgos, "host key kinds");
  if (!ok) {
    ssh_bind_free(b);
    return nullptr;
  }
  return b;
}

}  // namespace

TSshTimes& SshTimes() {
  static TSshTimes times;
  return times;
}

void TakeSshCaller(TSocketHandle conn, const std::string& peer) {
  const TCfgSnapshot cfg = CurrentCfg();
  if (AddressMatches(peer, cfg->Deny)) {
    Logf("ssh: %s refused (Deny)", peer.c_str());
    CloseSocket(conn);
    return;
  }
  const TAdmit admit = AdmitAddress(peer, *cfg, true);
  if (admit != TAdmit::Ok) {
    TurnAway(conn, RefusalText(admit));
    return;
  }
  // A full server, or too many handshakes at once: said before the key
  // exchange, which is the costly part.
  if (ConnectionCount() >= SlotCount() || gPending.load() >= kSshMaxPending) {
    LeaveAddress(peer);
    TurnAway(conn, TConnThread::kServerFullText);
    return;
  }
  std::shared_ptr<std::atomic<bool>> closing;
  {
    std::lock_guard<std::mutex> lock(gSshMu);
    closing = gClosing;
  }
  auto* t = new TSshConnThread(conn, peer);
  t->Closing = closing;
  try {
    t->Start();
  } catch (const std::exception& e) {
    Logf("ssh: unable to start a connection: %s", e.what());
    CloseSocket(conn);
    delete t;  // gives the address back
  }
}

bool OpenSshListener(const std::string& dir, const std::string& bind, int port) {
  std::lock_guard<std::mutex> lock(gSshMu);
  if (gListener) return true;
  std::vector<TSshHostKey> keys;
  std::string error;
  if (!LoadSshHostKeys(dir, &keys, &error)) {
    Logf("ssh: %s - SSH is off", error.c_str());
    return false;
  }
  for (const TSshHostKey& k : keys)
    Logf("ssh host key %s %s", k.Kind.c_str(), k.Fingerprint.c_str());
  ssh_bind b = MakeBind(keys, CurrentCfg()->SSHLegacyAlgorithms);
  if (!b) {
    Log("ssh: unable to set up SSH - SSH is off");
    return false;
  }
  TSocketHandle sock = ListenOn(bind, port);
  if (!IsValidSocket(sock)) {
    ssh_bind_free(b);
    Logf("unable to listen for ssh on port %d (in use, or needs administrator?)", port);
    return false;
  }
  auto* thread = new TSshListenThread(sock);
  {
    std::lock_guard<std::mutex> bl(gBindMu);
    gBind = b;
  }
  gClosing = std::make_shared<std::atomic<bool>>(false);
  try {
    thread->Start();
  } catch (const std::exception& e) {
    delete thread;
    CloseSocket(sock);
    Logf("unable to listen for ssh on port %d: %s", port, e.what());
    return false;
  }
  Logf("listening for ssh on port %d", port);
  gListener = thread;
  gPortInUse = port;
  SetSshFingerprints(keys);
  return true;
}

void CloseSshListener() {
  std::lock_guard<std::mutex> lock(gSshMu);
  if (!gListener) return;
  *gClosing = true;
  gListener->Terminate();
  gListener->WaitFor();
  delete gListener;
  gListener = nullptr;
  gClosing = std::make_shared<std::atomic<bool>>(false);
  gPortInUse = 0;
  SetSshFingerprints({});
  // Connections still in their handshake hold a copy of the bind's keys,
  // not the bind: it may go once no accept is under way.
  std::lock_guard<std::mutex> bl(gBindMu);
  if (gBind) ssh_bind_free(gBind);
  gBind = nullptr;
}

int LiveSshConnections() { return gLiveSsh.load(); }
int SshPortInUse() { return gPortInUse.load(); }
