// An INI file kept as its lines, so that an edit changes only the lines it
// must and every other line, comment and section stays byte for byte.
//
// Reading rules: section and key names match without regard to ASCII case;
// a line whose first non-blank character is ';' is a comment; a key line is
// "key=value", the key trimmed and the value everything after the first '='
// exactly as written. When a key occurs more than once in a section (or a
// section name more than once in the file) the first occurrence wins, for
// reading and for writing alike. Lines before the first section belong to no
// section.
#pragma once
#include <string>
#include <vector>

class TIniFile {
 public:
  TIniFile() = default;
  explicit TIniFile(const std::string& content) { Parse(content); }

  // Replaces the lines with those of `content` (CR LF, LF or CR ends; UTF-8
  // with or without a byte order mark, or UTF-16 with one).
  void Parse(const std::string& content);
  // False when the last Parse was given bytes that are not text (NUL bytes).
  bool IsText() const { return text_; }
  // The file's bytes: every line ended by CR LF, the last one too.
  std::string Text() const;

  bool SectionExists(const std::string& section) const;
  // The raw value of the first occurrence of the key; false when missing.
  bool FindValue(const std::string& section, const std::string& key, std::string* value) const;
  // The raw value, or `def` when the key is missing.
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& def) const;
  // The value as a decimal integer after trimming blanks, or `def` when the
  // key is missing or its value is not a number.
  int ReadInteger(const std::string& section, const std::string& key, int def) const;
  // Yes exactly when the trimmed value begins with '1'; `def` when the key is
  // missing or its value is blank.
  bool ReadYesNo(const std::string& section, const std::string& key, bool def) const;

  // Sets the key: an existing line keeps its place and is rewritten as
  // "key=value" with the key as given here; a missing key is added after the
  // last key line of the section; a missing section is added at the end of
  // the file (after an empty line when the file does not already end in one).
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  // Removes every section of that name: its header and its lines up to its
  // last non-comment line. Comments and blank lines just before the next
  // section header stay, as they describe what follows.
  void EraseSection(const std::string& section);

  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  struct TRange {
    size_t header;  // index of the "[name]" line
    size_t end;     // one past the last line of the section
  };
  std::vector<TRange> FindSections(const std::string& section) const;
  // Index of the first line of the key inside the range, or npos.
  size_t FindKeyLine(const TRange& range, const std::string& key) const;
  // One past the last line of the range that is neither blank nor a comment.
  size_t ContentEnd(const TRange& range) const;

  std::vector<std::string> lines_;
  bool bom_ = false;
  bool text_ = true;
};

// Parts of one INI line, exposed for the settings code and its tests.
// True and the section name (trimmed) when the line is a "[name]" header.
bool IniSectionName(const std::string& line, std::string* name);
bool IniIsComment(const std::string& line);
// True and the trimmed key and raw value when the line is "key=value".
bool IniKeyValue(const std::string& line, std::string* key, std::string* value);
