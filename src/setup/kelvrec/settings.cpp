/*
 * Reads and writes kelv.ini through one table, KeyDefs, which gives each key its section, its kind
 * and a member pointer into TSettings. ReadGameSettings walks the table against an INI reader.
 * GameSettingsText walks it to build the whole file, with a header at each change of section and
 * the [IGM] comment lines. SaveChangedSettings instead edits the file's existing text one changed
 * key at a time through SetKeyInText. The order of the table is the order of the written file, and
 * a key added there is read, written and saved by all three paths.
 */
#include "setup/kelvrec/settings.h"

#include <vector>

#include "common/text.h"
#include "platform/fs.h"
#include "setup/kelvrec/fileerror.h"
#include "setup/kelvrec/gamefiles.h"
#include "setup/kelvrec/savelock.h"

// A name's position is the value TSettings::WinStat holds for it; the file stores the name.
const char* const kWinStatNames[kWinStatCount] = {"XP", "DragonKills", "PlayerKills", "Level",
                                                  "Lays"};

namespace {

// Fossil is a flag written as 1/0 instead of true/false. WinStat has no member pointer and is
// handled by name.
enum class TKeyKind { Text, Integer, Flag, Fossil, WinStat };

// Only the member pointer matching kind is set. The other two stay null and are never followed for
// that kind.
struct TKeyDef {
  const char* section;  // "" for the keys ahead of any section
  const char* key;
  TKeyKind kind;
  std::string TSettings::*text;
  int64_t TSettings::*integer;
  bool TSettings::*flag;
};

TKeyDef Text(const char* section, const char* key, std::string TSettings::*m) {
  return {section, key, TKeyKind::Text, m, nullptr, nullptr};
}
TKeyDef Int(const char* section, const char* key, int64_t TSettings::*m) {
  return {section, key, TKeyKind::Integer, nullptr, m, nullptr};
}
// kind lets the one Fossil key reuse this helper.
TKeyDef Flag(const char* section, const char* key, bool TSettings::*m,
             TKeyKind kind = TKeyKind::Flag) {
  return {section, key, kind, nullptr, nullptr, m};
}

const char* const kIgm = "IGM";
const char* const kTour = "Tournament";

// Every key in the order the file is written.
const std::vector<TKeyDef>& KeyDefs() {
  // Built once on first use. Keys of one section must stay together: GameSettingsText writes a
  // header each time the section changes, so a split section would be written twice.
  static const std::vector<TKeyDef> defs = {
      Text("", "BBSName", &TSettings::BBSName),
      Text("", "SysopName", &TSettings::SysopName),
      Int("", "InactivityDays", &TSettings::InactivityDays),
      Flag("", "Delete1XP", &TSettings::Delete1XP),
      Flag("", "CleanMode", &TSettings::CleanMode),
      Int("", "DeedsToWin", &TSettings::DeedsToWin),
      Flag("", "BankTransfersAllowed", &TSettings::BankTransfersAllowed),
      Int("", "BankTransfersPerDay", &TSettings::BankTransfersPerDay),
      Int("", "MaximumTransferAmount", &TSettings::MaximumTransferAmount),
      Int("", "PlayerFightsPerDay", &TSettings::PlayerFightsPerDay),
      Int("", "ForestFightsPerDay", &TSettings::ForestFightsPerDay),
      Int("", "ResurrectionDays", &TSettings::ResurrectionDays),
      Text("", "OutOfTimeFile", &TSettings::OutOfTimeFile),
      Flag("", "SafeNode", &TSettings::SafeNode),
      Flag("", "UseFancyMore", &TSettings::UseFancyMore),
      Flag("", "NoNPCChatter", &TSettings::NoNPCChatter),
      Flag("", "Maelis", &TSettings::Maelis),
      Flag("", "FunkyFlowers", &TSettings::FunkyFlowers),
      Flag("", "ShopLimit", &TSettings::ShopLimit),
      Flag("", "FiveSkillPoints", &TSettings::FiveSkillPoints),
      Flag("", "BonusDefForPlayerKill", &TSettings::BonusDefForPlayerKill),
      Flag("", "BonusStrForPlayerKill", &TSettings::BonusStrForPlayerKill),
      Text("", "GamePrefix", &TSettings::GamePrefix),
      Text("", "MenuDir", &TSettings::MenuDir),
      Flag("", "BeefUpForHeroes", &TSettings::BeefUpForHeroes),
      Flag("", "OldStealAmounts", &TSettings::OldStealAmounts),
      Flag("", "WakeUpDragon", &TSettings::WakeUpDragon),
      Flag("", "DeathKnightBoost", &TSettings::DeathKnightBoost),
      Flag("", "NewUglyStick", &TSettings::NewUglyStick),
      Flag("", "NoLEnemy", &TSettings::NoLEnemy),
      Text(kIgm, "DOSBoxCommand", &TSettings::DOSBoxCommand),
      Text(kIgm, "DOSBoxCycles", &TSettings::DOSBoxCycles),
      Flag(kIgm, "DOSBoxFossil", &TSettings::DOSBoxFossil, TKeyKind::Fossil),
      Text(kIgm, "DOSGameDir", &TSettings::DOSGameDir),
      Text(kIgm, "PreCommands", &TSettings::PreCommands),
      Flag(kTour, "Enabled", &TSettings::Enabled),
      Int(kTour, "Days", &TSettings::Days),
      {kTour, "WinStat", TKeyKind::WinStat, nullptr, nullptr, nullptr},
      Int(kTour, "Experience", &TSettings::Experience),
      Int(kTour, "DragonKills", &TSettings::DragonKills),
      Int(kTour, "PlayerKills", &TSettings::PlayerKills),
      Int(kTour, "Level", &TSettings::Level),
      Int(kTour, "Lays", &TSettings::Lays),
  };
  return defs;
}

// Comment lines written just before a key of [IGM].
const char* CommentBefore(const std::string& key) {
  // Only five [IGM] keys carry comments, and only GameSettingsText writes them; a key added by
  // SaveChangedSettings gets no comment.
  if (key == "DOSBoxCommand") {
    return "; DOS KELV 4.06 IGMs listed in 3RDPARTY.DAT run in DOSBox-X (dosbox\\dosbox-x.exe\r\n"
           "; beside kelv.exe) with the game folder as C: and the node folder as D:.\r\n"
           "; %x = DOSBox-X, %c = the DOSBOX.CONF made for each run, %n = node number.\r\n"
           "; Take out -silent to watch an IGM run in a DOSBox-X window (when testing).\r\n";
  }
  if (key == "DOSBoxCycles") {
    return "; DOSBox-X's CPU speed for IGMs (fixed 10000 is a fast 386; max uses a whole core)\r\n";
  }
  if (key == "DOSBoxFossil") {
    return "; load KELV Server's FOSSIL driver (dosbox\\KVFOSSIL.COM) for COM1 first: most\r\n"
           "; IGMs want a FOSSIL; 0 leaves COM1 to their own UART code\r\n";
  }
  if (key == "DOSGameDir") return "; the game folder as DOS sees it (blank: C:\\)\r\n";
  if (key == "PreCommands") {
    return "; DOS commands before each IGM, separated by ; (for example: share)\r\n";
  }
  return "";
}

// A value must stay on its own line: a line break inside it would end the
// line early and let the rest be read as further keys.
std::string OneLine(std::string v) {
  for (char& c : v) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return v;
}

std::string KeyLine(const std::string& key, const std::string& value) {
  // Values line up in column 25 with 8-column tab stops.
  const int len = static_cast<int>(key.size()) + 1;
  const int tabs = 3 - len / 8;
  return key + "=" + std::string(tabs > 0 ? static_cast<size_t>(tabs) : 0, '\t') + OneLine(value) +
         "\r\n";
}

std::string ValueText(const TKeyDef& d, const TSettings& s) {
  switch (d.kind) {
    case TKeyKind::Text:
      return s.*d.text;
    case TKeyKind::Integer:
      return std::to_string(s.*d.integer);
    case TKeyKind::Flag:
      return s.*d.flag ? "true" : "false";
    case TKeyKind::Fossil:
      return s.*d.flag ? "1" : "0";
    case TKeyKind::WinStat:
      break;
  }
  // Reached only for WinStat. An index outside 0..4 is written as the name at 0, "XP".
  return kWinStatNames[s.WinStat >= 0 && s.WinStat < kWinStatCount ? s.WinStat : 0];
}

}  // namespace

