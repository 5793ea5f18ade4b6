// The main menu, who's on and the password change.
#include "server/srvconn/menu.h"

#include <algorithm>

#include "common/text.h"
#include "platform/clock.h"
#include "server/srvconn/broadcast.h"
#include "server/srvconn/callerchat.h"
#include "server/srvconn/session.h"
#include "server/srvconn/slots.h"
#include "server/srvutil/settings.h"
#include "server/srvutil/users.h"

namespace {

constexpr int kPasswordLength = 30;
constexpr size_t kShortestPassword = 4;
// Without a wake event, how often a caller thinking at the menu is checked
// for broadcasts.
constexpr int kBroadcastCheckMs = 1000;
constexpr int kIdleOut = -1;

// One menu option line: "  [K] Text" with the bracket and key colours.
std::string OptionLine(TConnThread& s, char key, const std::string& text) {
  return "  " + s.Colour("0;36") + "[" + s.Colour("1;37") + std::string(1, key) + s.Colour("0;36") +
         "]" + s.Colour("0;37") + " " + text;
}

void DrawMenu(TConnThread& s, bool sysop) {
  TTerm& t = s.Term();
  // Drawn under a line the caller must still read (the new account's
  // welcome), or on a clear screen.
  if (!s.TakeKeepScreen()) t.Send(s.ClearScreen());
  t.SendLine("");
  const TServerCfg& cfg = s.Cfg();
  t.SendLine(s.Colour("1;31") + "  " + cfg.Name + s.Colour("0;37"));
  t.SendLine(s.Colour("0;31") + "  " + std::string(cfg.Name.size(), '-') + s.Colour("0;37"));
  t.SendLine("");
  // Game names get 40 columns; a narrow screen keeps the "on now" column on
  // the same line.
  const int nameWidth = t.Cols() >= 66 ? 40 : std::max(t.Cols() - 26, 10);
  for (const TGameCfg& g : cfg.Games) {
    t.Send(Format("  %s[%s%c%s]%s %-*s", s.Colour("0;36").c_str(), s.Colour("1;37").c_str(),
                  g.Letter, s.Colour("0;36").c_str(), s.Colour("1;32").c_str(), nameWidth,
                  g.Name.substr(0, static_cast<size_t>(nameWidth)).c_str()));
    if (!GameOpen(g))
      t.SendLine(s.Colour("0;31") + "closed" + s.Colour("0;37"));
    else
      t.SendLine(Format("%s%d on now%s", s.Colour("0;32").c_str(), PlayersInGame(g.Letter),
                        s.Colour("0;37").c_str()));
  }
  t.SendLine("");
  t.SendLine(OptionLine(s, 'W', "Who's on"));
  if (!s.User().RLogin) t.SendLine(OptionLine(s, 'P', "Change your password"));
  if (sysop) t.SendLine(OptionLine(s, '!', "Sysop: set up a game (kelvcfg)"));
  t.SendLine(OptionLine(s, 'Q', "Quit"));
  t.SendLine("");
}

// Writes a key as the menu echoes it: control characters as an empty line.
void EchoKey(TTerm& t, char key) {
  t.SendLine(static_cast<unsigned char>(key) < 32 ? std::string() : std::string(1, key));
}

bool SessionOver(TConnThread& s) { return s.Term().Closed() || SlotKicked(s.Slot()); }

bool ShowBroadcasts(TConnThread& s) { return s.ShowNewBroadcasts(); }

// Lets a broadcast end the menu's wait for a key: the event is the slot's
// wake while the wait lasts, and the terminal's wait looks at it too.
class TMenuWake {
 public:
  explicit TMenuWake(TConnThread& s) : s_(s) {
    if (!event_.Valid()) return;
    s_.Term().SetWake(&event_);
    SetSlotWake(s_.Slot(), &event_);
  }
  ~TMenuWake() {
    if (!event_.Valid()) return;
    SetSlotWake(s_.Slot(), nullptr);
    s_.Term().SetWake(nullptr);
    s_.Term().ClearWoken();
  }
  TMenuWake(const TMenuWake&) = delete;
  TMenuWake& operator=(const TMenuWake&) = delete;
  // Without an event (the system gave none) the wait must look by itself.
  bool Valid() const { return event_.Valid(); }
  plat::TWakeEvent* Event() { return event_.Valid() ? &event_ : nullptr; }
  void Reset() {
    event_.Reset();
    s_.Term().ClearWoken();
  }

