#include "server/srvutil/settings.h"

#include <mutex>
#include <utility>

#include "common/text.h"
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
        "GameExe=kelv.exe",
        "ConfigExe=kelvcfg.exe",
        "; DOSBox-X, for the console's DOS prompt (dos <game>); kelv.exe runs IGMs with",
        "; the copy in the dosbox folder beside it",
        "DOSBox=dosbox\\dosbox-x.exe",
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
        "Dir=games\\A",
        "MaxNodes=20",
        "; minutes per visit",
        "TimeLimit=60",
        "Enabled=1",
    };
    std::string s;
    for (const char* line : lines) s += std::string(line) + "\r\n";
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

bool LoadSettings(std::string* error) {
  TIniFile ini;
  if (!ReadSettingsFile(&ini, error)) return false;
  const char* s = kServerSection;
  TServerCfg c;
  c.Name = ini.ReadString(s, "Name", "KELV Server");
  c.TelnetPort = ini.ReadInteger(s, "TelnetPort", 23);
  c.TelnetEnabled = ini.ReadYesNo(s, "TelnetEnabled", true) && c.TelnetPort >= 1;
  c.RLoginPort = ini.ReadInteger(s, "RLoginPort", 513);
  c.RLoginEnabled = ini.ReadYesNo(s, "RLoginEnabled", true) && c.RLoginPort >= 1;
  c.Bind = Trim(ini.ReadString(s, "Bind", ""));
  c.MaxConnections = ini.ReadInteger(s, "MaxConnections", 32);
  c.IdleMinutes = ini.ReadInteger(s, "IdleMinutes", 10);
  c.AllowNewUsers = ini.ReadYesNo(s, "AllowNewUsers", true);
  c.RLoginAllow = SplitList(ini.ReadString(s, "RLoginAllow", ""));
  c.BBSSignup = ini.ReadYesNo(s, "BBSSignup", true);
  c.PublicAddress = Trim(ini.ReadString(s, "PublicAddress", ""));
  c.Deny = SplitList(ini.ReadString(s, "Deny", ""));
  c.Sysops = SplitList(ini.ReadString(s, "Sysops", ""));
  c.GameExe = ResolvePath(ini.ReadString(s, "GameExe", "kelv.exe"));
  c.ConfigExe = ResolvePath(ini.ReadString(s, "ConfigExe", "kelvcfg.exe"));
  c.DOSBox = ResolvePath(ini.ReadString(s, "DOSBox", "dosbox\\dosbox-x.exe"));
  c.Template = ResolveDir(ini.ReadString(s, "Template", "template"));
  c.AdminPort = ini.ReadInteger(s, "AdminPort", 2399);
  c.TextDir = ResolveDir(ini.ReadString(s, "TextDir", "text"));
  // A blank LogFile means no log file. Resolved as a path it would name the
  // server folder itself; an empty field says "no file" to every reader.
  std::string logFile = ini.ReadString(s, "LogFile", "kelvsrv.log");
  c.LogFile = Trim(logFile).empty() ? "" : ResolvePath(logFile);
  c.CallerCharset = CharsetModeFromText(ini.ReadString(s, "CallerCharset", "auto"));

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
    game.MaxNodes = ini.ReadInteger(g, "MaxNodes", 20);
    if (game.MaxNodes < 1) game.MaxNodes = 1;
    if (game.MaxNodes > 250) game.MaxNodes = 250;
    game.TimeLimit = ini.ReadInteger(g, "TimeLimit", 60);
    if (game.TimeLimit < 1) game.TimeLimit = 1;
    game.Enabled = ini.ReadYesNo(g, "Enabled", true);
    c.Games.push_back(game);
  }
  const std::string logPath = c.LogFile;
  PublishCfg(std::move(c));
  SetLogFile(logPath);
  return true;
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
