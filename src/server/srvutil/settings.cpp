#include "server/srvutil/settings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "common/guarded.h"
#include "common/text.h"
#include "platform/findprog.h"
#include "platform/fs.h"
#include "platform/netaddr.h"
#include "server/srvutil/inifile.h"
#include "server/srvutil/log.h"

std::string ServerDir;
std::string ServerDirNote;
namespace {
// The published settings record: replaced whole, never changed in place.
struct TCfgCell {
  TMutex mu;
  TCfgSnapshot current GUARDED_BY(mu) = std::make_shared<const TServerCfg>();
};
TCfgCell& Cell() {
  static TCfgCell* cell = new TCfgCell;  // never freed: sessions may read it at exit
  return *cell;
}
}  // namespace

TCfgSnapshot CurrentCfg() {
  TCfgCell& cell = Cell();
  TMutexHold hold(cell.mu);
  return cell.current;
}

void PublishCfg(TServerCfg cfg) {
  TCfgSnapshot fresh = std::make_shared<const TServerCfg>(std::move(cfg));
  TCfgCell& cell = Cell();
  TMutexHold hold(cell.mu);
  // The old record is freed by whoever lets go of it last: here after the
  // lock when no one else still has it.
  cell.current.swap(fresh);
}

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

// A setting's default as this system has it: the programs' names differ.
static std::string NativeDefault(const TSettingDef& def) {
  const std::string key = def.Key;
  if (key == "GameExe") return DefaultGameExe();
  if (key == "ConfigExe") return DefaultConfigExe();
  if (key == "DOSBox") return DefaultDOSBox();
  return def.Default;
}

std::string DefaultFileValue(const TSettingDef& def) {
  return def.FileValue ? def.FileValue : NativeDefault(def);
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
    // The settings that came after the first edition follow its lines,
    // which stay as they were, in a second [Server] section: each with its
    // help line as the comment.
    std::string newer;
    for (const TSettingDef& def : kServerSettingDefs) {
      if (s.find(std::string("\r\n") + def.Key + "=") != std::string::npos) continue;
      if (def.Help) newer += std::string("; ") + def.Help + "\r\n";
      newer += std::string(def.Key) + "=" + DefaultFileValue(def) + "\r\n";
    }
    if (!newer.empty()) {
      s += "\r\n; More server settings (the [Server] section goes on here).\r\n[Server]\r\n";
      s += newer;
    }
    return s;
  }();
  return text;
}

std::string SettingsPath() { return ServerDir + "kelvsrv.ini"; }

// Reads kelvsrv.ini into `ini`, first writing the default file when there is
// none. A kWrite or kRead failure with the cause when the file cannot be
// written or read.
static TResult ReadSettingsFile(TIniFile* ini) {
  std::string path = SettingsPath();
  if (!plat::FileExists(path)) {
    std::string why;
    if (!plat::ReplaceFileAtomic(path, DefaultSettingsText(), &why))
      return TResult::Fail(EFailure::kWrite, "unable to write " + path + ": " + why);
  }
  std::string content;
  if (!plat::ReadWholeFile(path, &content)) {
    return TResult::Fail(EFailure::kRead, FailureText("unable to read", path,
                                                      plat::SysErrorText(plat::LastSysError())));
  }
  ini->Parse(content);
  return TResult::Ok();
}

namespace {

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

  // The reading of a described setting: its definition gives the default
  // and, for a number, the range. Each definition read is noted, so that
  // one that nothing reads shows up (Unread).
  const TSettingDef& Def(const std::vector<TSettingDef>& defs, const char* key) {
    const TSettingDef* def = FindSettingDef(defs, key);
    if (!def) {
      static const TSettingDef undescribed{"", TSettingKind::Text, ""};
      Warn(std::string(key) + " is read but not described: a fault of this program");
      return undescribed;
    }
    read_.push_back(def);
    return *def;
  }
  std::string Str(const std::string& section, const std::vector<TSettingDef>& defs,
                  const char* key) {
    const TSettingDef& def = Def(defs, key);
    return ini_.ReadString(section, key, NativeDefault(def));
  }
  int Int(const std::string& section, const std::vector<TSettingDef>& defs, const char* key) {
    const TSettingDef& def = Def(defs, key);
    // A setting the new file leaves blank takes its default when blank.
    std::string raw;
    if (def.FileValue && !*def.FileValue && ini_.FindValue(section, key, &raw) &&
        Trim(raw).empty())
      return std::atoi(def.Default);
    int value = Number(section, key, std::atoi(def.Default));
    if (def.Kind == TSettingKind::Port)
      Port(section, key, &value);
    else
      Clamp(section, key, &value, def.Min, def.Max);
    return value;
  }
  bool Yes(const std::string& section, const std::vector<TSettingDef>& defs, const char* key) {
    return YesNo(section, key, std::string(Def(defs, key).Default) == "1");
  }
  // Warns about every definition of `defs` that was never read.
  void Unread(const std::vector<TSettingDef>& defs) {
    for (const TSettingDef& def : defs) {
      if (std::find(read_.begin(), read_.end(), &def) == read_.end())
        Warn(std::string(def.Key) + " is described but never read: a fault of this program");
    }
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
      for (const std::vector<TSettingDef>* table : tables) known = known || FindSettingDef(*table, key);
      if (!known) Warn("[" + section + "] " + key + " is not a known setting: ignored");
    }
  }

 private:
  const TIniFile& ini_;
  std::vector<std::string>* warnings_;
  std::vector<const TSettingDef*> read_;
};

