// kelvsrv.ini: the settings definitions, the shared settings record, the
// listing and the edit operations, and the path and address-list helpers.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"

// The server's version, as callers, consoles and the log see it.
constexpr const char* kServerVersion = "1.4.2";

enum class TSettingKind { Text, Port, Number, YesNo };

// One setting, described once (settingdefs.cpp): what the default file, the
// reading, -check, the console's set and the settings editor all go by.
struct TSettingDef {
  const char* Key;  // canonical spelling in the file
  TSettingKind Kind;
  const char* Default;  // used when the key is missing
  // Number: the values accepted by an edit, and the range a value in the file
  // is clamped into. Port: 1 to 65535 unless Min is 0 (a port that may be off).
  int Min = 0;
  int Max = 0;
  const char* Label = nullptr;  // the settings editor's name for it
  const char* Help = nullptr;   // one line: the editor's help and the default file's comment
  // An edit's answer for a value out of range, when not "from Min to Max".
  const char* RangeError = nullptr;
  // What a new default file writes, when not Default (blank: take the default).
  const char* FileValue = nullptr;
  // Text: the words accepted (comma separated, any case); null: any text.
  const char* Choices = nullptr;
};

// Every [Server] setting, in the listing's and the editor's order: the
// first 15 are the first edition's, in its order.
extern const std::vector<TSettingDef> kServerSettingDefs;
extern const std::vector<TSettingDef> kGameSettingDefs;  // Name, Dir, MaxNodes, TimeLimit, Enabled
// The definition of that key (any case) in `defs`, or null.
const TSettingDef* FindSettingDef(const std::vector<TSettingDef>& defs, const std::string& key);
// The value a new default file writes for a server setting: this system's
// program names, a blank for settings whose blank means "the default".
std::string DefaultFileValue(const TSettingDef& def);
// Game keys read from the file only (not listed or set by the console).
extern const std::vector<TSettingDef> kGameFileSettingDefs;

struct TGameCfg {
  char Letter = 'A';
  std::string Name;
  std::string Dir;  // resolved, ends in a path separator
  int MaxNodes = 20;
  int TimeLimit = 60;
  bool Enabled = true;  // as the file says; a reset closes a game for a while (slots.h)
  // The key that makes the game draw its screen again (after a sysop's
  // chat): "^L", "Enter", "Esc" or one character; empty: none.
  std::string RedrawKey;
};

// How callers' terminals are written to: code page 437 bytes as they are
// (the usual BBS terminals), or UTF-8; Auto asks each terminal.
enum class TCharsetMode { Auto, Cp437, Utf8 };
// The mode a CallerCharset value names ("auto", "cp437", "utf8", any case);
// anything else is Auto.
TCharsetMode CharsetModeFromText(const std::string& value);

struct TServerCfg {
  std::string Name;
  int TelnetPort = 23;
  int RLoginPort = 513;
  bool TelnetEnabled = true;
  bool RLoginEnabled = true;
  std::string Bind;
  int MaxConnections = 32;
  int IdleMinutes = 10;
  bool AllowNewUsers = true;
  std::vector<std::string> RLoginAllow;
  bool BBSSignup = true;
  std::string PublicAddress;
  std::vector<std::string> Deny;
  std::vector<std::string> Sysops;
  std::string GameExe, ConfigExe, DOSBox;
  std::string Template;  // ends in a separator
  int AdminPort = 2399;
  std::string TextDir;  // ends in a separator
  std::string LogFile;
  // Hostile callers: at most MaxPerAddress connections from one address (0 =
  // no limit); an address that fails BanFailures passwords in 10 minutes or opens
  // more than BanConnects connections in a minute is refused for BanMinutes
  // (0 turns each off). Loopback addresses are left alone unless one of these
  // keys is in the file (GuardLoopback).
  int MaxPerAddress = 4;
  int BanMinutes = 10;
  int BanFailures = 5;
  int BanConnects = 30;
  bool GuardLoopback = false;
  // Players of one BBS (one key) at once; 0 = no cap. Players with a key are
  // not held to MaxPerAddress, since they all come from the BBS's address.
  int MaxPerBBS = 8;
  // An IPv6 caller is counted and banned by the network of this many leading
  // bits (a home gets a whole /64 and picks addresses from it at will).
  int IPv6PrefixLength = 64;
  // The web terminal: a page and a WebSocket on WebPort (0: off).
  int WebPort = 0;
  bool WebEnabled = true;
  std::vector<std::string> WebOrigins;         // accepted besides the page's own
  std::vector<std::string> WebTrustedProxies;  // whose X-Forwarded-For is believed
  // SSH callers on SSHPort (0: off). SSHLegacyAlgorithms adds the key
  // exchanges, ciphers and MACs that older BBS terminal programs need.
  int SSHPort = 0;
  bool SSHEnabled = true;
  bool SSHLegacyAlgorithms = true;
  int LogMaxKB = 0;  // the log is rotated when it would grow past this (0 = never)
  int LogKeep = 5;   // rotated files kept: kelvsrv.log.1 (newest) to .LogKeep
  TCharsetMode CallerCharset = TCharsetMode::Auto;
  // A sysop's message to a caller in a game shows at once on the bottom row;
  // otherwise when the caller is back at the menu.
  bool NodeMessagesInGames = false;
  std::vector<TGameCfg> Games;
};

