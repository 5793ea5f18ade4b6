/*
 * Parses kelv.ini text into three parallel vectors, one entry per key line, each tagged with the
 * section in force when it was read. Lookups scan from the last entry back, so a later duplicate
 * wins. Every read goes through Find, and the typed readers fall back to their default when the
 * key is missing. ReadInteger also falls back when the value does not parse.
 */
#include "setup/kelvrec/ini.h"

#include "common/safefile.h"
#include "common/text.h"

namespace {

// Bytes below 33 count as blanks here (the common Trim stops at 32).
bool IsIniBlank(char c) { return static_cast<unsigned char>(c) < 33; }

std::string IniTrim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && IsIniBlank(s[a])) ++a;
  while (b > a && IsIniBlank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

}  // namespace

TIni::TIni(const std::string& path) {
  std::string content;
  bool exists = false;
  // When LoadRecovering returns false, nothing is parsed and the object has no entries.
  if (LoadRecovering(path, &content, &exists)) Parse(content);
}

TIni TIni::FromText(const std::string& content) {
  TIni ini;
  ini.Parse(content);
  return ini;
}

void TIni::Parse(const std::string& content) {
  std::string section;
  for (const std::string& raw : SplitLines(content)) {
    const std::string line = IniTrim(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      section = LowerAscii(IniTrim(line.substr(1, line.size() - 2)));
      continue;
    }
    const size_t eq = line.find('=');
    // Lines without '=' or beginning with it, such as "=x", are ignored.
    if (eq == std::string::npos || eq == 0) continue;
    // Section and key stay apart: joined into one text, "[a|b] c" and
    // "[a] b|c" would be the same key.
    sections_.push_back(section);
    keys_.push_back(LowerAscii(IniTrim(line.substr(0, eq))));
    values_.push_back(IniTrim(line.substr(eq + 1)));
  }
}

int TIni::Find(const std::string& section, const std::string& key) const {
  const std::string wantSection = LowerAscii(section), wantKey = LowerAscii(key);
  // Counting down with i-- > 0 stops after index 0 without the unsigned index wrapping.
  for (size_t i = keys_.size(); i-- > 0;) {
    if (keys_[i] == wantKey && sections_[i] == wantSection) return static_cast<int>(i);
  }
  return -1;
}

bool TIni::Has(const std::string& section, const std::string& key) const {
  return Find(section, key) >= 0;
}

std::string TIni::ReadText(const std::string& section, const std::string& key,
                           const std::string& def) const {
  const int i = Find(section, key);
  return i < 0 ? def : values_[static_cast<size_t>(i)];
}

int64_t TIni::ReadInteger(const std::string& section, const std::string& key, int64_t def) const {
  const int i = Find(section, key);
  int64_t v = 0;
  if (i >= 0 && TryParseInt64(values_[static_cast<size_t>(i)], &v)) return v;
  return def;
}

bool TIni::ReadFlag(const std::string& section, const std::string& key, bool def) const {
  const int i = Find(section, key);
  if (i < 0) return def;
  const std::string v = LowerAscii(values_[static_cast<size_t>(i)]);
  // Any other present value, including "false" or "ye", reads as false rather than as def.
  return v == "true" || v == "yes" || v == "1" || v == "on";
}