bool IsGameSection(const std::string& name, char* letter) {
  if (name.size() != 6 || !StartsWithNoCase(name, "Game ")) return false;
  char up = UpperChar(name[5]);
  if (up < 'A' || up > 'Z') return false;
  if (letter) *letter = up;
  return true;
}

}  // namespace

TResult ReadSettings(const TIniFile& ini, TServerCfg* out, std::vector<std::string>* warnings) {
  if (!ini.IsText()) {
    return TResult::Fail(
        EFailure::kInvalid,
        SettingsPath() +
            " is not a text file: the server does not start on default settings. Save it as "
            "text (UTF-8 or ANSI) or delete it to get the default file.");
  }
  if (!ini.SectionExists(kServerSection)) {
    return TResult::Fail(
        EFailure::kInvalid,
        SettingsPath() +
            " has no [Server] section: the server does not start on default settings. Check "
            "the spelling of the section header, or delete the file to get the default file.");
  }
  TSettingsReader rd(ini, warnings);
  const std::string s = kServerSection;
  TServerCfg c;
  const std::vector<TSettingDef>& d = kServerSettingDefs;
  c.Name = rd.Str(s, d, "Name");
  c.TelnetPort = rd.Int(s, d, "TelnetPort");
  c.TelnetEnabled = rd.Yes(s, d, "TelnetEnabled") && c.TelnetPort >= 1;
  c.RLoginPort = rd.Int(s, d, "RLoginPort");
  c.RLoginEnabled = rd.Yes(s, d, "RLoginEnabled") && c.RLoginPort >= 1;
  c.Bind = Trim(rd.Str(s, d, "Bind"));
  std::string badBind;
  if (!ParseBindList(c.Bind, nullptr, &badBind))
    rd.Warn("[" + s + "] Bind=" + c.Bind + ": " + badBind +
            " is not an IPv4 or IPv6 address: the caller ports will not open");
  // Each connection costs a slot and a thread: more than the editor allows
  // is more than the server is made to serve (a huge value would exhaust
  // the memory before the first caller).
  c.MaxConnections = rd.Int(s, d, "MaxConnections");
  c.IdleMinutes = rd.Int(s, d, "IdleMinutes");
  c.AllowNewUsers = rd.Yes(s, d, "AllowNewUsers");
  c.RLoginAllow = SplitList(rd.Str(s, d, "RLoginAllow"));
  c.BBSSignup = rd.Yes(s, d, "BBSSignup");
  c.PublicAddress = Trim(rd.Str(s, d, "PublicAddress"));
  c.Deny = SplitList(rd.Str(s, d, "Deny"));
  c.Sysops = SplitList(rd.Str(s, d, "Sysops"));
  c.GameExe = ResolveProgram(rd.Str(s, d, "GameExe"));
  c.ConfigExe = ResolveProgram(rd.Str(s, d, "ConfigExe"));
  c.DOSBox = ResolveProgram(rd.Str(s, d, "DOSBox"));
  c.Template = ResolveDir(rd.Str(s, d, "Template"));
  c.AdminPort = rd.Int(s, d, "AdminPort");
  c.TextDir = ResolveDir(rd.Str(s, d, "TextDir"));
  // A blank LogFile means no log file. Resolved as a path it would name the
  // server folder itself; an empty field says "no file" to every reader.
  std::string logFile = rd.Str(s, d, "LogFile");
  c.LogFile = Trim(logFile).empty() ? "" : ResolvePath(logFile);
  c.CallerCharset = CharsetModeFromText(rd.Str(s, d, "CallerCharset"));
  // A blank or missing key takes its default, and a value given is what
  // makes the guard cover loopback callers too.
  c.GuardLoopback = false;
  auto guardKey = [&](const char* key) {
    std::string value;
    if (ini.FindValue(s, key, &value) && !Trim(value).empty()) c.GuardLoopback = true;
    return rd.Int(s, d, key);
  };
  c.MaxPerAddress = guardKey("MaxPerAddress");
  c.BanMinutes = guardKey("BanMinutes");
  c.BanFailures = guardKey("BanFailures");
  c.BanConnects = guardKey("BanConnects");
  c.MaxPerBBS = rd.Int(s, d, "MaxPerBBS");
  c.WebPort = rd.Int(s, d, "WebPort");
  c.WebEnabled = rd.Yes(s, d, "WebEnabled") && c.WebPort >= 1;
  c.WebOrigins = SplitList(rd.Str(s, d, "WebOrigins"));
  c.WebTrustedProxies = SplitList(rd.Str(s, d, "WebTrustedProxies"));
  c.SSHPort = rd.Int(s, d, "SSHPort");
  c.SSHEnabled = rd.Yes(s, d, "SSHEnabled") && c.SSHPort >= 1;
  c.SSHLegacyAlgorithms = rd.Yes(s, d, "SSHLegacyAlgorithms");
  c.IPv6PrefixLength = rd.Int(s, d, "IPv6PrefixLength");
  // A network written wrong would match nothing, silently: say so.
  const std::pair<const char*, const std::vector<std::string>*> addressLists[] = {
      {"Deny", &c.Deny}, {"RLoginAllow", &c.RLoginAllow}, {"WebTrustedProxies", &c.WebTrustedProxies}};
  for (const auto& list : addressLists) {
    for (const std::string& entry : *list.second) {
      std::string why;
      if ((entry.find('/') != std::string::npos || entry.find('%') != std::string::npos) &&
          !plat::ParsePrefix(entry, nullptr, &why))
        rd.Warn("[" + s + "] " + list.first + ": " + entry + " is not an address or network (" +
                why + "): it matches nothing");
    }
  }
  c.LogMaxKB = rd.Int(s, d, "LogMaxKB");
  c.LogKeep = rd.Int(s, d, "LogKeep");
  c.NodeMessagesInGames = rd.Yes(s, d, "NodeMessagesInGames");
  rd.UnknownKeys(s, {&kServerSettingDefs});
  rd.Unread(kServerSettingDefs);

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
    const std::vector<TSettingDef>& gd = kGameSettingDefs;
    game.Name = rd.Str(g, gd, "Name");
    // A blank Dir would make the server folder itself the game folder, where
    // the template and the node folders would be poured; use the default.
    std::string dir = rd.Str(g, gd, "Dir");
    game.Dir = ResolveDir(Trim(dir).empty() ? GameDirDefault(letter) : dir);
    game.MaxNodes = rd.Int(g, gd, "MaxNodes");
    game.TimeLimit = rd.Int(g, gd, "TimeLimit");
    game.Enabled = rd.Yes(g, gd, "Enabled");
    game.RedrawKey = Trim(ini.ReadString(g, "RedrawKey", ""));
    rd.UnknownKeys(g, {&kGameSettingDefs, &kGameFileSettingDefs});
    c.Games.push_back(game);
  }
  if (!c.Games.empty()) rd.Unread(kGameSettingDefs);
  if (out) *out = std::move(c);
  return TResult::Ok();
}