std::string SettingsPath(const std::string& gameDir) { return MatchNameCase(gameDir + "kelv.ini"); }

void ReadGameSettings(const TIni& ini, TSettings& s) {
  for (const TKeyDef& d : KeyDefs()) {
    switch (d.kind) {
      case TKeyKind::Text:
        // Each read passes the current value as its default, so a missing key keeps what s held
        // before.
        s.*d.text = ini.ReadText(d.section, d.key, s.*d.text);
        break;
      case TKeyKind::Integer:
        s.*d.integer = ini.ReadInteger(d.section, d.key, s.*d.integer);
        break;
      case TKeyKind::Flag:
      // Fossil values are read like any other flag; only the written form differs.
      case TKeyKind::Fossil:
        s.*d.flag = ini.ReadFlag(d.section, d.key, s.*d.flag);
        break;
      case TKeyKind::WinStat: {
        // A missing key leaves WinStat as it was. A present key whose text matches none of the
        // names sets it to 0.
        if (!ini.Has(d.section, d.key)) break;
        const std::string name = ini.ReadText(d.section, d.key, "");
        s.WinStat = 0;
        for (int i = 0; i < kWinStatCount; ++i) {
          if (SameText(name, kWinStatNames[i])) s.WinStat = i;
        }
        break;
      }
    }
  }
}

