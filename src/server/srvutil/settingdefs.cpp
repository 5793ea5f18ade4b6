// Every setting of kelvsrv.ini, described once. The default file's newer
// lines, the reading and its warnings, kelvsrv -check, the console's set and
// the settings editor all walk these tables, so a setting added here is
// offered by every one of them; settings_test checks that none is missed.
//
// A new [Server] setting is one entry at the end of kServerSettingDefs:
//   {Key, Kind, Default, Min, Max, Label, Help}
// (Min and Max for a Number, or a Port that may be 0; Help is one line of at
// most 76 characters: the editor shows it on an 80-column screen and the
// default file writes it as the setting's comment).
#include "server/srvutil/settings.h"

#include "common/text.h"

const std::vector<TSettingDef> kServerSettingDefs = {
    // The settings of the first edition, in the editor's and the listing's order.
    {"Name", TSettingKind::Text, "KELV Server", 0, 0, "Server name",
     "Shown on the log-in screen and the game menu."},
    {"TelnetPort", TSettingKind::Port, "23", 1, 65535, "Telnet port",
     "Players connect here with a telnet program (23 is the usual port)."},
    {"TelnetEnabled", TSettingKind::YesNo, "1", 0, 0, "Telnet on",
     "No = no telnet; BBSes can still connect by rlogin."},
    {"RLoginPort", TSettingKind::Port, "513", 1, 65535, "RLogin port",
     "BBS doors connect here (513 is the usual port)."},
    {"RLoginEnabled", TSettingKind::YesNo, "1", 0, 0, "RLogin on",
     "No = no BBS doors, telnet only."},
    {"Bind", TSettingKind::Text, "", 0, 0, "Listen on address",
     "Blank = all of this computer's addresses."},
    {"MaxConnections", TSettingKind::Number, "32", 1, 1000, "Most connections",
     "How many can be connected at once."},
    {"IdleMinutes", TSettingKind::Number, "10", 0, 1440, "Idle time-out (minutes)",
     "Disconnect players who type nothing for this long (0 = never).",
     "minutes from 0 (never) to 1440"},
    {"AllowNewUsers", TSettingKind::YesNo, "1", 0, 0, "Telnet players make accounts",
     "No = only accounts you make (adduser) can log in by telnet."},
    {"RLoginAllow", TSettingKind::Text, "", 0, 0, "RLogin without a key from",
     "BBS addresses, comma separated (10.0.0.46). Blank = anyone; none = keys only."},
    {"BBSSignup", TSettingKind::YesNo, "1", 0, 0, "BBSes may sign up",
     "Yes = a BBS gets a key by rlogin with the server user name \"register\"."},
    {"PublicAddress", TSettingKind::Text, "", 0, 0, "Address for BBSes",
     "Shown on the sign-up screen: host and rlogin port (bbs.example.com:513)."},
    {"Deny", TSettingKind::Text, "", 0, 0, "Refused addresses",
     "Addresses, or prefixes ending in a dot (10.0.0.), comma separated."},
    {"Sysops", TSettingKind::Text, "", 0, 0, "Sysops",
     "Account names, comma separated: they get the [!] game set-up option."},
    {"AdminPort", TSettingKind::Port, "2399", 0, 65535, "Console port",
     "This computer only: how the console reaches a server running as a service.",
     "a port is a number from 1 to 65535"},

    // Programs and folders. The programs' defaults are this system's names
    // (DefaultSettingValue); the text here is the Windows one.
    {"GameExe", TSettingKind::Text, "kelv.exe", 0, 0, "Game program",
     "The game a visit runs (from the server folder, or a full path)."},
    {"ConfigExe", TSettingKind::Text, "kelvcfg.exe", 0, 0, "Set-up program",
     "The game set-up program for sysops and the config command."},
    {"DOSBox", TSettingKind::Text, "dosbox\\dosbox-x.exe", 0, 0, "DOSBox-X program",
     "DOSBox-X, for the console's DOS prompt (dos <game>)."},
    {"Template", TSettingKind::Text, "template", 0, 0, "Template folder",
     "New game folders are filled from here."},
    {"TextDir", TSettingKind::Text, "text", 0, 0, "Screens folder",
     "Where welcome.ans / .asc and goodbye.ans / .asc are kept."},
    {"LogFile", TSettingKind::Text, "kelvsrv.log", 0, 0, "Log file",
     "The server's log (blank = no log file, the console still shows it)."},

    // Callers who come too often or guess passwords. A blank value (as the
    // default file has it) takes the default and leaves callers from this
    // computer alone; any value given guards them too.
    {"MaxPerAddress", TSettingKind::Number, "4", 0, 1000, "Most from one address",
     "Callers at once from one address (0 = any). Blank = 4, local callers exempt.", nullptr, ""},
    {"BanMinutes", TSettingKind::Number, "10", 0, 525600, "Ban minutes",
     "How long a banned address is refused (0 = no bans). Blank = 10.", nullptr, ""},
    {"BanFailures", TSettingKind::Number, "5", 0, 1000, "Ban after wrong passwords",
     "Wrong passwords in 10 minutes that ban an address (0 = never). Blank = 5.", nullptr, ""},
    {"BanConnects", TSettingKind::Number, "30", 0, 100000, "Ban after connections",
     "Connections in one minute that ban an address (0 = never). Blank = 30.", nullptr, ""},
    {"MaxPerBBS", TSettingKind::Number, "8", 0, 1000, "Most from one BBS",
     "Players at once who come in with one BBS's key (0 = any)."},
    {"IPv6PrefixLength", TSettingKind::Number, "64", 48, 128, "IPv6 network bits",
     "An IPv6 caller is counted and banned by a network of this many bits."},
    {"NodeMessagesInGames", TSettingKind::YesNo, "0", 0, 0, "Messages in games",
     "Yes = a sysop's message reaches a caller in a game at once (bottom row)."},

    // The web terminal.
    {"WebPort", TSettingKind::Port, "0", 0, 65535, "Web port",
     "Players can play in a web browser on this port (0 = off).",
     "a port is a number from 0 (off) to 65535"},
    {"WebEnabled", TSettingKind::YesNo, "1", 0, 0, "Web terminal on",
     "No = the web terminal stays off even with a web port."},
    {"WebOrigins", TSettingKind::Text, "", 0, 0, "Web pages allowed",
     "Other web pages that may open the web terminal (comma separated)."},
    {"WebTrustedProxies", TSettingKind::Text, "", 0, 0, "Trusted web proxies",
     "Proxies whose X-Forwarded-For address is believed (comma separated)."},

    // SSH callers: an encrypted way in.
    {"SSHPort", TSettingKind::Port, "0", 0, 65535, "SSH port",
     "Players can connect by SSH on this port (0 = off).",
     "a port is a number from 0 (off) to 65535"},
    {"SSHEnabled", TSettingKind::YesNo, "1", 0, 0, "SSH on",
     "No = SSH stays off even with an SSH port."},
    {"SSHLegacyAlgorithms", TSettingKind::YesNo, "1", 0, 0, "Older SSH clients",
     "Yes = also offer the older algorithms some BBS terminal programs need."},

    // The log and the callers' character set. A new server's log is
    // rotated; a file without the key keeps growing as it always did.
    {"LogMaxKB", TSettingKind::Number, "0", 0, 1048576, "Log size (KB)",
     "Start a new log when it grows past this many KB (0 = never).", nullptr, "1024"},
    {"LogKeep", TSettingKind::Number, "5", 1, 99, "Old logs kept",
     "How many old logs are kept: kelvsrv.log.1 (newest) and on."},
    {"CallerCharset", TSettingKind::Text, "auto", 0, 0, "Callers' characters",
     "How callers' screens are written: auto (ask), cp437 or utf8.", "auto, cp437 or utf8",
     nullptr, "auto,cp437,437,utf8,utf-8"},
};

