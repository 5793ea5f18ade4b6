/*
 * Keeps an INI file as its lines and reads or edits them through index ranges of sections.
 * FindSections gives each header with the wanted name a range that runs up to the next header.
 * FindKeyLine and ContentEnd then search inside one range. Reads and rewrites of an existing key
 * take the first match, scanning the ranges in file order. Text rebuilds the bytes, with CR LF
 * after every line and the UTF-8 mark whenever the input had a mark or was UTF-16.
 */
#include "server/srvutil/inifile.h"

#include "common/text.h"

bool IniSectionName(const std::string& line, std::string* name) {
  std::string t = Trim(line);
  if (t.empty() || t[0] != '[') return false;
  size_t close = t.find(']');
  if (close == std::string::npos) return false;
  // The name is the trimmed text up to the first ']', and anything after it is ignored: "[ Game A
  // ] ; x" gives "Game A".
  if (name) *name = Trim(t.substr(1, close - 1));
  return true;
}

bool IniIsComment(const std::string& line) {
  std::string t = TrimLeft(line);
  return !t.empty() && t[0] == ';';
}

bool IniKeyValue(const std::string& line, std::string* key, std::string* value) {
  // Comments and headers never count as key lines, even when they contain '='.
  if (IniIsComment(line) || IniSectionName(line, nullptr)) return false;
  size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  std::string k = Trim(line.substr(0, eq));
  if (k.empty()) return false;
  if (key) *key = k;
  // The value is not trimmed: "Name = Foo " gives key "Name" and value " Foo ".
  if (value) *value = line.substr(eq + 1);
  return true;
}

// Editors such as Notepad may put a UTF-8 byte order mark in front of the
// first line, or save the file as UTF-16; either is read, and the file is
// written back as UTF-8 with the mark (so Notepad still sees Unicode). Lines
// may end in CR LF, LF or a lone CR.
static const char kBom[] = "\xEF\xBB\xBF";

void TIniFile::Parse(const std::string& content) {
  std::string text;
  TTextEncoding encoding = TTextEncoding::Plain;
  text_ = DecodeTextFile(content, &text, &encoding);
  if (!text_) {
    // Not text: kept as it is, so nothing is lost, though no line will read.
    bom_ = false;
    // Raw bytes are split as they stand; Text writes them back with CR LF and no mark.
    lines_ = SplitLines(content);
    return;
  }
  bom_ = encoding != TTextEncoding::Plain;
  lines_ = SplitTextLines(text);
}

std::string TIniFile::Text() const {
  std::string out = bom_ ? kBom : "";
  for (const std::string& line : lines_) {
    out += line;
    out += "\r\n";
  }
  return out;
}

std::vector<TIniFile::TRange> TIniFile::FindSections(const std::string& section) const {
  std::vector<TRange> found;
  for (size_t i = 0; i < lines_.size(); i++) {
    std::string name;
    if (!IniSectionName(lines_[i], &name) || !SameText(name, section)) continue;
    size_t end = i + 1;
    while (end < lines_.size() && !IniSectionName(lines_[end], nullptr)) end++;
    found.push_back(TRange{i, end});
    // Resumes the scan at the next header, so a repeated section of the same name gets its own
    // range.
    i = end - 1;
  }
  return found;
}

size_t TIniFile::FindKeyLine(const TRange& range, const std::string& key) const {
  for (size_t i = range.header + 1; i < range.end; i++) {
    std::string k;
    if (IniKeyValue(lines_[i], &k, nullptr) && SameText(k, key)) return i;
  }
  return std::string::npos;
}

size_t TIniFile::ContentEnd(const TRange& range) const {
  size_t end = range.header + 1;
  for (size_t i = range.header + 1; i < range.end; i++) {
    // Trailing blank and comment lines are left out; a section with none of its own content ends
    // at header + 1.
    if (!Trim(lines_[i]).empty() && !IniIsComment(lines_[i])) end = i + 1;
  }
  return end;
}

bool TIniFile::SectionExists(const std::string& section) const {
  return !FindSections(section).empty();
}

bool TIniFile::FindValue(const std::string& section, const std::string& key,
                         std::string* value) const {
  for (const TRange& r : FindSections(section)) {
    size_t i = FindKeyLine(r, key);
    if (i != std::string::npos) return IniKeyValue(lines_[i], nullptr, value);
  }
  return false;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
  std::string v;
  return FindValue(section, key, &v) ? v : def;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
  std::string v;
  if (!FindValue(section, key, &v)) return def;
  return StrToIntDef(Trim(v), def);
}

bool TIniFile::ReadYesNo(const std::string& section, const std::string& key, bool def) const {
  std::string v;
  if (!FindValue(section, key, &v)) return def;
  v = Trim(v);
  if (v.empty()) return def;
  // Only a leading '1' counts, so "yes" or "2" reads as false.
  return v[0] == '1';
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
  std::string line = key + "=" + value;
  std::vector<TRange> ranges = FindSections(section);
  if (ranges.empty()) {
    // Keeps a blank line between the last section and the new one.
    if (!lines_.empty() && !Trim(lines_.back()).empty()) lines_.push_back("");
    lines_.push_back("[" + section + "]");
    lines_.push_back(line);
    return;
  }
  for (const TRange& r : ranges) {
    size_t i = FindKeyLine(r, key);
    if (i != std::string::npos) {
      lines_[i] = line;
      return;
    }
  }
  // The key goes after the last key line of the first range. With "[A]", "x=1", "", "; B", "[B]"
  // it is inserted at index 2, ahead of the comment that describes B.
  size_t at = ContentEnd(ranges.front());
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), line);
}

void TIniFile::EraseSection(const std::string& section) {
  std::vector<TRange> ranges = FindSections(section);
  // Back to front, so the earlier ranges keep their indexes.
  for (size_t n = ranges.size(); n-- > 0;) {
    size_t end = ContentEnd(ranges[n]);
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(ranges[n].header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(end));
  }
}
