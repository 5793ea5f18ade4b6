#include "server/srvutil/settings.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include "common/text.h"
#include "platform/findprog.h"
#include "platform/fs.h"
#include "server/srvutil/inifile.h"
#include "server/srvutil/log.h"

std::string ServerDir;
namespace {
std::mutex gCfgMu;
TCfgSnapshot& CfgSlot() {
  static TCfgSnapshot current = std::make_shared<const TServerCfg>();
  return current;
}
}  // namespace

TCfgSnapshot CurrentCfg() {
  std::lock_guard<std::mutex> hold(gCfgMu);
  return CfgSlot();
}

void PublishCfg(TServerCfg cfg) {
  TCfgSnapshot fresh = std::make_shared<const TServerCfg>(std::move(cfg));
  std::lock_guard<std::mutex> hold(gCfgMu);
  // The old record is freed by whoever lets go of it last, outside this lock
  // when another holder still has it.
  CfgSlot().swap(fresh);
}

const std::vector<TSettingDef> kServerSettingDefs = {
    {"Name", TSettingKind::Text, "KELV Server"},
    {"TelnetPort", TSettingKind::Port, "23"},
    {"TelnetEnabled", TSettingKind::YesNo, "1"},
    {"RLoginPort", TSettingKind::Port, "513"},
    {"RLoginEnabled", TSettingKind::YesNo, "1"},
    {"Bind", TSettingKind::Text, ""},
    {"MaxConnections", TSettingKind::Number, "32"},
    {"IdleMinutes", TSettingKind::Number, "10"},
    {"AllowNewUsers", TSettingKind::YesNo, "1"},
    {"RLoginAllow", TSettingKind::Text, ""},
    {"BBSSignup", TSettingKind::YesNo, "1"},
    {"PublicAddress", TSettingKind::Text, ""},
    {"Deny", TSettingKind::Text, ""},
    {"Sysops", TSettingKind::Text, ""},
    {"AdminPort", TSettingKind::Port, "2399"},
};

const std::vector<TSettingDef> kServerFileSettingDefs = {
    {"GameExe", TSettingKind::Text, "kelv.exe"},
    {"ConfigExe", TSettingKind::Text, "kelvcfg.exe"},
    {"DOSBox", TSettingKind::Text, "dosbox\\dosbox-x.exe"},
    {"Template", TSettingKind::Text, "template"},
    {"TextDir", TSettingKind::Text, "text"},
    {"LogFile", TSettingKind::Text, "kelvsrv.log"},
    {"MaxPerAddress", TSettingKind::Number, "4"},
    {"BanMinutes", TSettingKind::Number, "10"},
    {"BanFailures", TSettingKind::Number, "5"},
    {"BanConnects", TSettingKind::Number, "30"},
    {"WebPort", TSettingKind::Port, "0"},
    {"WebEnabled", TSettingKind::YesNo, "1"},
    {"WebOrigins", TSettingKind::Text, ""},
    {"WebTrustedProxies", TSettingKind::Text, ""},
    {"SSHPort", TSettingKind::Port, "0"},
    {"SSHEnabled", TSettingKind::YesNo, "1"},
    {"SSHLegacyAlgorithms", TSettingKind::YesNo, "1"},
    {"LogMaxKB", TSettingKind::Number, "0"},
    {"LogKeep", TSettingKind::Number, "5"},
    {"CallerCharset", TSettingKind::Text, "auto"},
};

// Dir has no default here: it depends on the game's letter (GameDirDefault).
const std::vector<TSettingDef> kGameSettingDefs = {
    {"Name", TSettingKind::Text, "Kelvmoor"}, {"Dir", TSettingKind::Text, ""},
    {"MaxNodes", TSettingKind::Number, "20"}, {"TimeLimit", TSettingKind::Number, "60"},
    {"Enabled", TSettingKind::YesNo, "1"},
};

static const char kServerSection[] = "Server";

