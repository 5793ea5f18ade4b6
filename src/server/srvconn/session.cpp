// The session thread: creation and slot claim, the run from connection to
// log-off, clean-up, and the small screen helpers the other screens share.
#include "server/srvconn/session.h"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <exception>
#include <typeinfo>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "server/srvconn/broadcast.h"
#include "server/srvconn/menu.h"
#include "server/srvconn/nodetap.h"
#include "server/srvconn/slots.h"
#include "server/srvutil/log.h"
#include "server/srvutil/settings.h"

namespace {

std::atomic<int> gLiveSessions{0};

// The readable class name of an exception, for the error log line.
std::string ClassName(const std::exception& e) {
  const char* raw = typeid(e).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled) ? demangled : raw;
  std::free(demangled);
  return name;
}

// The terminal as the log names it: its type, or "unnamed".
std::string TerminalName(const TTerm& t) {
  const std::string type = t.TermType();
  return type.empty() ? std::string("unnamed") : type;
}

// The character set chosen for a caller, and what chose it.
std::string CharsetName(const TTerm& t, TCharsetMode mode) {
  const std::string set = t.Utf8() ? "UTF-8" : "CP437";
  if (mode != TCharsetMode::Auto) return set + " (CallerCharset)";
  if (!t.Decoder().Charset().empty()) return set + " (CHARSET)";
  if (CharsetOfLocale(t.Decoder().Lang()) != TCharsetHint::Unknown) return set + " (LANG)";
  if (CharsetOfTermType(t.TermType()) != TCharsetHint::Unknown) return set + " (terminal type)";
  return set + " (probe)";
}

}  // namespace

int LiveSessionCount() { return gLiveSessions.load(); }

int LoginDeadlineMs() {
  static const int ms = [] {
    const char* text = std::getenv("KELVSRV_LOGIN_MS");
    long long v = text && *text ? std::atoll(text) : 0;
    if (v > 0 && v <= INT_MAX) return static_cast<int>(v);
    // Not scaled by KELVSRV_MINUTE_MS: tests of idle minutes keep their
    // log-ins.
    return 5 * 60 * 1000;
  }();
  return ms;
}

int TConnThread::LoginKeyMs(int ms) const {
  const int idle = IdleTimeoutMs(Cfg());
  return idle >= 0 && idle < ms ? idle : ms;
}

bool TermTypeSaysUtf8(const std::string& termType) {
  const std::string t = LowerAscii(termType);
  return t.find("utf8") != std::string::npos || t.find("utf-8") != std::string::npos;
}

int IdleTimeoutMs(const TServerCfg& cfg) {
  if (cfg.IdleMinutes <= 0) return -1;
  long long ms = static_cast<long long>(cfg.IdleMinutes) * MinuteMs();
  return static_cast<int>(std::min<long long>(ms, INT_MAX));
}

TConnThread::TConnThread(TSocketHandle sock, bool telnet, const std::string& address,
                         const std::string& via, const TGatewayIntro* intro,
                         std::unique_ptr<TTermWire> wire, const std::string& early)
    : TThread(true),
      term_(std::make_shared<TTerm>(sock, telnet, address)),
      cfg_(CurrentCfg()),
      via_(!via.empty() ? via : telnet ? "telnet" : "rlogin") {
  if (intro) intro_ = *intro;
  if (wire) term_->SetWire(std::move(wire), early);
  StackBytes = kStackBytes;
  ++gLiveSessions;
  // What was broadcast before this caller came is not news to them.
  broadcastSeen_ = BroadcastMark();
  try {
    // A caller refused by the guard never takes a slot, so one address
    // cannot fill the table.
    admit_ = intro_.Admitted ? TAdmit::Ok : AdmitAddress(address, *cfg_, telnet);
    if (admit_ == TAdmit::Ok) slot_ = ClaimSlot(term_, address, telnet, via_);
  } catch (...) {
    // The socket goes back to the caller together with the error.
    if (admit_ == TAdmit::Ok) LeaveAddress(address);
    term_->ReleaseSocket();
    --gLiveSessions;
    throw;
  }
}

