// The console command interpreter. Every command is a small handler that gets
// the lower-cased command word and the trimmed arguments and appends its
// answer lines; the handlers reach the stores (accounts, settings, slots) only
// through their own operations, each of which takes its own lock, so the
// interpreter needs none and keeps nothing between calls. The bbs and reset
// commands live in files of their own.
#include "server/srvcore/commands.h"

#include "common/text.h"
#include "platform/fs.h"
#include "platform/service.h"
#include "server/srvconn/broadcast.h"
#include "server/srvconn/nodetap.h"
#include "server/srvconn/slots.h"
#include "server/srvcore/bancommand.h"
#include "server/srvcore/bbscommand.h"
#include "server/srvcore/lifecycle.h"
#include "server/srvcore/resetgame.h"
#include "server/srvssh/sshgate.h"
#include "server/srvssh/sshkeys.h"
#include "server/srvutil/log.h"
#include "server/srvutil/settings.h"
#include "server/srvutil/users.h"

namespace {

thread_local const char* tCommandSource = "console";

}  // namespace

TCommandSourceScope::TCommandSourceScope(const char* source) : previous_(tCommandSource) {
  tCommandSource = source;
}
TCommandSourceScope::~TCommandSourceScope() { tCommandSource = previous_; }

std::string ChangeLogPrefix() { return std::string(tCommandSource) + ": "; }