TResult LoadSettings() {
  TIniFile ini;
  TResult read = ReadSettingsFile(&ini);
  if (!read.ok()) return read;
  TServerCfg c;
  std::vector<std::string> warnings;
  TResult valid = ReadSettings(ini, &c, &warnings);
  if (!valid.ok()) return valid;
  const std::string logPath = c.LogFile;
  const int logMaxKB = c.LogMaxKB, logKeep = c.LogKeep;
  PublishCfg(std::move(c));
  SetLogFile(logPath);
  SetLogRotation(static_cast<long long>(logMaxKB) * 1024, logKeep);
  for (const std::string& w : warnings) Log("warning: " + w);
  return TResult::Ok();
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
    out.push_back("kelvsrv.ini: " +
                  FailureText("unable to read", path, plat::SysErrorText(plat::LastSysError())));
    return 1;
  }
  TIniFile ini(content);
  std::vector<std::string> warnings;
  const TResult valid = ReadSettings(ini, nullptr, &warnings);
  if (!valid.ok()) {
    out.push_back("kelvsrv.ini: " + valid.message);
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
  if (!ReadSettingsFile(&ini).ok()) ini.Parse(DefaultSettingsText());
  for (const TSettingDef& def : kServerSettingDefs) {
    std::string value;
    if (def.Kind == TSettingKind::YesNo) {
      value = ini.ReadYesNo(kServerSection, def.Key, std::string(def.Default) == "1") ? "1" : "0";
    } else {
      value = ini.ReadString(kServerSection, def.Key, NativeDefault(def));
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