void LoadGameSettings(const std::string& path, TSettings& s) {
  // Resetting first makes the result depend only on the file, not on what s held before.
  s = TSettings();
  ReadGameSettings(TIni(path), s);
}

std::string GameSettingsText(const TSettings& s) {
  std::string out;
  std::string section;
  for (const TKeyDef& d : KeyDefs()) {
    // section starts empty, so top-level keys get no header. Each later change writes a blank line
    // and the new header. The comparison is by contents, std::string against const char*.
    if (d.section != section) {
      section = d.section;
      out += "\r\n[" + section + "]\r\n";
    }
    out += CommentBefore(d.key);
    out += KeyLine(d.key, ValueText(d, s));
  }
  return out;
}

namespace {

// "[name]" of a line, lower case, or false when the line is no header.
bool SectionOf(const std::string& line, std::string* name) {
  const std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
  *name = LowerAscii(Trim(t.substr(1, t.size() - 2)));
  return true;
}

// The key of a "key=value" line, lower case; empty for comments and others.
std::string KeyOf(const std::string& line) {
  const std::string t = Trim(line);
  // Comment lines starting with ';' or '#' return empty, and so does "=value", which has no key.
  // Empty never equals a wanted key, because every key in KeyDefs is non-empty.
  if (t.empty() || t[0] == ';' || t[0] == '#') return std::string();
  const size_t eq = t.find('=');
  if (eq == std::string::npos || eq == 0) return std::string();
  return LowerAscii(Trim(t.substr(0, eq)));
}

// Sets one key in the text of an INI file, keeping every other line: the
// last line of that key in its section is replaced (the game reads the last
// one), or the key is added at the end of its section, or the section is
// added at the end of the file.
std::string SetKeyInText(const std::string& text, const std::string& section,
                         const std::string& key, const std::string& line) {
  // Each piece keeps its own '\n' and any '\r', so joining the pieces gives the text back
  // unchanged. Only the last piece may lack a line end.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  const std::string wantSection = LowerAscii(section), wantKey = LowerAscii(key);
  std::string current;
  int found = -1, lastOfSection = -1;
  // A top-level key is looked for from the first line up to the first header.
  bool inSection = wantSection.empty();
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string name;
    if (SectionOf(lines[i], &name)) {
      current = name;
      inSection = current == wantSection;
      // Pointing at the header itself makes a key for an empty section go right after its header.
      if (inSection) lastOfSection = static_cast<int>(i);
      continue;
    }
    if (!inSection) continue;
    // Blank lines do not move the insertion point. A new key therefore lands after the section's
    // last written line, not after the blank lines before the next header.
    if (!Trim(lines[i]).empty()) lastOfSection = static_cast<int>(i);
    // A later match overrides an earlier one, so found ends on the last occurrence.
    if (KeyOf(lines[i]) == wantKey) found = static_cast<int>(i);
  }
  if (found >= 0) {
    lines[static_cast<size_t>(found)] = line;
  } else if (lastOfSection >= 0 || (wantSection.empty() && !lines.empty())) {
    // Keys ahead of any section go before the first header.
    size_t at = static_cast<size_t>(lastOfSection + 1);
    // A top-level key, where nothing is written before the first header, goes just ahead of that
    // header, or at the end when there is none.
    if (lastOfSection < 0) {
      at = 0;
      while (at < lines.size()) {
        std::string name;
        if (SectionOf(lines[at], &name)) break;
        ++at;
      }
    }
    // Without this, a previous line with no line end would run into the inserted key, and both
    // would be read as one line.
    if (at > 0 && !lines[at - 1].empty() && lines[at - 1].back() != '\n') lines[at - 1] += "\r\n";
    lines.insert(lines.begin() + static_cast<long>(at), line);
  } else {
    // Here the section is absent, or the file is empty for a top-level key. The section is
    // appended with a blank line before its header, as GameSettingsText writes it.
    if (!lines.empty() && lines.back().back() != '\n') lines.back() += "\r\n";
    if (!wantSection.empty()) lines.push_back("\r\n[" + section + "]\r\n");
    lines.push_back(line);
  }
  std::string out;
  for (const std::string& l : lines) out += l;
  return out;
}

}  // namespace