static std::string GameSection(char letter) { return std::string("Game ") + letter; }
static std::string GameDirDefault(char letter) { return std::string("games\\") + letter; }

// The programs of a new server: on Windows the files beside kelvsrv.exe and
// DOSBox-X in its own folder, elsewhere the names of installed programs.
static bool WindowsNames() { return plat::kProgramSuffix[0] != '\0'; }
static std::string DefaultGameExe() { return std::string("kelv") + plat::kProgramSuffix; }
static std::string DefaultConfigExe() { return std::string("kelvcfg") + plat::kProgramSuffix; }
static std::string DefaultDOSBox() {
  return WindowsNames() ? "dosbox\\dosbox-x.exe" : "dosbox-x";
}

// A program named without a folder is the server folder's file when there
// is one, else the one beside kelvsrv, else the one the PATH finds; a name
// found nowhere stays in the server folder, where error messages name it.
static std::string ResolveProgram(const std::string& value) {
  const std::string name = Trim(value);
  const std::string inServerDir = ResolvePath(name);
  if (name.empty() || name.find_first_of("/\\:") != std::string::npos ||
      plat::FileExists(inServerDir))
    return inServerDir;
  const std::string exe = plat::ExecutablePath();
  const std::string beside = exe.substr(0, exe.find_last_of("/\\") + 1) + name;
  if (plat::FileExists(beside)) return beside;
  std::string found;
  if (plat::FindOnPath(name, &found)) return found;
  return inServerDir;
}

const std::string& DefaultSettingsText() {
  static const std::string text = [] {
    static const char* const lines[] = {
        "; KELV Server settings.  Restart kelvsrv after changing this file.",
        "",
        "[Server]",
        "Name=KELV Server",
        "; listen on these ports (0 or Enabled=0 turns one off)",
        "TelnetPort=23",
        "TelnetEnabled=1",
        "RLoginPort=513",
        "RLoginEnabled=1",
        "; address to listen on (blank = all)",
        "Bind=",
        "MaxConnections=32",
        "; disconnect callers idle this many minutes (0 = never)",
        "IdleMinutes=10",
        "; telnet callers may make their own accounts",
        "AllowNewUsers=1",
        "; rlogin trusts the user name the caller sends, so only let your BBS's address",
        "; connect: a comma separated list of addresses or prefixes (10.0.0.46, 192.168.1.)",
        "; Blank lets anyone in by rlogin; none = only BBSes with a key (below).",
        "RLoginAllow=",
        "; other BBSes may sign up for a key by rlogin with the server user name",
        "; \"register\"; their door then sends the key as the server user name",
        "BBSSignup=1",
        "; the address and rlogin port BBSes use to reach this server, for the",
        "; sign-up screen (bbs.example.com:513)",
        "PublicAddress=",
        "; addresses or prefixes refused on both ports",
        "Deny=",
        "; account names (comma separated) that are sysops: they get the [!] menu option",
        "; that runs kelvcfg.  The console's sysop command does the same.",
        "Sysops=",
        "GameExe=%GAMEEXE%",
        "ConfigExe=%CONFIGEXE%",
        "; DOSBox-X, for the console's DOS prompt (dos <game>); kelv.exe runs IGMs with",
        "; the copy in the dosbox folder beside it",
        "DOSBox=%DOSBOX%",
        "; new game directories are filled from here",
        "Template=template",
        "; the console connects to a running server (a Windows service) on this port,",
        "; on this computer only (0 = off)",
        "AdminPort=2399",
        "; welcome.ans / welcome.asc, goodbye.ans / goodbye.asc",
        "TextDir=text",
        "LogFile=kelvsrv.log",
        "",
        "; One section per game, [Game A] to [Game Z].  Dir is the game directory",
        "; (kelv.ini, the player file and the text files).",
        "[Game A]",
        "Name=Kelvmoor",
        "Dir=%GAMEDIR%",
        "MaxNodes=20",
        "; minutes per visit",
        "TimeLimit=60",
        "Enabled=1",
    };
    // The lines that name programs and folders take this system's names.
    const std::pair<const char*, std::string> native[] = {
        {"%GAMEEXE%", DefaultGameExe()},
        {"%CONFIGEXE%", DefaultConfigExe()},
        {"%DOSBOX%", DefaultDOSBox()},
        {"%GAMEDIR%", std::string("games") + plat::kPathSep + "A"},
    };
    std::string s;
    for (const char* line : lines) {
      std::string text = line;
      for (const auto& n : native) {
        size_t at = text.find(n.first);
        if (at != std::string::npos) text.replace(at, std::strlen(n.first), n.second);
      }
      s += text + "\r\n";
    }
    return s;
  }();
  return text;
}

