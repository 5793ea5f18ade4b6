// kelvsrv.ini: the settings definitions, the shared settings record, the
// listing and the edit operations, and the path and address-list helpers.
#pragma once
#include <memory>
#include <string>
#include <vector>

// The server's version, as callers, consoles and the log see it.
constexpr const char* kServerVersion = "1.4.2";

enum class TSettingKind { Text, Port, Number, YesNo };

struct TSettingDef {
  const char* Key;
  TSettingKind Kind;
  const char* Default;
};

extern const std::vector<TSettingDef> kServerSettingDefs;  // 15, in listing order
// The other keys [Server] may hold: read at start, changed only by editing the
// file, not listed or set by the console. Together with the 15 above they are
// every key the server knows.
extern const std::vector<TSettingDef> kServerFileSettingDefs;
extern const std::vector<TSettingDef> kGameSettingDefs;    // 5

struct TGameCfg {
  char Letter = 'A';
  std::string Name;
  std::string Dir;  // resolved, ends in a path separator
  int MaxNodes = 20;
  int TimeLimit = 60;
  bool Enabled = true;  // as the file says; a reset closes a game for a while (slots.h)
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
  // no limit); an address that fails BanFailures passwords in a row or opens
  // more than BanConnects connections in a minute is refused for BanMinutes
  // (0 turns each off). Loopback addresses are left alone unless one of these
  // keys is in the file (GuardLoopback).
  int MaxPerAddress = 4;
  int BanMinutes = 10;
  int BanFailures = 5;
  int BanConnects = 30;
  bool GuardLoopback = false;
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
  std::vector<TGameCfg> Games;
};

// The server folder, ending in a path separator. Set by the program entry.
extern std::string ServerDir;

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
// and every key or section nothing reads adds a line to *warnings. False and
// an error text when the file is not text or has no [Server] section: the
// server must not start on defaults that the file did not mean.
bool ReadSettings(const TIniFile& ini, TServerCfg* out, std::vector<std::string>* warnings,
                  std::string* error);
// Writes the default file when missing, then reads it, publishes the result
// and logs each warning. False and an error text when the default file
// cannot be written or the file cannot be read as settings.
bool LoadSettings(std::string* error = nullptr);
// kelvsrv -check: reads the file as a start would, without writing anything,
// and appends every warning or error to `out`. 0 when there is none.
int CheckSettings(std::vector<std::string>& out);
// The exact bytes of the default settings file.
const std::string& DefaultSettingsText();

// The game of that letter (any case) in `cfg`, or null.
const TGameCfg* FindGame(const TServerCfg& cfg, char letter);
void ListSettings(std::vector<std::string>& lines);

std::string ValidateSetting(const TSettingDef& def, std::string& value);
std::string SetServerSetting(const std::string& key, const std::string& value);
std::string SetGameSetting(char letter, const std::string& key, const std::string& value);
std::string AddGame(char letter);
std::string DeleteGame(char letter);

// A settings value as a full path: used unchanged when absolute (it begins
// with a slash or a backslash, or its second character is ':'), else appended
// to ServerDir; slashes and backslashes both become the platform's separator.
std::string ResolvePath(const std::string& path);
// ResolvePath, ending in a path separator (Template, TextDir, a game's Dir).
std::string ResolveDir(const std::string& path);
std::vector<std::string> SplitList(const std::string& value);
bool AddressMatches(const std::string& address, const std::vector<std::string>& list);

// Minutes as the server counts them, in milliseconds (60000). The environment
// variable KELVSRV_MINUTE_MS may shorten it for tests of idle time-outs.
int MinuteMs();
// The value MinuteMs takes from that variable's text: a positive decimal
// integer, else (missing, zero, negative, not a number) 60000.
int MinuteMsFromText(const char* text);