void SaveChangedSettings(const std::string& path, const TSettings& before,
                         const TSettings& after) {
  // The lock spans both the read and the replacement. A second session cannot read the file
  // between them and then write over this save.
  TSaveLock lock(path);
  std::string text;
  // With no file there is nothing to keep, so the whole text is written from after.
  if (!plat::FileExists(path)) {
    text = GameSettingsText(after);
  } else {
    if (!plat::ReadWholeFile(path, &text)) throw EFileError("Unable to open " + path);
    for (const TKeyDef& d : KeyDefs()) {
      const std::string value = ValueText(d, after);
      // Comparing written forms picks only the keys this session changed. A key another session
      // changed and this one did not keeps the other's value: with DeedsToWin 3 in both before and
      // after, a file that says 5 still says 5.
      if (value == ValueText(d, before)) continue;
      text = SetKeyInText(text, d.section, d.key, KeyLine(d.key, value));
    }
  }
  std::string error;
  // The file is replaced in one step; the cause in error is not put in this message.
  if (!plat::ReplaceFileAtomic(path, text, &error)) throw EFileError("Unable to open " + path);
}

// Writes the full text from s without the save lock and without reading the file, so changes other
// sessions made to it since are overwritten.
void SaveGameSettings(const std::string& path, const TSettings& s) {
  std::string error;
  if (!plat::ReplaceFileAtomic(path, GameSettingsText(s), &error)) {
    // The cause goes with the message: the screen that shows it has no other.
    throw EFileError("Unable to open " + path + " (" + error + ")");
  }
}