TConnThread* TConnThread::Create(TSocketHandle sock, bool telnet, const std::string& address,
                                 const std::string& via, const TGatewayIntro* intro,
                                 std::unique_ptr<TTermWire> wire, const std::string& early) {
  TConnThread* t = new TConnThread(sock, telnet, address, via, intro, std::move(wire), early);
  try {
    t->Start();
  } catch (...) {
    if (t->slot_ >= 0) ReleaseSlot(t->slot_);
    t->slot_ = -1;
    t->term_->ReleaseSocket();
    if (t->admit_ == TAdmit::Ok) LeaveAddress(t->term_->PeerAddress());
    --gLiveSessions;
    delete t;
    throw;
  }
  return t;
}

void TConnThread::Execute() {
  try {
    if (admit_ != TAdmit::Ok) {
      // Said once, plainly, with no telnet talk: the caller is not let in.
      term_->SendLine(admit_ == TAdmit::TooMany
                          ? "Too many connections from your address."
                          : "Your address is locked out for a while.  Please try again later.");
      Pause(250);
    } else if (slot_ < 0) {
      if (term_->Telnet()) term_->StartTelnet();
      term_->SendLine(kServerFullText);
      Pause(500);
    } else {
      RunSession();
    }
  } catch (const std::exception& e) {
    Logf("[%d] error: %s: %s", slot_ + 1, ClassName(e).c_str(), e.what());
  } catch (...) {
    Logf("[%d] error: %s: %s", slot_ + 1, "unknown", "an error of unknown type");
  }
  // The slot is free before the caller sees the connection close, so a
  // caller who calls again at once finds it free. The slot table shares the
  // terminal: a stop notice that took it a moment ago keeps it alive until
  // it is done with it.
  if (slot_ >= 0) DetachNodeTap(slot_);
  if (slot_ >= 0) ReleaseSlot(slot_);
  term_->Finish();
  if (admit_ == TAdmit::Ok) LeaveAddress(term_->PeerAddress());
  term_.reset();
  --gLiveSessions;
}

void TConnThread::RunSession() {
  term_->SetTap(AttachNodeTap(slot_));
  const int n = slot_ + 1;
  const std::string address = term_->PeerAddress();
  if (AddressMatches(address, Cfg().Deny)) {
    LogFromf(address, "[%d] %s refused (Deny)", n, address.c_str());
    return;
  }
  LogFromf(address, "[%d] %s connection from %s", n, via_.c_str(), address.c_str());

  const TGameCfg* requestedGame = nullptr;
  bool loggedIn = false;
  term_->SetDeadline(intro_.Deadline != 0
                         ? intro_.Deadline
                         : plat::TickCount64() + static_cast<uint64_t>(LoginDeadlineMs()));
  const TCharsetMode charset = Cfg().CallerCharset;
  term_->SetUtf8(charset == TCharsetMode::Utf8);
  if (!term_->Telnet()) {
    loggedIn = RLoginLogin(&requestedGame);
    if (charset == TCharsetMode::Auto) term_->SetUtf8(TermTypeSaysUtf8(term_->TermType()));
    SetSlotCharset(slot_, term_->Utf8() ? "UTF-8" : "CP437");
  } else {
    term_->StartTelnet();
    term_->DetectAnsi();
    // What the client said of itself (terminal type, LANG, CHARSET) settles
    // the character set; only a terminal that said nothing useful is probed.
    const TCharsetHint hint = term_->CharsetHint();
    const bool answered = term_->Ansi();
    if (!term_->Ansi() && hint != TCharsetHint::Unknown) {
      // A terminal that names itself as ANSI or xterm-like shows colours
      // even when it does not answer the cursor request.
      term_->SetAnsi(true);
    } else if (!term_->Ansi() && !term_->Closed()) {
      term_->Send("\r\nDoes your terminal show ANSI colour? (Y/n) ");
      // A late cursor report answers the question too: the terminal is ANSI.
      uint8_t key = term_->GetAnsiAnswer(LoginKeyMs(kAnswerKeyMs));
      term_->SetAnsi(term_->Ansi() || UpperChar(static_cast<char>(key)) != 'N');
      term_->SendLine("");
    }
    if (charset == TCharsetMode::Auto) {
      if (intro_.Utf8 >= 0)
        term_->SetUtf8(intro_.Utf8 == 1);  // the caller's locale said
      else if (hint != TCharsetHint::Unknown)
        term_->SetUtf8(hint == TCharsetHint::Utf8);
      else if (answered)
        term_->DetectUtf8();
    }
    Logf("[%d] terminal %s, %s", n, TerminalName(*term_).c_str(),
         CharsetName(*term_, charset).c_str());
    SetSlotCharset(slot_, term_->Utf8() ? "UTF-8" : "CP437");
    loggedIn = intro_.User.empty() && !intro_.SignUp ? TelnetLogin() : GatewayLogin();
  }
  if (!loggedIn || term_->Closed()) {
    if (term_->DeadlinePassed())
      LogFromf(address, "[%d] %s took too long to log in", n, address.c_str());
    LogFromf(address, "[%d] %s disconnected at log-in", n, address.c_str());
    return;
  }
  term_->SetDeadline(0);
  NoteGoodLogin(address);

  SetSlotUser(slot_, user_.Name);
  RecordCall(user_.Id);
  Logf("[%d] %s logged on (%s)", n, user_.Name.c_str(), address.c_str());

  if (requestedGame)
    GameVisit(*this, *requestedGame);
  else
    RunMenu(*this);

  if (!term_->Closed()) {
    {
      TTerm::THold oneSend(*term_);
      ShowTextFile("goodbye");
      term_->SendLine(Colour("0"));
    }
    Pause(250);
  }
  Logf("[%d] %s logged off", n, user_.Name.c_str());
}