// Dir has no default here: it depends on the game's letter (GameDirDefault).
const std::vector<TSettingDef> kGameSettingDefs = {
    {"Name", TSettingKind::Text, "Kelvmoor", 0, 0, "Game name", "Shown on the game menu."},
    {"Dir", TSettingKind::Text, "", 0, 0, "Folder",
     "Its players and settings (a folder in the server folder, or a full path)."},
    {"MaxNodes", TSettingKind::Number, "20", 1, 250, "Players at once",
     "How many can play this game at the same time.", "from 1 to 250"},
    {"TimeLimit", TSettingKind::Number, "60", 1, 1440, "Minutes per visit",
     "How long a player can stay in the game each visit.", "minutes from 1 to 1440"},
    {"Enabled", TSettingKind::YesNo, "1", 0, 0, "Open", "No = the game shows as closed on the menu."},
};

const std::vector<TSettingDef> kGameFileSettingDefs = {
    {"RedrawKey", TSettingKind::Text, "", 0, 0, "Redraw key",
     "The key a game redraws its screen on (^L, Enter, Esc or one character); blank = none."},
};


const TSettingDef* FindSettingDef(const std::vector<TSettingDef>& defs, const std::string& key) {
  for (const TSettingDef& def : defs) {
    if (SameText(def.Key, key)) return &def;
  }
  return nullptr;
}
