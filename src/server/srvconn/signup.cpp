// The BBS sign-up screen and the count of the day's sign-ups. The key the
// screen makes is written to the caller once and never stored.
#include "server/srvconn/signup.h"

#include <map>
#include <mutex>

#include "common/dates.h"
#include "common/text.h"
#include "platform/clock.h"
#include "platform/netaddr.h"
#include "server/srvbbs/bbses.h"
#include "server/srvconn/addrguard.h"
#include "server/srvconn/session.h"
#include "server/srvutil/log.h"
#include "server/srvutil/settings.h"

namespace {

constexpr int kTextKeyMs = 300 * 1000;
constexpr int kConfirmKeyMs = 120 * 1000;
constexpr int kNameLength = 40;
constexpr int kTagLength = 8;

// The day's completed sign-ups per address; one lock of its own.
struct TSignupCount {
  std::mutex mu;
  std::string day;
  std::map<std::string, int> byAddress;
  int total = 0;
};

TSignupCount& Signups() {
  static TSignupCount* count = new TSignupCount;  // never destroyed: sessions may outlive main
  return *count;
}

// Under the count's lock: starts a new day's count when the day has changed.
void TurnDayLocked(TSignupCount& c, const std::string& today) {
  if (c.day == today) return;
  c.day = today;
  c.byAddress.clear();
  c.total = 0;
}

bool RoomLocked(TSignupCount& c, const std::string& address) {
  auto it = c.byAddress.find(address);
  const int mine = it == c.byAddress.end() ? 0 : it->second;
  return mine < kSignupsPerAddress && c.total < kSignupsPerDay;
}

std::string Today() { return FormatDate(plat::LocalNow()); }

void ErrorLine(TConnThread& s, const std::string& text) {
  s.Term().SendLine(s.Colour("1;31") + "  " + text + s.Colour("0;37"));
}

std::string Prompt(TConnThread& s, const std::string& text, int longest) {
  s.ShowNewBroadcasts();
  s.Term().Send(s.Colour("1;37") + "  " + text + s.Colour("0;37"));
  return Trim(s.Term().ReadText(longest, false, s.LoginKeyMs(kTextKeyMs)));
}

// The BBS's name; empty when the caller hung up or gave none.
std::string AskName(TConnThread& s) {
  for (;;) {
    std::string name = Prompt(s, "BBS name: ", kNameLength);
    if (s.Term().Closed() || name.empty()) return "";
    if (ValidBBSName(name)) return name;
    ErrorLine(s, "3 to 40 characters, please.");
  }
}

// A free tag in upper case; empty when the caller hung up or gave none.
std::string AskTag(TConnThread& s) {
  for (;;) {
    std::string tag = UpperAscii(Prompt(s, "Tag: ", kTagLength));
    if (s.Term().Closed() || tag.empty()) return "";
    if (!ValidTag(tag)) {
      ErrorLine(s, "2 to 8 letters or digits, please.");
    } else if (GetBBS(tag, nullptr)) {
      ErrorLine(s, tag + " is taken; pick another.");
    } else {
      return tag;
    }
  }
}

// How a door reaches this server, for the sample command line.
std::string DoorAddress(const TServerCfg& cfg) {
  // An IPv6 literal goes in brackets, so a port after it cannot be misread.
  plat::TNetAddr six;
  if (plat::ParseAddress(cfg.PublicAddress, &six) && !six.IsV4())
    return "[" + plat::AddressText(six) + "]";
  if (!cfg.PublicAddress.empty()) return cfg.PublicAddress;
  return "<this server>:" + std::to_string(cfg.RLoginPort);
}

// " -t xtrn=<letter>" for the first open game in letter order, or empty.
std::string DoorGamePart(const TServerCfg& cfg) {
  char first = 0;
  for (const TGameCfg& g : cfg.Games) {
    if (g.Enabled && (first == 0 || g.Letter < first)) first = g.Letter;
  }
  return first == 0 ? "" : std::string(" -t xtrn=") + first;
}

void ShowKey(TConnThread& s, const std::string& key) {
  TTerm& t = s.Term();
  t.SendLine("");
  t.SendLine("  Signed up.  Your BBS key is:");
  t.SendLine("");
  t.SendLine(s.Colour("1;33") + std::string(6, ' ') + key + s.Colour("0;37"));
  t.SendLine("");
  t.SendLine("  Write it down now: it isn't shown again.  Your door sends it as the");
  t.SendLine("  rlogin server user name (on some BBS software, the password).  On");
  t.SendLine("  Synchronet the door's command line is:");
  t.SendLine("");
  t.SendLine(s.Colour("1;37") + "    ?rlogin " + DoorAddress(s.Cfg()) + " -s " + key + DoorGamePart(s.Cfg()) +
             " -P" + s.Colour("0;37"));
  t.SendLine("");
  t.SendLine("  Keep the key private: anyone who has it can play as your players.");
  t.SendLine("  If it gets out, ask the sysop here for a new one.");
  t.SendLine("");
  s.PressAnyKey();
}

}  // namespace