std::string TConnThread::Colour(const std::string& code) const {
  return term_->Ansi() ? "\x1b[" + code + "m" : std::string();
}

std::string TConnThread::ClearScreen() const { return Colour("0") + "\x1b[2J\x1b[H"; }

void TConnThread::ShowTextFile(const std::string& name) {
  const std::string& dir = Cfg().TextDir;
  // Exact name first; a sysop's WELCOME.ANS is found on case-sensitive
  // file systems too.
  auto find = [&](const std::string& file, std::string* path) {
    std::string real;
    if (plat::FileExists(dir + file)) {
      *path = dir + file;
      return true;
    }
    if (plat::FindNameNoCase(dir, file, &real) && plat::FileExists(dir + real)) {
      *path = dir + real;
      return true;
    }
    return false;
  };
  std::string path;
  if (!(term_->Ansi() && find(name + ".ans", &path)) && !find(name + ".asc", &path)) return;
  std::string bytes;
  if (!plat::ReadWholeFile(path, &bytes)) return;
  // Everything from the first Ctrl-Z on is a SAUCE record or padding.
  size_t eof = bytes.find('\x1a');
  if (eof != std::string::npos) bytes.resize(eof);
  term_->Send(bytes);
}

bool TConnThread::ShowNewBroadcasts() {
  if (BroadcastMark() == broadcastSeen_) return false;
  const std::vector<std::string> lines = BroadcastsSince(&broadcastSeen_);
  for (const std::string& line : lines)
    term_->SendLine(Colour("1;33") + "  Sysop: " + line + Colour("0;37"));
  return !lines.empty();
}

bool TConnThread::PressAnyKey() {
  if (ShowNewBroadcasts()) term_->SendLine("");
  term_->Send(Colour("0;36") + "<Press any key>" + Colour("0"));
  int ms = IdleTimeoutMs(Cfg());
  if (ms < 0) ms = static_cast<int>(std::min<long long>(60LL * MinuteMs(), INT_MAX));
  uint64_t start = plat::TickCount64();
  // An arrow or function key is a key here too, read whole.
  const int key = term_->ReadKey(ms);
  // A typed NUL is a key too: only a wait that ran out or a hang-up is none.
  bool came =
      key != 0 || (!term_->Closed() && plat::TickCount64() - start < static_cast<uint64_t>(ms));
  term_->Send("\r" + std::string(16, ' ') + "\r");
  return came;
}

void TConnThread::Pause(int ms) {
  const uint64_t end = plat::TickCount64() + static_cast<uint64_t>(std::max(ms, 0));
  while (!term_->Closed()) {
    uint64_t now = plat::TickCount64();
    if (now >= end) break;
    // Poll keeps what the caller types in Input, so no key is lost; it also
    // notices a hang-up, which ends the pause.
    term_->Poll(static_cast<int>(std::min<uint64_t>(end - now, 100)));
  }
}