namespace {

// Every change to kelvsrv.ini is read at the next start only.
const char kRestartNote[] = " Restart the server to use it (type restart).";

struct TCommandCall {
  const std::string& word;  // lower-cased
  const std::string& args;  // trimmed
  std::vector<std::string>& out;
};

using TCommandHandler = void (*)(const TCommandCall&);

// Splits at the first space: the text before it and the trimmed rest (empty
// when there is no space).
void SplitFirstWord(const std::string& s, std::string* first, std::string* rest) {
  size_t sp = s.find(' ');
  if (sp == std::string::npos) {
    *first = s;
    rest->clear();
  } else {
    *first = s.substr(0, sp);
    *rest = Trim(s.substr(sp + 1));
  }
}

std::string NoAccountAnswer(const std::string& name) { return "No account \"" + name + "\"."; }

void ShowHelp(const TCommandCall& c) {
  static const char* const kHelp[] = {
      "Commands:",
      "  who                    who is connected (# is the connection number)",
      "  kick <#|all>           disconnect a caller (a game saves the player first)",
      "  games                  list the games",
      "  users                  list the accounts (T telnet, R rlogin, S sysop,",
      "                         D disabled)",
      "  sysop <name>           make an account a sysop (runs kelvcfg from the menu)",
      "  unsysop <name>         take sysop away",
      "  disable <name>         stop an account logging in;  enable <name> undoes it",
      "  passwd <name> <pw>     set a password (makes an rlogin account a telnet one)",
      "  adduser <name> <pw>    make a telnet account",
      "  deluser <name>         delete an account (its KELV characters stay)",
      "  bbs                    list the BBSes with keys;  bbs add <tag> <name> makes",
      "                         one, bbs newkey|disable|enable|remove <tag>",
      "  bans                   addresses refused for a while; ban <address> [minutes]",
      "                         refuses one, unban <address|all> lets it in again",
      "  ssh                    the SSH port and the fingerprints of its host keys",
      "  config <game>          set up a game (kelvcfg): options, players, items,",
      "                         events",
      "  dos <game>             a DOS prompt (DOSBox-X) in the game folder: install",
      "                         and set up DOS IGMs there (the folder is C:)",
      "  reset <game>           start a game again: its players are disconnected,",
      "                         then all players, mail and news are deleted",
      "                         (kelv.ini is kept)",
      "  broadcast <text>       show a line to every caller at the menu",
      "  send <#|all> <text>    a one-line message to one caller, or to everyone",
      "  spy <#>                watch a caller's screen (Ctrl-T types to the caller)",
      "  chat <#>               talk with a caller on a split screen",
      "  settings               change the server's settings (ports, games ...)",
      "  set <key> <value>      change one setting (settings lists them)",
      "  setgame <letter> <key> <value>  change one setting of a game",
      "  addgame <letter>       add a game;  delgame <letter> removes one",
      "%SERVICE1%",
      "%SERVICE2%",
      "  restart                restart the server with kelvsrv.ini read again",
      "  shutdown               stop the server (games save their players first)",
  };
  // The service lines name this system's service manager.
  const plat::TServiceWords& w = plat::kServiceWords;
  for (const char* line : kHelp) {
    if (std::string(line) == "%SERVICE1%")
      c.out.push_back(std::string("  service [install|remove]  the ") + w.Kind +
                      ": its state, or install or");
    else if (std::string(line) == "%SERVICE2%")
      c.out.push_back(std::string("                         remove it (") + w.Asker + " asks for " +
                      w.Rights + " rights)");
    else
      c.out.push_back(line);
  }
}

void ShowWho(const TCommandCall& c) {
  // One snapshot decides both the "nobody" answer and the lines, so a caller
  // leaving between two reads cannot leave a header over an empty list.
  std::vector<std::string> lines = WhoList();
  if (lines.empty()) {
    c.out.push_back("No one is connected.");
    return;
  }
  c.out.push_back("  #  User                 Via    Address         Node  State      Since  Chars");
  c.out.insert(c.out.end(), lines.begin(), lines.end());
}

// A connection number as the operator types it: digits only, at least 1.
// Leading zeros are allowed; a number too long for an int is still a valid
// number, just one beyond any table (*index comes back -1 then).
bool ParseConnectionNumber(const std::string& s, int* index) {
  if (s.empty()) return false;
  for (char ch : s) {
    if (ch < '0' || ch > '9') return false;
  }
  size_t first = s.find_first_not_of('0');
  if (first == std::string::npos) return false;  // "0", "000"
  std::string digits = s.substr(first);
  if (digits.size() > 9) {
    *index = -1;
    return true;
  }
  *index = static_cast<int>(std::stol(digits)) - 1;
  return true;
}

void Kick(const TCommandCall& c) {
  if (SameText(c.args, "all")) {
    KickAll();
    c.out.push_back("Disconnecting everyone.");
    return;
  }
  int index = -1;
  if (!ParseConnectionNumber(c.args, &index)) {
    c.out.push_back("kick <#|all>");
    return;
  }
  if (index >= 0) KickSlot(index);
  c.out.push_back("Disconnecting #" + c.args + ".");
}

void ShowGames(const TCommandCall& c) {
  const TCfgSnapshot cfg = CurrentCfg();
  for (const TGameCfg& g : cfg->Games) {
    c.out.push_back(Format("  %c  %-35s %s  nodes %d, %d min%s", g.Letter, g.Name.c_str(),
                           g.Dir.c_str(), g.MaxNodes, g.TimeLimit, GameOpen(g) ? "" : "  CLOSED"));
  }
}

void ShowUsers(const TCommandCall& c) {
  std::vector<std::string> lines = UserListing();
  c.out.push_back("  Id  Name                           Type Created    Last call        Calls");
  c.out.insert(c.out.end(), lines.begin(), lines.end());
  c.out.push_back(Format("%d accounts", static_cast<int>(lines.size())));
}

// A change the store holds in memory but could not write to users.dat: the
// sysop is told, as the log is.
void NoteUnsaved(const TCommandCall& c, const TResult& done) {
  if (done.code == EFailure::kWrite)
    c.out.push_back(done.Sentence() + " The change holds until the server stops.");
}

// sysop, unsysop, disable, enable and deluser: one account by name, one
// change, a log line and no answer of their own.
void ChangeAccount(const TCommandCall& c) {
  TUser user;
  if (!FindUser(c.args, &user)) {
    c.out.push_back(NoAccountAnswer(c.args));
    return;
  }
  const std::string& name = user.Name;
  TResult done;
  if (c.word == "sysop") {
    done = SetUserFlag(user.Id, 'S', true);
    c.out.push_back(name + " is a sysop now: [!] on the game menu runs kelvcfg for them.");
  } else if (c.word == "unsysop") {
    done = SetUserFlag(user.Id, 'S', false);
    c.out.push_back(name + " is no longer a sysop.");
  } else if (c.word == "disable") {
    done = SetUserFlag(user.Id, 'D', true);
    c.out.push_back(name + " can no longer log in (enable " + name + " undoes it).");
  } else if (c.word == "enable") {
    done = SetUserFlag(user.Id, 'D', false);
    c.out.push_back(name + " can log in again.");
  } else {
    done = DeleteUser(user.Id);
    c.out.push_back("Deleted the account " + name + " (its KELV characters stay).");
  }
  NoteUnsaved(c, done);
  Log(ChangeLogPrefix() + c.word + " " + name);
}

// passwd and adduser take a name and a password of 4 or more characters.
bool SplitNamePassword(const TCommandCall& c, std::string* name, std::string* password) {
  size_t sp = c.args.find(' ');
  *name = Trim(c.args.substr(0, sp));
  *password = sp == std::string::npos ? std::string() : Trim(c.args.substr(sp + 1));
  if (!name->empty() && password->size() >= 4) return true;
  c.out.push_back(c.word + " <name> <password of 4 or more characters>");
  return false;
}

void SetAccountPassword(const TCommandCall& c) {
  std::string name, password;
  if (!SplitNamePassword(c, &name, &password)) return;
  TUser user;
  if (!FindUser(name, &user)) {
    c.out.push_back(NoAccountAnswer(name));
    return;
  }
  const TResult done = SetPassword(user.Id, password);
  if (!done.ok() && done.code != EFailure::kWrite) {
    c.out.push_back("The password of " + user.Name + " was not changed: " + done.message + ".");
    return;
  }
  c.out.push_back("Set a new password for " + user.Name + ".");
  NoteUnsaved(c, done);
  Log(ChangeLogPrefix() + "passwd " + user.Name);
}

void AddAccount(const TCommandCall& c) {
  std::string name, password;
  if (!SplitNamePassword(c, &name, &password)) return;
  TUser user;
  const TResult made = AddUser(name, password, false, &user);
  if (!made.ok()) {
    c.out.push_back(made.code == EFailure::kWrite ? made.Sentence() + " The account was not made."
                                                  : "That name is taken or not allowed.");
    return;
  }
  c.out.push_back("Made the telnet account " + user.Name + ".");
  Log(ChangeLogPrefix() + "adduser " + user.Name);
}

// The console launches of the set-up program and DOSBox-X ask for this line:
// the game folder, the set-up program and DOSBox-X, TAB-separated.
// What callers check the server's identity against on their first SSH call.
void ShowSsh(const TCommandCall& c) {
  const int port = SshPortInUse();
  if (port == 0) {
    c.out.push_back("SSH is off (set SSHPort in kelvsrv.ini to turn it on).");
    return;
  }
  c.out.push_back(Format("SSH listens on port %d. Host key fingerprints:", port));
  for (const std::string& fp : SshFingerprints()) c.out.push_back("  " + fp);
}

void ShowGameDir(const TCommandCall& c) {
  const TCfgSnapshot cfg = CurrentCfg();
  const TGameCfg* game = c.args.size() == 1 ? FindGame(*cfg, c.args[0]) : nullptr;
  if (!game) {
    c.out.push_back("");
    return;
  }
  c.out.push_back(game->Dir + "\t" + cfg->ConfigExe + "\t" + cfg->DOSBox);
}

void ResetGame(const TCommandCall& c) { ResetGameCommand(c.args, c.out); }

void ManageBBSes(const TCommandCall& c) { BBSCommand(c.args, c.out); }

void NoteWindowCommand(const TCommandCall& c) {
  c.out.push_back(c.word + " opens a window of its own: type it in the server console.");
}

void ShowSettings(const TCommandCall& c) { ListSettings(c.out); }

// The settings editor looks for the "ERR " prefix on every failed edit.
void SetSetting(const TCommandCall& c) {
  if (c.args.empty()) {
    // Not an edit: how to make one, and the keys there are.
    c.out.push_back("set <key> <value>   (settings shows the values)");
    std::string line = "Keys:";
    for (const TSettingDef& def : kServerSettingDefs) {
      if (line.size() + 1 + std::string(def.Key).size() > 78) {
        c.out.push_back(line);
        line = "     ";
      }
      line += std::string(" ") + def.Key;
    }
    c.out.push_back(line);
    return;
  }
  std::string key, value;
  SplitFirstWord(c.args, &key, &value);
  const TResult set = SetServerSetting(key, value);
  if (!set.ok()) {
    c.out.push_back("ERR " + key + ": " + set.message);
    return;
  }
  const TSettingDef* def = FindSettingDef(kServerSettingDefs, key);
  std::string stored = value;
  (void)ValidateSetting(*def, stored);  // the stored form of a value just accepted
  c.out.push_back(std::string(def->Key) + " is " + (stored.empty() ? "blank" : stored) +
                  " in kelvsrv.ini now." + kRestartNote);
  Log(ChangeLogPrefix() + "set " + c.args);
}

void SetGame(const TCommandCall& c) {
  if (c.args.size() < 3 || c.args[1] != ' ') {
    c.out.push_back("ERR setgame <letter> <key> <value>");
    return;
  }
  char letter = c.args[0];
  std::string key, value;
  SplitFirstWord(Trim(c.args.substr(2)), &key, &value);
  const TResult set = SetGameSetting(letter, key, value);
  const std::string game(1, UpperChar(letter));
  if (!set.ok()) {
    c.out.push_back("ERR game " + game + " " + key + ": " + set.message);
    return;
  }
  const TSettingDef* def = FindSettingDef(kGameSettingDefs, key);
  std::string stored = value;
  (void)ValidateSetting(*def, stored);  // the stored form of a value just accepted
  c.out.push_back("Game " + game + " " + def->Key + " is " + stored + " in kelvsrv.ini now." +
                  kRestartNote);
  Log(ChangeLogPrefix() + "setgame " + c.args);
}

void AddOrDeleteGame(const TCommandCall& c) {
  TResult done = TResult::Fail(EFailure::kInvalid, c.word + " <letter>, e.g. " + c.word + " B");
  if (c.args.size() == 1) done = c.word == "addgame" ? AddGame(c.args[0]) : DeleteGame(c.args[0]);
  if (!done.ok()) {
    c.out.push_back("ERR " + done.message);
    return;
  }
  const std::string game(1, UpperChar(c.args[0]));
  if (c.word == "addgame") {
    c.out.push_back("Added game " + game + " to kelvsrv.ini (folder games" + plat::kPathSep + game +
                    ", filled from the template at its first visit)." + kRestartNote);
  } else {
    c.out.push_back("Removed game " + game + " from kelvsrv.ini; its folder stays." + kRestartNote);
  }
  Log(ChangeLogPrefix() + c.word + " " + game);
}

// The console's config: the set-up program runs on the console's side (in
// its terminal or a window), so the console reports its start and its end
// here, for the log. Not in help: the console sends it itself.
void NoteConfigRun(const TCommandCall& c) {
  std::string letter, what;
  SplitFirstWord(c.args, &letter, &what);
  if (letter.size() != 1 || what.empty()) return;
  Log(ChangeLogPrefix() + "config " + UpperAscii(letter) + ": kelvcfg " + what);
}

void Broadcast(const TCommandCall& c) {
  if (c.args.empty()) {
    c.out.push_back("broadcast <text>");
    return;
  }
  const int reached = PostBroadcast(c.args);
  Log(ChangeLogPrefix() + "broadcast " + c.args);
  c.out.push_back(Format("Sent to %d caller(s) at the menu or logging in.", reached));
}

// send <#|all> <text>: a caller at the menu sees it at once; one in a game
// when the game is left, or at once when NodeMessagesInGames is on.
void SendToNode(const TCommandCall& c) {
  std::string target, text;
  SplitFirstWord(c.args, &target, &text);
  int index = -1;
  const bool all = SameText(target, "all");
  if (text.empty() || (!all && !ParseConnectionNumber(target, &index))) {
    c.out.push_back("send <#|all> <text>");
    return;
  }
  if (all) {
    const int reached = SendMessageToAll(text);
    Log("console: send all " + text);
    c.out.push_back(Format("Sent to %d caller(s).", reached));
    return;
  }
  if (index < 0 || !SendNodeMessage(index + 1, text)) {
    c.out.push_back("No caller on node " + target + ".");
    return;
  }
  Log("console: send " + std::to_string(index + 1) + " " + text);
  c.out.push_back("Sent to node " + target + ".");
}

// spy and chat take over the console's screen: the console runs them itself.
void NoteScreenCommand(const TCommandCall& c) {
  c.out.push_back(c.word + " opens a screen of its own: type it in a console.");
}

void Restart(const TCommandCall& c) {
  Log(ChangeLogPrefix() + "restart");
  c.out.push_back(Format("Restarting (%d connected; their games save first).", ConnectionCount()));
  RequestRestart();
}

void Shutdown(const TCommandCall& c) {
  Log(ChangeLogPrefix() + "shutdown");
  c.out.push_back("Shutting down.");
  SignalStop();
}

void Bans(const TCommandCall& c) { BanCommand(c.word, c.args, c.out); }

struct TCommandEntry {
  const char* word;
  TCommandHandler handler;
};

const TCommandEntry kCommands[] = {
    {"help", ShowHelp},
    {"?", ShowHelp},
    {"who", ShowWho},
    {"kick", Kick},
    {"games", ShowGames},
    {"users", ShowUsers},
    {"sysop", ChangeAccount},
    {"unsysop", ChangeAccount},
    {"disable", ChangeAccount},
    {"enable", ChangeAccount},
    {"deluser", ChangeAccount},
    {"passwd", SetAccountPassword},
    {"adduser", AddAccount},
    {"reset", ResetGame},
    {"bbs", ManageBBSes},
    {"ban", Bans},
    {"unban", Bans},
    {"bans", Bans},
    {"gamedir", ShowGameDir},
    {"ssh", ShowSsh},
    {"config", NoteWindowCommand},
    {"dos", NoteWindowCommand},
    {"service", NoteWindowCommand},
    {"settings", ShowSettings},
    {"set", SetSetting},
    {"setgame", SetGame},
    {"addgame", AddOrDeleteGame},
    {"delgame", AddOrDeleteGame},
    {"broadcast", Broadcast},
    {"send", SendToNode},
    {"spy", NoteScreenCommand},
    {"chat", NoteScreenCommand},
    {"restart", Restart},
    {"shutdown", Shutdown},
    {"configrun", NoteConfigRun},
};

}  // namespace

void ExecuteCommand(const std::string& commandLine, std::vector<std::string>& out) {
  std::string word, args;
  SplitFirstWord(Trim(commandLine), &word, &args);
  word = LowerAscii(Trim(word));
  if (word.empty()) return;
  for (const TCommandEntry& entry : kCommands) {
    if (word == entry.word) {
      entry.handler(TCommandCall{word, args, out});
      return;
    }
  }
  out.push_back("Unknown command; type help.");
}