std::string SettingsPath() { return ServerDir + "kelvsrv.ini"; }

// Reads kelvsrv.ini into `ini`, first writing the default file when there is
// none. False and an error text when the file cannot be written or read.
static bool ReadSettingsFile(TIniFile* ini, std::string* error) {
  std::string path = SettingsPath();
  if (!plat::FileExists(path)) {
    std::string why;
    if (!plat::ReplaceFileAtomic(path, DefaultSettingsText(), &why)) {
      if (error) *error = "unable to write " + path + ": " + why;
      return false;
    }
  }
  std::string content;
  if (!plat::ReadWholeFile(path, &content)) {
    if (error) *error = "unable to read " + path;
    return false;
  }
  ini->Parse(content);
  return true;
}

namespace {

const TSettingDef* FindDefIn(const std::vector<TSettingDef>& defs, const std::string& key) {
  for (const TSettingDef& def : defs) {
    if (SameText(def.Key, key)) return &def;
  }
  return nullptr;
}

// Reads one section's values and notes, for the sysop, every value that is
// not read as it stands and every key that nothing reads.
class TSettingsReader {
 public:
  TSettingsReader(const TIniFile& ini, std::vector<std::string>* warnings)
      : ini_(ini), warnings_(warnings) {}

  void Warn(const std::string& text) {
    if (warnings_) warnings_->push_back("kelvsrv.ini: " + text);
  }

  // A decimal integer; a value that is not one (blank included) reads as
  // the default, with a warning naming the value used.
  int Number(const std::string& section, const char* key, int def) {
    std::string raw;
    if (!ini_.FindValue(section, key, &raw)) return def;
    int32_t n = 0;
    if (TryParseInt(Trim(raw), &n)) return n;
    Warn(Format("[%s] %s=%s is not a number: using %d", section.c_str(), key, raw.c_str(), def));
    return def;
  }

  // Clamps *value into [low, high], with a warning when it had to.
  void Clamp(const std::string& section, const char* key, int* value, int low, int high) {
    int was = *value;
    if (*value < low) *value = low;
    if (*value > high) *value = high;
    if (*value != was)
      Warn(Format("[%s] %s=%d is out of range (%d to %d): using %d", section.c_str(), key, was,
                  low, high, *value));
  }

  // A port outside 0..65535 cannot be opened: it turns the listener off.
  void Port(const std::string& section, const char* key, int* value) {
    if (*value >= 0 && *value <= 65535) return;
    Warn(Format("[%s] %s=%d is not a port (0 to 65535): using 0 (off)", section.c_str(), key,
                *value));
    *value = 0;
  }

  // Yes exactly when the value begins with 1. A value that begins with
  // neither 1 nor 0 (yes, true) reads as no, which a sysop is told.
  bool YesNo(const std::string& section, const char* key, bool def) {
    bool value = ini_.ReadYesNo(section, key, def);
    std::string raw;
    if (ini_.FindValue(section, key, &raw)) {
      std::string t = Trim(raw);
      if (!t.empty() && t[0] != '0' && t[0] != '1')
        Warn("[" + section + "] " + key + "=" + raw + " reads as no: write 1 for yes, 0 for no");
    }
    return value;
  }