 private:
  TConnThread& s_;
  plat::TWakeEvent event_;
};

// The menu key, or 0 for a typed NUL, or kIdleOut when the idle limit ran
// out. A broadcast that comes while the caller thinks is shown under the
// prompt, which is then written again.
int MenuKey(TConnThread& s, int keyMs, const std::string& prompt) {
  TTerm& t = s.Term();
  TMenuWake wake(s);
  const uint64_t start = plat::TickCount64();
  for (;;) {
    // The wait ends on a key, a broadcast (the wake) or the idle limit; only
    // without a wake event does it look for broadcasts every so often.
    int slice = wake.Valid() ? -1 : kBroadcastCheckMs;
    if (keyMs >= 0) {
      const uint64_t elapsed = plat::TickCount64() - start;
      if (elapsed >= static_cast<uint64_t>(keyMs)) return kIdleOut;
      const uint64_t left = static_cast<uint64_t>(keyMs) - elapsed;
      slice = slice < 0 ? static_cast<int>(left)
                        : static_cast<int>(std::min<uint64_t>(slice, left));
    }
    // Reset before the look, so that a broadcast posted after it still ends
    // the wait below.
    wake.Reset();
    if (BroadcastMark() != s.BroadcastSeen()) {
      TTerm::THold oneSend(t);
      t.SendLine("");
      ShowBroadcasts(s);
      t.Send(prompt);
    }
    // The sysop's keys, messages and chats; after a chat the menu is drawn anew.
    if (SysopAtMenu(s, wake.Event(), prompt)) return 0;
    const uint64_t sliceStart = plat::TickCount64();
    const uint8_t key = t.GetKey(slice);
    if (key != 0 || t.Closed() || SlotKicked(s.Slot())) return key;
    if (t.Woken()) continue;
    // GetKey gives 0 both for a wait that ran out and for a typed NUL.
    if (slice < 0 || plat::TickCount64() - sliceStart < static_cast<uint64_t>(slice)) return 0;
  }
}

void SysopChoice(TConnThread& s) {
  TTerm& t = s.Term();
  t.Send("  Which game? ");
  char key = UpperChar(static_cast<char>(t.GetKey(TConnThread::kAnswerKeyMs)));
  EchoKey(t, key);
  const TGameCfg* game = key ? FindGame(s.Cfg(), key) : nullptr;
  if (game) SysopSetup(s, *game);
}

// One masked line of the password screen; empty on time-out or hang-up.
std::string ReadPassword(TConnThread& s, const std::string& prompt) {
  s.Term().Send(prompt);
  return s.Term().ReadText(kPasswordLength, true, TConnThread::kLineKeyMs);
}

void Refuse(TConnThread& s, const std::string& text) {
  s.Term().SendLine(s.Colour("1;31") + text + s.Colour("0"));
  s.PressAnyKey();
}

}  // namespace

void RunMenu(TConnThread& s) {
  TTerm& t = s.Term();
  const int keyMs = IdleTimeoutMs(s.Cfg());
  for (;;) {
    SetSlotState(s.Slot(), "menu", ' ', 0);
    TUser fresh;
    if (GetUser(s.User().Id, &fresh)) s.User() = fresh;
    const bool sysop = IsSysop(s.User());
    const std::string prompt = s.Colour("1;37") + "  Your choice: " + s.Colour("0;37");
    {
      TTerm::THold oneSend(t);
      DrawMenu(s, sysop);
      if (ShowBroadcasts(s)) t.SendLine("");
      t.Send(prompt);
    }
    const int got = MenuKey(s, keyMs, prompt);
    if (t.Closed()) return;
    if (got == kIdleOut) {
      t.SendLine("\r\nIdle too long - goodbye.");
      return;
    }
    char key = UpperChar(static_cast<char>(got));
    if (SlotKicked(s.Slot())) return;
    EchoKey(t, key);

    if (key == 'Q') return;
    if (key == 'W') {
      WhosOn(s);
    } else if (key == 'P' && !s.User().RLogin) {
      ChangePassword(s);
    } else if (key == '!' && sysop) {
      SysopChoice(s);
    } else if (key != 0) {
      if (const TGameCfg* game = FindGame(s.Cfg(), key)) GameVisit(s, *game);
    }
    if (SessionOver(s)) return;
  }
}

void WhosOn(TConnThread& s) {
  TTerm& t = s.Term();
  TTerm::THold oneSend(t);  // the prompt's wait sends the list
  t.SendLine("");
  t.SendLine(s.Colour("1;37") + "  Who's on" + s.Colour("0;37"));
  // The rule spans the list, and no more than the caller's screen.
  const int rule = std::min(40, t.Cols() - 3);
  t.SendLine(s.Colour("0;36") + "  " + std::string(static_cast<size_t>(rule), '-') +
             s.Colour("0;37"));
  // Lines are made from a copy of the table, so a caller who does not read
  // cannot hold up every other session.
  for (const auto& entry : Slots().UsedSlots()) {
    const TSlotInfo& slot = entry.second;
    if (slot.user.empty()) continue;
    if (slot.game == ' ')
      t.SendLine(Format("  %-30s %s", slot.user.c_str(), slot.state.c_str()));
    else
      t.SendLine(Format("  %-30s game %c", slot.user.c_str(), slot.game));
  }
  t.SendLine("");
  s.PressAnyKey();
}

void ChangePassword(TConnThread& s) {
  TTerm& t = s.Term();
  t.SendLine("");
  if (s.User().RLogin) {
    t.SendLine("You play through a BBS: your account has no password.");
    s.PressAnyKey();
    return;
  }
  std::string current = ReadPassword(s, "Current password: ");
  if (t.Closed()) return;
  if (!CheckPassword(s.User(), current)) return Refuse(s, "Wrong password.");
  std::string fresh = ReadPassword(s, "New password (4 or more characters): ");
  if (t.Closed()) return;
  if (!t.LastRefused().empty())
    return Refuse(s, "Use only ASCII letters, digits and signs in a password; not changed.");
  if (fresh.size() < kShortestPassword) return Refuse(s, "Too short; not changed.");
  std::string again = ReadPassword(s, "Type it again: ");
  if (t.Closed()) return;
  if (!ConstantTimeEquals(fresh, again)) return Refuse(s, "They don't match; not changed.");
  // A password that reached memory but not users.dat holds until a restart;
  // the log says why it was not saved.
  const TResult changed = SetPassword(s.User().Id, fresh);
  if (!changed.ok() && changed.code != EFailure::kWrite)
    return Refuse(s, "Your password could not be changed just now; not changed.");
  TUser reloaded;
  if (GetUser(s.User().Id, &reloaded)) s.User() = reloaded;
  t.SendLine(s.Colour("1;32") + "Password changed." + s.Colour("0"));
  s.PressAnyKey();
}
