// TConnThread: one caller's session from accept to hang-up: slot, Deny list,
// log-in (telnet here, rlogin in rlogin.cpp), the menu or a direct game, and
// the goodbye screen. Frees itself when it ends.
#pragma once
#include <memory>
#include <string>

#include "common/thread.h"
#include "server/srvconn/addrguard.h"
#include "server/srvnet/terminal.h"
#include "server/srvutil/settings.h"
#include "server/srvutil/users.h"

// What a gateway that has already met the caller (SSH) tells the session.
struct TGatewayIntro {
  // The account the gateway checked the password of: the session goes
  // straight to the menu. Empty: the caller logs in at the terminal.
  std::string User;
  // The caller asked for a new account (user name "new"): the sign-up
  // screens come first.
  bool SignUp = false;
  std::string TermType;  // the caller's terminal type, when told
  int Utf8 = -1;         // the caller's locale: 1 UTF-8, 0 not, -1 not told
  // The gateway has admitted the address (AdmitAddress) for this caller;
  // the session takes that count over and gives it back at its end (also
  // when Create raises).
  bool Admitted = false;
  uint64_t Deadline = 0;  // when the log-in must be over; 0: the usual limit
};

class TConnThread : public TThread {
 public:
  // Takes ownership of the accepted socket, claims a slot and starts the thread.
  // If the session cannot be started this raises, and the socket is then still
  // open and the caller's to close; no slot is left claimed. A started session
  // frees itself and may be gone by the time this returns: do not touch it.
  // `via` names the way in for `who` and the log ("web"); blank: the protocol.
  // `intro`, when given, is what a gateway learnt of the caller. `wire`, when
  // given, is a protocol the caller's bytes travel inside (the web port's
  // WebSocket), with `early`, what the client sent before the session.
  static TConnThread* Create(TSocketHandle sock, bool telnet, const std::string& address,
                             const std::string& via = "", const TGatewayIntro* intro = nullptr,
                             std::unique_ptr<TTermWire> wire = nullptr,
                             const std::string& early = "");

  TTerm& Term() { return *term_; }
  int Slot() const { return slot_; }
  TUser& User() { return user_; }
  // The number of the last operator broadcast this caller has seen.
  uint64_t& BroadcastSeen() { return broadcastSeen_; }
  // The settings this session began with. A restart ends every session, so
  // one snapshot serves a session from start to end.
  const TServerCfg& Cfg() const { return *cfg_; }

  // Screen helpers shared by the log-in, menu and visit code.
  std::string Colour(const std::string& code) const;
  std::string ClearScreen() const;
  void ShowTextFile(const std::string& name);
  bool PressAnyKey();
  // Sleeps in small steps, ending early when the caller hangs up.
  void Pause(int ms);
  // Shows the operator's broadcasts this caller has not seen yet, at the
  // next prompt of whatever screen the caller is on; true when there was one.
  bool ShowNewBroadcasts();
  // The next screen is drawn below what is shown instead of clearing it
  // (a welcome line stays readable under the menu).
  void KeepScreenOnce() { keepScreen_ = true; }
  bool TakeKeepScreen() {
    const bool keep = keepScreen_;
    keepScreen_ = false;
    return keep;
  }

  // Key time-outs of the prompts: each key of a typed line (name, password),
  // and a one-key answer (Y/n questions, the sysop's game letter).
  static constexpr int kLineKeyMs = 120 * 1000;
  static constexpr int kAnswerKeyMs = 60 * 1000;
  // A prompt's wait for one key at log-in: `ms`, or IdleMinutes when that is
  // shorter.
  int LoginKeyMs(int ms) const;
  // The stack of a session thread: the screens and the relay's buffers fit
  // with room to spare, and thousands of callers do not reserve 8 MiB each.
  static constexpr size_t kStackBytes = 4 * 1024 * 1024;
  // What a caller hears when no slot (or no handle) is left for it.
  static constexpr const char* kServerFullText =
      "Sorry, the server is full.  Please try again later.";

 protected:
  void Execute() override;

 private:
  TConnThread(TSocketHandle sock, bool telnet, const std::string& address,
              const std::string& via, const TGatewayIntro* intro, std::unique_ptr<TTermWire> wire,
              const std::string& early);
  void RunSession();
  bool TelnetLogin();
  bool RLoginLogin(const TGameCfg** requestedGame);
  // Takes this BBS player's place under the key's cap and the slots kept for
  // callers without a key; tells the caller and answers false when full.
  bool ClaimBBSPlaceFor(const std::string& account, const std::string& tag);
  bool GatewayLogin();
 public:
  // A name the caller gave before the log-in screen (the SSH user "new"):
  // the first name prompt takes it instead of asking. Empties it.
  std::string TakePresetName();

 private:

  // Shared with the slot table, so that a kick or the stop notice from
  // another thread never finds the terminal freed under it.
  std::shared_ptr<TTerm> term_;
  TCfgSnapshot cfg_;
  TAdmit admit_ = TAdmit::Ok;  // the address guard's word on this caller
  int slot_ = -1;
  TUser user_;
  std::string via_;
  TGatewayIntro intro_;
  std::string presetName_;
  uint64_t broadcastSeen_ = 0;
  bool keepScreen_ = false;
};

// Number of session threads alive (tests and the stop sequence use the slot
// table; this counts also sessions of a full server).
int LiveSessionCount();

// The longest a whole log-in may take, from the connection to the menu (the
// ANSI check, the name, the password, the new-account and rlogin screens):
// 5 minutes, or the positive number of milliseconds in KELVSRV_LOGIN_MS (a
// test hook, read once).
int LoginDeadlineMs();

// Whether an rlogin terminal type names UTF-8 ("xterm-utf8/38400").
bool TermTypeSaysUtf8(const std::string& termType);

// The idle limit of the menu and its pauses: IdleMinutes in milliseconds, or
// -1 (no limit) when IdleMinutes is 0 or less.
int IdleTimeoutMs(const TServerCfg& cfg);