  // Warns about every key of the section(s) of that name that no table knows.
  void UnknownKeys(const std::string& section, const std::vector<const std::vector<TSettingDef>*>& tables) {
    std::string current;
    bool inside = false;
    for (const std::string& line : ini_.Lines()) {
      if (IniSectionName(line, &current)) {
        inside = SameText(current, section);
        continue;
      }
      std::string key;
      if (!inside || !IniKeyValue(line, &key, nullptr)) continue;
      bool known = false;
      for (const std::vector<TSettingDef>* table : tables) known = known || FindDefIn(*table, key);
      if (!known) Warn("[" + section + "] " + key + " is not a known setting: ignored");
    }
  }

 private:
  const TIniFile& ini_;
  std::vector<std::string>* warnings_;
};

bool IsGameSection(const std::string& name, char* letter) {
  if (name.size() != 6 || !StartsWithNoCase(name, "Game ")) return false;
  char up = UpperChar(name[5]);
  if (up < 'A' || up > 'Z') return false;
  if (letter) *letter = up;
  return true;
}

}  // namespace

bool ReadSettings(const TIniFile& ini, TServerCfg* out, std::vector<std::string>* warnings,
                  std::string* error) {
  if (!ini.IsText()) {
    if (error)
      *error = SettingsPath() +
               " is not a text file: the server does not start on default settings. Save it as "
               "text (UTF-8 or ANSI) or delete it to get the default file.";
    return false;
  }
  if (!ini.SectionExists(kServerSection)) {
    if (error)
      *error = SettingsPath() +
               " has no [Server] section: the server does not start on default settings. Check "
               "the spelling of the section header, or delete the file to get the default file.";
    return false;
  }
  TSettingsReader rd(ini, warnings);
  const std::string s = kServerSection;
  TServerCfg c;
  c.Name = ini.ReadString(s, "Name", "KELV Server");
  c.TelnetPort = rd.Number(s, "TelnetPort", 23);
  rd.Port(s, "TelnetPort", &c.TelnetPort);
  c.TelnetEnabled = rd.YesNo(s, "TelnetEnabled", true) && c.TelnetPort >= 1;
  c.RLoginPort = rd.Number(s, "RLoginPort", 513);
  rd.Port(s, "RLoginPort", &c.RLoginPort);
  c.RLoginEnabled = rd.YesNo(s, "RLoginEnabled", true) && c.RLoginPort >= 1;
  c.Bind = Trim(ini.ReadString(s, "Bind", ""));
  // Each connection costs a slot and a thread: more than the editor allows
  // is more than the server is made to serve (a huge value would exhaust
  // the memory before the first caller).
  c.MaxConnections = rd.Number(s, "MaxConnections", 32);
  rd.Clamp(s, "MaxConnections", &c.MaxConnections, 1, 1000);
  c.IdleMinutes = rd.Number(s, "IdleMinutes", 10);
  rd.Clamp(s, "IdleMinutes", &c.IdleMinutes, 0, 1440);
  c.AllowNewUsers = rd.YesNo(s, "AllowNewUsers", true);
  c.RLoginAllow = SplitList(ini.ReadString(s, "RLoginAllow", ""));
  c.BBSSignup = rd.YesNo(s, "BBSSignup", true);
  c.PublicAddress = Trim(ini.ReadString(s, "PublicAddress", ""));
  c.Deny = SplitList(ini.ReadString(s, "Deny", ""));
  c.Sysops = SplitList(ini.ReadString(s, "Sysops", ""));
  c.GameExe = ResolveProgram(ini.ReadString(s, "GameExe", DefaultGameExe()));
  c.ConfigExe = ResolveProgram(ini.ReadString(s, "ConfigExe", DefaultConfigExe()));
  c.DOSBox = ResolveProgram(ini.ReadString(s, "DOSBox", DefaultDOSBox()));
  c.Template = ResolveDir(ini.ReadString(s, "Template", "template"));
  c.AdminPort = rd.Number(s, "AdminPort", 2399);
  rd.Port(s, "AdminPort", &c.AdminPort);
  c.TextDir = ResolveDir(ini.ReadString(s, "TextDir", "text"));
  // A blank LogFile means no log file. Resolved as a path it would name the
  // server folder itself; an empty field says "no file" to every reader.
  std::string logFile = ini.ReadString(s, "LogFile", "kelvsrv.log");
  c.LogFile = Trim(logFile).empty() ? "" : ResolvePath(logFile);
  c.CallerCharset = CharsetModeFromText(ini.ReadString(s, "CallerCharset", "auto"));
  // Not in the default file: a missing key takes its default, and its
  // presence is what makes the guard cover loopback callers too.
  c.GuardLoopback = false;
  auto guardKey = [&](const char* key, int def) {
    std::string value;
    if (ini.FindValue(s, key, &value) && !Trim(value).empty()) c.GuardLoopback = true;
    return std::max(0, rd.Number(s, key, def));
  };
  c.MaxPerAddress = guardKey("MaxPerAddress", 4);
  c.BanMinutes = guardKey("BanMinutes", 10);
  c.BanFailures = guardKey("BanFailures", 5);
  c.BanConnects = guardKey("BanConnects", 30);
  c.WebPort = rd.Number(s, "WebPort", 0);
  c.WebEnabled = ini.ReadYesNo(s, "WebEnabled", true) && c.WebPort >= 1 && c.WebPort <= 65535;
  c.WebOrigins = SplitList(ini.ReadString(s, "WebOrigins", ""));
  c.WebTrustedProxies = SplitList(ini.ReadString(s, "WebTrustedProxies", ""));
  c.SSHPort = rd.Number(s, "SSHPort", 0);
  c.SSHEnabled = ini.ReadYesNo(s, "SSHEnabled", true) && c.SSHPort >= 1 && c.SSHPort <= 65535;
  c.SSHLegacyAlgorithms = ini.ReadYesNo(s, "SSHLegacyAlgorithms", true);
  c.LogMaxKB = rd.Number(s, "LogMaxKB", 0);
  rd.Clamp(s, "LogMaxKB", &c.LogMaxKB, 0, 1024 * 1024);
  c.LogKeep = rd.Number(s, "LogKeep", 5);
  rd.Clamp(s, "LogKeep", &c.LogKeep, 1, 99);
  rd.UnknownKeys(s, {&kServerSettingDefs, &kServerFileSettingDefs});

  // Sections the server does not know are reported once each.
  std::vector<std::string> seen;
  for (const std::string& line : ini.Lines()) {
    std::string name;
    if (!IniSectionName(line, &name) || SameText(name, kServerSection) ||
        IsGameSection(name, nullptr))
      continue;
    bool again = false;
    for (const std::string& n : seen) again = again || SameText(n, name);
    if (again) continue;
    seen.push_back(name);
    rd.Warn("section [" + name + "] is not known (only [Server] and [Game A] to [Game Z]): ignored");
  }

  for (char letter = 'A'; letter <= 'Z'; letter++) {
    std::string g = GameSection(letter);
    if (!ini.SectionExists(g)) continue;
    TGameCfg game;
    game.Letter = letter;
    game.Name = ini.ReadString(g, "Name", "Kelvmoor");
    // A blank Dir would make the server folder itself the game folder, where
    // the template and the node folders would be poured; use the default.
    std::string dir = ini.ReadString(g, "Dir", "");
    game.Dir = ResolveDir(Trim(dir).empty() ? GameDirDefault(letter) : dir);
    game.MaxNodes = rd.Number(g, "MaxNodes", 20);
    rd.Clamp(g, "MaxNodes", &game.MaxNodes, 1, 250);
    game.TimeLimit = rd.Number(g, "TimeLimit", 60);
    rd.Clamp(g, "TimeLimit", &game.TimeLimit, 1, 1440);
    game.Enabled = rd.YesNo(g, "Enabled", true);
    rd.UnknownKeys(g, {&kGameSettingDefs});
    c.Games.push_back(game);
  }
  if (out) *out = std::move(c);
  return true;
}

