#include "server/srvssh/sshgate.h"

#include <libssh/libssh.h>
#include <libssh/server.h>

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/net.h"
#include "server/srvconn/acceptloop.h"
#include "server/srvconn/addrguard.h"
#include "server/srvconn/session.h"
#include "server/srvconn/slots.h"
#include "server/srvssh/sshconn.h"
#include "server/srvssh/sshkeys.h"
#include "server/srvutil/log.h"
#include "server/srvutil/settings.h"

namespace {

std::atomic<int> gPortInUse{0};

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

std::shared_ptr<std::atomic<bool>> gClosing;

std::mutex gSshMu;
// The SSH port: a kind of the one accept loop.
std::unique_ptr<TAcceptLoop> gListener;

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
    LogFromf(peer, "ssh: %s refused (Deny)", peer.c_str());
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
  if (ConnectionCount() >= SlotCount() || PendingSshHandshakes() >= kSshMaxPending) {
    LeaveAddress(peer);
    TurnAway(conn, TConnThread::kServerFullText);
    return;
  }
  std::shared_ptr<std::atomic<bool>> closing;
  {
    std::lock_guard<std::mutex> lock(gSshMu);
    closing = gClosing;
  }
  StartSshConnection(conn, peer, closing);
}

bool OpenSshListener(const std::string& dir, const std::string& bind, int port) {
  std::lock_guard<std::mutex> lock(gSshMu);
  if (gListener) return true;
  std::vector<TSshHostKey> keys;
  const TResult loaded = LoadSshHostKeys(dir, &keys);
  if (!loaded.ok()) {
    Logf("ssh: %s - SSH is off", loaded.message.c_str());
    return false;
  }
  for (const TSshHostKey& k : keys)
    Logf("ssh host key %s %s", k.Kind.c_str(), k.Fingerprint.c_str());
  ssh_bind b = MakeBind(keys, CurrentCfg()->SSHLegacyAlgorithms);
  if (!b) {
    Log("ssh: unable to set up SSH - SSH is off");
    return false;
  }
  SetSshBind(b);
  gClosing = std::make_shared<std::atomic<bool>>(false);
  TListenKind kind;
  kind.Name = "ssh";
  kind.FullText = TConnThread::kServerFullText;
  kind.Take = [](TSocketHandle conn, const std::string& peer) { TakeSshCaller(conn, peer); };
  gListener = TAcceptLoop::Open(bind, port, std::move(kind));
  if (!gListener) {
    SetSshBind(nullptr);
    return false;
  }
  gPortInUse = gListener->Port();
  SetSshFingerprints(keys);
  return true;
}

void CloseSshListener() {
  // The loop is stopped outside the lock: a caller it is taking at this
  // moment reads gClosing under the same lock.
  std::unique_ptr<TAcceptLoop> loop;
  {
    std::lock_guard<std::mutex> lock(gSshMu);
    if (!gListener) return;
    *gClosing = true;
    loop.swap(gListener);
  }
  loop.reset();
  std::lock_guard<std::mutex> lock(gSshMu);
  gClosing = std::make_shared<std::atomic<bool>>(false);
  gPortInUse = 0;
  SetSshFingerprints({});
  SetSshBind(nullptr);
}

int SshPortInUse() { return gPortInUse.load(); }