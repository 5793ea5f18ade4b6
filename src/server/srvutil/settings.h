// kelvsrv.ini: the settings definitions, the shared settings record, the
// listing and the edit operations, and the path and address-list helpers.
#pragma once
#include <atomic>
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
extern const std::vector<TSettingDef> kGameSettingDefs;    // 5

// A yes/no that one thread may change while others read it (a game's Enabled,
// cleared by the console's reset while sessions show the menu). Reads like a
// bool; a copy takes the value of the moment.
class TSharedFlag {
 public:
  TSharedFlag(bool on = false) : on_(on) {}
  TSharedFlag(const TSharedFlag& other) : on_(other.on_.load()) {}
  TSharedFlag& operator=(const TSharedFlag& other) {
    on_.store(other.on_.load());
    return *this;
  }
  TSharedFlag& operator=(bool on) {
    on_.store(on);
    return *this;
  }
  operator bool() const { return on_.load(); }

 private:
  std::atomic<bool> on_;
};

struct TGameCfg {
  char Letter = 'A';
  std::string Name;
  std::string Dir;  // resolved, ends in a path separator
  int MaxNodes = 20;
  int TimeLimit = 60;
  TSharedFlag Enabled = true;
};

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
  std::vector<TGameCfg> Games;
};

// The server folder, ending in a path separator. Set by the program entry.
extern std::string ServerDir;
// The shared settings record: written by LoadSettings during start-up, before
// other threads run, and only read afterwards.
extern TServerCfg Cfg;

std::string SettingsPath();
// Writes the default file when missing, then fills Cfg. False and an error
// text when the default file cannot be written.
bool LoadSettings(std::string* error = nullptr);
// The exact bytes of the default settings file.
const std::string& DefaultSettingsText();

int FindGame(char letter);  // index into Cfg.Games, or -1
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