bool LoadSettings(std::string* error) {
  TIniFile ini;
  if (!ReadSettingsFile(&ini, error)) return false;
  TServerCfg c;
  std::vector<std::string> warnings;
  if (!ReadSettings(ini, &c, &warnings, error)) return false;
  const std::string logPath = c.LogFile;
  const int logMaxKB = c.LogMaxKB, logKeep = c.LogKeep;
  PublishCfg(std::move(c));
  SetLogFile(logPath);
  SetLogRotation(static_cast<long long>(logMaxKB) * 1024, logKeep);
  for (const std::string& w : warnings) Log("warning: " + w);
  return true;
}

int CheckSettings(std::vector<std::string>& out) {
  const std::string path = SettingsPath();
  if (!plat::FileExists(path)) {
    if (plat::DirExists(path)) {
      out.push_back("kelvsrv.ini: " + path + " is a folder");
      return 1;
    }
    out.push_back("kelvsrv.ini: " + path + " does not exist; the server will write the default file");
    return 0;
  }
  std::string content;
  if (!plat::ReadWholeFile(path, &content)) {
    out.push_back("kelvsrv.ini: unable to read " + path);
    return 1;
  }
  TIniFile ini(content);
  std::vector<std::string> warnings;
  std::string error;
  if (!ReadSettings(ini, nullptr, &warnings, &error)) {
    out.push_back("kelvsrv.ini: " + error);
    return 1;
  }
  for (const std::string& w : warnings) out.push_back(w);
  return warnings.empty() ? 0 : 1;
}

