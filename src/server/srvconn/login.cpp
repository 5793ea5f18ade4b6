// The telnet log-in: welcome screen, up to three attempts at a name and
// password, and the making of a new account.
#include <algorithm>

#include "common/text.h"
#include "server/srvconn/session.h"
#include "server/srvutil/log.h"
#include "server/srvutil/settings.h"
#include "server/srvutil/users.h"

namespace {

constexpr int kAttempts = 3;
// Empty answers in a row at the name prompt that end the call.
constexpr int kEmptyNames = 3;
constexpr int kNameLength = 30;
constexpr int kPasswordLength = 30;
constexpr size_t kShortestPassword = 4;

// How one attempt ended: try again, give up at once, or logged in.
enum class TAttempt { Failed, Abort, Success };

void ErrorLine(TConnThread& s, const std::string& text) {
  s.Term().SendLine(s.Colour("1;31") + text + s.Colour("0"));
}

std::string Prompt(TConnThread& s, const std::string& text, int longest, bool mask) {
  s.ShowNewBroadcasts();
  s.Term().Send(s.Colour("1;37") + text + s.Colour("0;37"));
  return s.Term().ReadText(longest, mask, s.LoginKeyMs(TConnThread::kLineKeyMs));
}

// The new-account steps for `typed` (the name typed, or "new").
TAttempt NewAccount(TConnThread& s, const std::string& typed) {
  TTerm& t = s.Term();
  if (!s.Cfg().AllowNewUsers) {
    ErrorLine(s, "No account by that name.");
    return TAttempt::Failed;
  }
  std::string name = typed;
  if (SameText(typed, "new")) {
    t.SendLine("");
    t.SendLine(s.Colour("0;37") + "Names are 2 to 30 letters, digits, spaces and - _ . '");
    name = Trim(Prompt(s, "New account name: ", kNameLength, false));
    if (t.Closed()) return TAttempt::Abort;
    if (!t.LastRefused().empty()) {
      ErrorLine(s, "These characters can't be in a name: " + t.LastRefused());
      return TAttempt::Failed;
    }
    if (name.empty()) return TAttempt::Abort;
  } else {
    s.ShowNewBroadcasts();
    t.Send(s.Colour("0;37") + "No account called " + name + ".  Make a new one? (Y/n) ");
    char key = UpperChar(static_cast<char>(t.GetKey(s.LoginKeyMs(TConnThread::kAnswerKeyMs))));
    t.SendLine("");
    if (key == 'N') return TAttempt::Failed;
  }
  if (!ValidUserName(name)) {
    ErrorLine(s, "That name can't be used.");
    return TAttempt::Failed;
  }
  TUser found;
  if (FindUser(name, &found)) {
    ErrorLine(s, "That name is taken.");
    return TAttempt::Failed;
  }
  std::string password =
      Prompt(s, "Choose a password (4 or more characters): ", kPasswordLength, true);
  if (t.Closed()) return TAttempt::Abort;
  // A password is never changed behind its owner's back: one with letters
  // the terminal sends outside ASCII is refused, not stored without them.
  if (!t.LastRefused().empty()) {
    ErrorLine(s, "Use only ASCII letters, digits and signs in a password (no accented letters).");
    return TAttempt::Failed;
  }
  if (password.size() < kShortestPassword) {
    ErrorLine(s, "Too short.");
    return TAttempt::Failed;
  }
  std::string again = Prompt(s, "Type it again: ", kPasswordLength, true);
  if (!ConstantTimeEquals(password, again)) {
    ErrorLine(s, "They don't match.");
    return TAttempt::Failed;
  }
  // The store refuses the name when another caller took it meanwhile.
  const TResult made = AddUser(name, password, false, &s.User());
  if (!made.ok()) {
    ErrorLine(s, made.code == EFailure::kWrite
                     ? "Your account could not be saved just now.  Please try again later."
                     : "That name is taken.");
    return TAttempt::Failed;
  }
  Logf("[%d] new account %s (%s)", s.Slot() + 1, s.User().Name.c_str(), t.PeerAddress().c_str());
  t.SendLine(s.Colour("1;32") + "Account made.  Welcome, " + s.User().Name + "." + s.Colour("0"));
  s.KeepScreenOnce();  // the menu is drawn below the welcome, not over it
  return TAttempt::Success;
}

// The pause after the n-th wrong password on one connection (n from 1):
// 1.5 s, then doubling from 2 s (2 s, 4 s, ...), so guessing costs more
// time with every miss. Capped well below the log-in deadline.
int WrongPasswordPauseMs(int n) {
  if (n <= 1) return 1500;
  return 1000 << std::min(n - 1, 5);
}

TAttempt Attempt(TConnThread& s, int* wrongPasswords) {
  TTerm& t = s.Term();
  // A bare Enter asks again: a client may send the line end of an earlier
  // answer late, or the caller pressed Enter at the welcome. Only a run of
  // them, a time-out or a hang-up ends the call.
  // A name given before the log-in screen (the SSH user "new") is taken as
  // if typed at the first prompt.
  std::string name = s.TakePresetName();
  for (int empty = 0; name.empty();) {
    name = Trim(
        Prompt(s, s.Cfg().AllowNewUsers ? "Your name (or NEW for a new account): " : "Your name: ",
               kNameLength, false));
    if (t.Closed()) return TAttempt::Abort;
    if (!name.empty()) break;
    if (!t.LastTextEntered() || ++empty >= kEmptyNames) return TAttempt::Abort;
  }

  TUser account;
  if (SameText(name, "new") || !FindUser(name, &account)) return NewAccount(s, name);
  s.User() = account;
  if (account.RLogin) {
    ErrorLine(s, "That account plays through a BBS (rlogin) and has no password.");
    return TAttempt::Failed;
  }
  std::string password = Prompt(s, "Password: ", kPasswordLength, true);
  if (t.Closed()) return TAttempt::Abort;
  if (CheckPassword(account, password)) {
    if (!account.Disabled) return TAttempt::Success;
    ErrorLine(s, "That account is disabled.");
    s.Pause(1000);
    return TAttempt::Abort;
  }
  LogFromf(t.PeerAddress(), "[%d] bad password for %s (%s)", s.Slot() + 1, account.Name.c_str(),
           t.PeerAddress().c_str());
  ErrorLine(s, "Wrong password.");
  s.Pause(WrongPasswordPauseMs(++*wrongPasswords));
  // Guessing from one address ends in a ban; this connection ends with it.
  if (NoteBadPassword(t.PeerAddress(), s.Cfg())) return TAttempt::Abort;
  return TAttempt::Failed;
}

}  // namespace

bool TConnThread::TelnetLogin() {
  TTerm& t = Term();
  {
    TTerm::THold oneSend(t);
    t.Send(ClearScreen());
    ShowTextFile("welcome");
    t.SendLine("");
    t.SendLine(Colour("1;31") + "  " + Cfg().Name + Colour("0;37"));
    t.SendLine(Colour("0;31") + "  Kelvmoor game server " + kServerVersion + Colour("0"));
    t.SendLine("");
  }
  int wrongPasswords = 0;
  for (int i = 0; i < kAttempts; ++i) {
    switch (Attempt(*this, &wrongPasswords)) {
      case TAttempt::Success:
        return true;
      case TAttempt::Abort:
        return false;
      case TAttempt::Failed:
        if (t.Closed()) return false;
        break;
    }
  }
  return false;
}
