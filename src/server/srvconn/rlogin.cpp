// The rlogin branch of the log-in. A BBS door's handshake carries the client
// user name, the server user name and the terminal text; a registered BBS
// sends its key in one of the two user-name fields and the player's name in
// the other (the key usually as the server user name). Players of a BBS get
// accounts named player@TAG; a keyless caller from an RLoginAllow address
// plays under the plain name it sends.
#include "common/safetext.h"
#include "common/text.h"
#include "server/srvbbs/bbses.h"
#include "server/srvconn/addrguard.h"
#include "server/srvconn/session.h"
#include "server/srvconn/signup.h"
#include "server/srvconn/slots.h"
#include "server/srvutil/log.h"
#include "server/srvutil/settings.h"
#include "server/srvutil/users.h"

namespace {

constexpr int kRefusalPauseMs = 2000;
constexpr size_t kPlayerNameLength = 30;
// A name is echoed in a refusal at most this long: it came from a stranger.
constexpr size_t kEchoedNameLength = 64;

// Keeps the characters an account name may hold; a name the BBS sends may
// carry anything.
std::string CleanPlayerName(const std::string& sent) {
  std::string kept;
  for (char c : sent) {
    bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (alnum || c == ' ' || c == '\'' || c == '-' || c == '.' || c == '_') kept += c;
  }
  std::string name = Trim(kept);
  if (name.size() > kPlayerNameLength) name = Trim(name.substr(0, kPlayerNameLength));
  size_t first = 0;
  while (first < name.size()) {
    char c = name[first];
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) break;
    ++first;
  }
  return name.substr(first);
}

std::string WithoutNuls(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c != '\0') out += c;
  }
  return out;
}

// The game of `cfg` that an "xtrn=<letter>" text names, or null. rlogin
// clients send the terminal type with its speed ("xtrn=A/38400"): only the
// text before a "/" counts.
const TGameCfg* RequestedGameOf(const TServerCfg& cfg, const std::string& sent) {
  const std::string text = sent.substr(0, sent.find('/'));
  if (text.size() != 6 || !StartsWithNoCase(text, "xtrn=")) return nullptr;
  return FindGame(cfg, UpperChar(text[5]));
}

}  // namespace

bool TConnThread::ClaimBBSPlaceFor(const std::string& account, const std::string& tag) {
  const int n = slot_ + 1;
  const TBBSClaim claim = ClaimBBSPlace(slot_, account, tag, Cfg().MaxPerBBS);
  if (claim == TBBSClaim::Ok) return true;
  if (claim == TBBSClaim::BBSFull) {
    LogFromf(term_->PeerAddress(), "[%d] BBS %s refused (%d of its players are on already)", n,
             tag.c_str(), Cfg().MaxPerBBS);
    term_->SendLine(
        "KELV Server: your BBS has as many players here as it may have at once.  "
        "Please try again later.");
  } else {
    LogFromf(term_->PeerAddress(),
             "[%d] BBS %s refused (the free slots are kept for callers without a key)", n,
             tag.c_str());
    term_->SendLine(kServerFullText);
  }
  Pause(kRefusalPauseMs);
  return false;
}