TCharsetMode CharsetModeFromText(const std::string& value) {
  const std::string v = LowerAscii(Trim(value));
  if (v == "cp437" || v == "437") return TCharsetMode::Cp437;
  if (v == "utf8" || v == "utf-8") return TCharsetMode::Utf8;
  return TCharsetMode::Auto;
}

const TGameCfg* FindGame(const TServerCfg& cfg, char letter) {
  char up = UpperChar(letter);
  for (const TGameCfg& game : cfg.Games) {
    if (game.Letter == up) return &game;
  }
  return nullptr;
}

void ListSettings(std::vector<std::string>& lines) {
  // The running record is left alone: other threads read it. A file that
  // cannot be written or read is listed as the defaults would be.
  TIniFile ini;
  if (!ReadSettingsFile(&ini, nullptr)) ini.Parse(DefaultSettingsText());
  for (const TSettingDef& def : kServerSettingDefs) {
    std::string value;
    if (def.Kind == TSettingKind::YesNo) {
      value = ini.ReadYesNo(kServerSection, def.Key, std::string(def.Default) == "1") ? "1" : "0";
    } else {
      value = ini.ReadString(kServerSection, def.Key, def.Default);
    }
    lines.push_back(std::string("S\t") + def.Key + "\t" + value);
  }
  for (char letter = 'A'; letter <= 'Z'; letter++) {
    std::string g = GameSection(letter);
    if (!ini.SectionExists(g)) continue;
    lines.push_back(Format(
        "G\t%c\t%s\t%s\t%s\t%s\t%s", letter, ini.ReadString(g, "Name", "Kelvmoor").c_str(),
        ini.ReadString(g, "Dir", GameDirDefault(letter)).c_str(),
        ini.ReadString(g, "MaxNodes", "20").c_str(), ini.ReadString(g, "TimeLimit", "60").c_str(),
        ini.ReadYesNo(g, "Enabled", true) ? "1" : "0"));
  }
}