// The server folder, ending in a path separator. Set by the program entry.
extern std::string ServerDir;
// Why ServerDir is that folder when the program chose it over its own (shown
// with the start's first log line); empty otherwise.
extern std::string ServerDirNote;

// The settings in force are published as an immutable snapshot: a restart
// publishes a new one while sessions and console commands go on reading the
// one they took, which stays alive for as long as anyone holds it. Take one
// snapshot for one piece of work, so it sees one consistent record.
using TCfgSnapshot = std::shared_ptr<const TServerCfg>;
// Never null: before the first LoadSettings, a record of defaults.
TCfgSnapshot CurrentCfg();
void PublishCfg(TServerCfg cfg);

std::string SettingsPath();
class TIniFile;
// The settings of a parsed kelvsrv.ini, into *out when given. Every value not
// read as written (not a number, out of range, a yes/no that reads as no)
// and every key or section nothing reads adds a line to *warnings. A
// kInvalid failure saying what to do when the file is not text or has no
// [Server] section: the server must not start on defaults that the file did
// not mean.
TResult ReadSettings(const TIniFile& ini, TServerCfg* out, std::vector<std::string>* warnings);
// Writes the default file when missing, then reads it, publishes the result
// and logs each warning. Fails with kWrite or kRead (and the cause) when the
// default file cannot be written or the file read, and as ReadSettings does.
TResult LoadSettings();
// kelvsrv -check: reads the file as a start would, without writing anything,
// and appends every warning or error to `out`. 0 when there is none.
int CheckSettings(std::vector<std::string>& out);
// The exact bytes of the default settings file.
const std::string& DefaultSettingsText();

// The game of that letter (any case) in `cfg`, or null.
const TGameCfg* FindGame(const TServerCfg& cfg, char letter);
void ListSettings(std::vector<std::string>& lines);

// Checks a value for the setting and puts it in its stored form (trimmed, a
// yes/no as 1 or 0). kInvalid with what is allowed when it does not fit.
TResult ValidateSetting(const TSettingDef& def, std::string& value);
// The edits of kelvsrv.ini; the running settings record is not touched.
// Each fails, changing nothing, with kNotFound (no such setting or game),
// kInvalid (a value or letter that does not fit), kExists (a game already
// there), kRefused (a file that is not text or has no [Server] section) or
// kRead/kWrite with the system's cause.
TResult SetServerSetting(const std::string& key, const std::string& value);
TResult SetGameSetting(char letter, const std::string& key, const std::string& value);
TResult AddGame(char letter);
TResult DeleteGame(char letter);

// A settings value as a full path: used unchanged when absolute (it begins
// with a slash or a backslash, or its second character is ':'), else appended
// to ServerDir; slashes and backslashes both become the platform's separator.
std::string ResolvePath(const std::string& path);
// ResolvePath, ending in a path separator (Template, TextDir, a game's Dir).
std::string ResolveDir(const std::string& path);
std::vector<std::string> SplitList(const std::string& value);
bool AddressMatches(const std::string& address, const std::vector<std::string>& list);
// The Bind setting: blank (every address, IPv6 and IPv4) or addresses, IPv4
// or IPv6 with or without brackets, separated by commas. Gives the canonical
// texts (none for blank); false with the first bad entry named in `bad`.
bool ParseBindList(const std::string& bind, std::vector<std::string>* addrs, std::string* bad);

// Minutes as the server counts them, in milliseconds (60000). The environment
// variable KELVSRV_MINUTE_MS may shorten it for tests of idle time-outs.
int MinuteMs();
// The value MinuteMs takes from that variable's text: a positive decimal
// integer, else (missing, zero, negative, not a number) 60000.
int MinuteMsFromText(const char* text);
