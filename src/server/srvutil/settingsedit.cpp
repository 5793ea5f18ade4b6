// The edits behind the console's set, setgame, addgame and delgame: each one
// reads kelvsrv.ini, changes the lines it must and replaces the file in one
// atomic step. The running settings record is never touched.
#include <functional>
#include <mutex>

#include "common/text.h"
#include "platform/fs.h"
#include "server/srvutil/inifile.h"
#include "server/srvutil/settings.h"

static std::string GameSection(char letter) { return std::string("Game ") + letter; }

// What is wrong with the value, or empty.
static std::string ValueProblem(const TSettingDef& def, std::string& value) {
  value = Trim(value);
  // A line break would start a line of its own in the file, and a TAB would
  // split the settings listing: no control characters inside a value.
  for (char c : value) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) return "control characters are not allowed";
  }
  const std::string key = def.Key;
  const std::string range = def.RangeError ? def.RangeError : "";
  switch (def.Kind) {
    case TSettingKind::Text:
      if (key == "Name" && value.empty()) return "a name is needed";
      if (key == "Dir" && value.empty()) return "a folder is needed";
      if (def.Choices && !value.empty()) {
        for (const std::string& word : SplitAt(def.Choices, ','))
          if (SameText(word, value)) return "";
        return range.empty() ? std::string("one of ") + def.Choices : range;
      }
      return "";
    case TSettingKind::Port: {
      int32_t port = -1;
      if (!TryParseInt(value, &port)) port = -1;
      const int low = def.Min == 0 ? 0 : 1;
      if (port < low || port > 65535)
        return range.empty() ? "a port is a number from 1 to 65535" : range;
      return "";
    }
    case TSettingKind::Number: {
      // A setting whose new file leaves it blank may be set blank again.
      if (value.empty() && def.FileValue && !*def.FileValue) return "";
      int32_t n = 0;
      if (TryParseInt(value, &n) && n >= def.Min && n <= def.Max) return "";
      return range.empty() ? Format("from %d to %d", def.Min, def.Max) : range;
    }
    case TSettingKind::YesNo: {
      char first = value.empty() ? '\0' : UpperChar(value[0]);
      if (first == '1' || first == 'T' || first == 'Y') {
        value = "1";
        return "";
      }
      if (first == '0' || first == 'F' || first == 'N') {
        value = "0";
        return "";
      }
      return "yes or no";
    }
  }
  return "";
}

TResult ValidateSetting(const TSettingDef& def, std::string& value) {
  const std::string problem = ValueProblem(def, value);
  if (problem.empty()) return TResult::Ok();
  return TResult::Fail(EFailure::kInvalid, problem);
}

// Reads the file (the default text when there is none yet, so that a first
// edit does not leave a file without the defaults' comments and game), lets
// `change` edit it, and saves it unless `change` answered a failure.
// One edit at a time: two consoles' commands each read the file, change it
// and write it whole, so a second edit must start from the file the first
// one wrote, or the first one's change would be lost. (Only the server edits
// kelvsrv.ini while it runs; the console of a service edits through it.)
static std::mutex gEditMu;

static TResult EditSettingsFile(const std::function<TResult(TIniFile&)>& change) {
  std::lock_guard<std::mutex> hold(gEditMu);
  std::string path = SettingsPath();
  TIniFile ini;
  if (plat::FileExists(path)) {
    std::string content;
    if (!plat::ReadWholeFile(path, &content)) {
      return TResult::Fail(EFailure::kRead, FailureText("unable to read", path,
                                                        plat::SysErrorText(plat::LastSysError())));
    }
    ini.Parse(content);
    // Written back it would be lines of whatever the bytes were: left alone.
    if (!ini.IsText())
      return TResult::Fail(EFailure::kRefused, path + " is not a text file: not changed");
    // A [Server] section added to a file whose own one is misspelt would let
    // the server start on defaults the file never meant.
    if (!ini.SectionExists("Server"))
      return TResult::Fail(EFailure::kRefused, path + " has no [Server] section: not changed");
  } else {
    ini.Parse(DefaultSettingsText());
  }
  TResult changed = change(ini);
  if (!changed.ok()) return changed;
  std::string why;
  if (!plat::ReplaceFileAtomic(path, ini.Text(), &why))
    return TResult::Fail(EFailure::kWrite, "unable to save " + path + ": " + why);
  return TResult::Ok();
}

static TResult NoGame(char letter) {
  return TResult::Fail(EFailure::kNotFound, std::string("there is no game ") + letter);
}

TResult SetServerSetting(const std::string& key, const std::string& value) {
  const TSettingDef* def = FindSettingDef(kServerSettingDefs, key);
  if (!def) return TResult::Fail(EFailure::kNotFound, "no setting called " + key);
  std::string v = value;
  TResult valid = ValidateSetting(*def, v);
  if (!valid.ok()) return valid;
  return EditSettingsFile([&](TIniFile& ini) {
    ini.WriteString("Server", def->Key, v);
    return TResult::Ok();
  });
}

TResult SetGameSetting(char letter, const std::string& key, const std::string& value) {
  char up = UpperChar(letter);
  return EditSettingsFile([&](TIniFile& ini) {
    if (!ini.SectionExists(GameSection(up))) return NoGame(up);
    const TSettingDef* def = FindSettingDef(kGameSettingDefs, key);
    if (!def) return TResult::Fail(EFailure::kNotFound, "no game setting called " + key);
    std::string v = value;
    TResult valid = ValidateSetting(*def, v);
    if (!valid.ok()) return valid;
    ini.WriteString(GameSection(up), def->Key, v);
    return TResult::Ok();
  });
}

TResult AddGame(char letter) {
  char up = UpperChar(letter);
  if (up < 'A' || up > 'Z') return TResult::Fail(EFailure::kInvalid, "games are A to Z");
  return EditSettingsFile([&](TIniFile& ini) {
    std::string section = GameSection(up);
    if (ini.SectionExists(section))
      return TResult::Fail(EFailure::kExists, std::string("game ") + up + " is already there");
    ini.WriteString(section, "Name", "Kelvmoor");
    ini.WriteString(section, "Dir", std::string("games") + plat::kPathSep + up);
    ini.WriteString(section, "MaxNodes", "20");
    ini.WriteString(section, "TimeLimit", "60");
    ini.WriteString(section, "Enabled", "1");
    return TResult::Ok();
  });
}

TResult DeleteGame(char letter) {
  char up = UpperChar(letter);
  return EditSettingsFile([&](TIniFile& ini) {
    std::string section = GameSection(up);
    if (!ini.SectionExists(section)) return NoGame(up);
    ini.EraseSection(section);
    return TResult::Ok();
  });
}