bool TConnThread::RLoginLogin(const TGameCfg** requestedGame) {
  *requestedGame = nullptr;
  const int n = slot_ + 1;
  TTerm& t = *term_;
  const std::string& address = t.PeerAddress();
  std::string clientUser, serverUser, termType;
  if (!t.ReadRLogin(&clientUser, &serverUser, &termType)) return false;
  t.SetAnsi(true);

  // Which field held the key decides which one holds the player's name.
  TBBS bbs;
  bool haveBBS = FindBBSByKey(serverUser, &bbs);
  std::string playerName = clientUser;
  if (!haveBBS && FindBBSByKey(clientUser, &bbs)) {
    haveBBS = true;
    playerName = serverUser;
  } else if (!haveBBS && SameText(Trim(clientUser), "register")) {
    // Some door software can only fill in the client user name.
    clientUser = serverUser;
    serverUser = "register";
    playerName = clientUser;
  }

  // A BBS with a key, or one the sysop listed in RLoginAllow, brings all its
  // players from one address; anyone else is held to MaxPerAddress.
  const bool listed = !Cfg().RLoginAllow.empty() && AddressMatches(address, Cfg().RLoginAllow);
  if (!haveBBS && !listed && OverAddressLimit(address, Cfg())) {
    t.SendLine("Too many connections from your address.");
    Pause(kRefusalPauseMs);
    return false;
  }

  if (haveBBS) {
    Logf("[%d] rlogin client \"%s\" from BBS %s terminal \"%s\"", n, playerName.c_str(),
         bbs.Tag.c_str(), WithoutNuls(termType).c_str());
    if (bbs.Disabled) {
      Logf("[%d] BBS %s is disabled", n, bbs.Tag.c_str());
      t.SendLine("KELV Server: your BBS's access to " + Cfg().Name +
                 " is turned off.  Ask its sysop.");
      Pause(kRefusalPauseMs);
      return false;
    }
    // The key's cap holds this BBS's players, not the connection rate of
    // the address they all share.
    NoteKeyedConnection(address);
  } else {
    if (SameText(Trim(serverUser), "register")) {
      LogFromf(address, "[%d] rlogin BBS sign-up from %s", n, address.c_str());
      ShowBBSSignup(*this);
      return false;
    }
    if (!Cfg().RLoginAllow.empty() && !AddressMatches(address, Cfg().RLoginAllow)) {
      LogFromf(address, "[%d] rlogin from %s refused (no BBS key, not in RLoginAllow)", n,
               address.c_str());
      t.SendLine("KELV Server: this BBS has no key for " + Cfg().Name + ".");
      if (Cfg().BBSSignup)
        t.SendLine("Sysops: connect once with the server user name \"register\" to get one.");
      Pause(kRefusalPauseMs);
      return false;
    }
    LogFromf(address, "[%d] rlogin client \"%s\" server \"%s\" terminal \"%s\"", n,
             clientUser.c_str(), serverUser.c_str(), WithoutNuls(termType).c_str());
    if (playerName.empty()) playerName = serverUser;
  }

  const std::string name = CleanPlayerName(playerName);
  if (!ValidUserName(name)) {
    // The name goes back as sent, less what could drive the caller's terminal.
    t.SendLine("KELV Server: the user name \"" + SafeTextCut(playerName, kEchoedNameLength) +
               "\" can't be used here.");
    Pause(kRefusalPauseMs);
    return false;
  }
  const std::string accountName = haveBBS ? name + "@" + UpperAscii(bbs.Tag) : name;
  if (haveBBS && !ClaimBBSPlaceFor(accountName, bbs.Tag)) return false;

  if (!FindUser(accountName, &user_)) {
    const TResult made =
        haveBBS ? AddBBSUser(name, bbs.Tag, &user_) : AddUser(name, "", true, &user_);
    if (made.ok()) {
      Logf("[%d] new rlogin account %s (%s)", n, user_.Name.c_str(), address.c_str());
    } else if (!FindUser(accountName, &user_)) {
      // Another log-in of the same player may have made it a moment ago;
      // otherwise the store refused it.
      return false;
    }
  }
  if (!user_.RLogin) {
    t.SendLine("KELV Server: \"" + name + "\" is a telnet account here.  Ask the sysop.");
    Pause(kRefusalPauseMs);
    return false;
  }
  if (user_.Disabled) {
    t.SendLine("KELV Server: that account is disabled.");
    Pause(kRefusalPauseMs);
    return false;
  }
  if (haveBBS) TouchBBS(bbs.Tag);

  // A door asks for one game with "xtrn=<letter>" as the terminal text, or,
  // when no key took that field, as the server user name.
  *requestedGame = RequestedGameOf(Cfg(), termType);
  if (!*requestedGame && !haveBBS) *requestedGame = RequestedGameOf(Cfg(), serverUser);
  return true;
}