bool SignupRoomFor(const std::string& address, const std::string& today) {
  TSignupCount& c = Signups();
  std::lock_guard<std::mutex> lock(c.mu);
  TurnDayLocked(c, today);
  return RoomLocked(c, address);
}

bool TakeSignup(const std::string& address, const std::string& today) {
  TSignupCount& c = Signups();
  std::lock_guard<std::mutex> lock(c.mu);
  TurnDayLocked(c, today);
  if (!RoomLocked(c, address)) return false;
  c.byAddress[address]++;
  c.total++;
  return true;
}

void GiveBackSignup(const std::string& address, const std::string& today) {
  TSignupCount& c = Signups();
  std::lock_guard<std::mutex> lock(c.mu);
  // A sign-up taken before midnight belongs to a count that is gone.
  if (c.day != today) return;
  auto it = c.byAddress.find(address);
  if (it == c.byAddress.end() || it->second <= 0) return;
  if (--it->second == 0) c.byAddress.erase(it);
  c.total--;
}

void ResetSignupsForTests() {
  TSignupCount& c = Signups();
  std::lock_guard<std::mutex> lock(c.mu);
  c.day.clear();
  c.byAddress.clear();
  c.total = 0;
}

void ShowBBSSignup(TConnThread& s) {
  TTerm& t = s.Term();
  const std::string& address = t.PeerAddress();
  t.Send(s.ClearScreen());
  t.SendLine(s.Colour("1;37") + "  " + s.Cfg().Name + ": BBS sign-up" + s.Colour("0;37"));
  t.SendLine(s.Colour("0;36") + "  " + std::string(60, '-') + s.Colour("0;37"));
  t.SendLine("");
  if (!s.Cfg().BBSSignup) {
    t.SendLine("  This server doesn't take sign-ups.  Ask its sysop for a key.");
    t.SendLine("");
    s.PressAnyKey();
    return;
  }
  // Counted by network: an IPv6 home has a whole /64 of addresses to try.
  if (!SignupRoomFor(GuardKey(address), Today())) {
    LogFromf(address, "[%d] BBS sign-up from %s refused (too many today)", s.Slot() + 1,
             address.c_str());
    t.SendLine("  There have been too many sign-ups today.  Please try again tomorrow.");
    t.SendLine("");
    s.PressAnyKey();
    return;
  }
  t.SendLine("  This gives your BBS a key, so your door can send players here.");
  t.SendLine("  Each of your players gets their own account, so a player with the");
  t.SendLine("  same name on another BBS is someone else.");
  t.SendLine("");

  const std::string name = AskName(s);
  if (name.empty()) return;
  t.SendLine("");
  t.SendLine("  A short tag for your BBS, 2 to 8 letters or digits.  It goes after");
  t.SendLine("  your players' names in this server's lists: Bob@" + s.Colour("1;37") + "TAG" +
             s.Colour("0;37") + ".");
  const std::string tag = AskTag(s);
  if (tag.empty()) return;

  t.SendLine("");
  s.ShowNewBroadcasts();
  t.Send(s.Colour("1;37") + "  Sign up \"" + name + "\" as " + tag + "? (Y/n) " + s.Colour("0;37"));
  char answer = UpperChar(static_cast<char>(t.GetKey(s.LoginKeyMs(kConfirmKeyMs))));
  // A caller who hung up here would never see the key: the BBS would hold a
  // tag that nobody can use.
  if (t.Closed()) return;
  if (answer == 'N') {
    t.SendLine("No");
    return;
  }
  t.SendLine("Yes");

  // Another screen from this address may have finished meanwhile.
  const std::string day = Today();
  if (!TakeSignup(GuardKey(address), day)) {
    LogFromf(address, "[%d] BBS sign-up from %s refused (too many today)", s.Slot() + 1,
             address.c_str());
    ErrorLine(s, "Not signed up: there have been too many sign-ups today.");
    t.SendLine("");
    s.PressAnyKey();
    return;
  }
  std::string key;
  // A BBS kept in memory whose bbses.dat save failed is signed up: its key
  // works until the server stops, and the log says why it was not saved.
  const TResult added = AddBBS(tag, name, address, &key);
  if (!added.ok() && added.code != EFailure::kWrite) {
    if (added.code == EFailure::kSystem)
      Logf("[%d] BBS sign-up from %s failed: %s", s.Slot() + 1, address.c_str(),
           added.message.c_str());
    GiveBackSignup(GuardKey(address), day);
    ErrorLine(s, "Not signed up: " + added.message + ".");
    t.SendLine("");
    s.PressAnyKey();
    return;
  }
  Logf("[%d] BBS %s \"%s\" signed up from %s", s.Slot() + 1, tag.c_str(), name.c_str(),
       address.c_str());
  ShowKey(s, key);
}
