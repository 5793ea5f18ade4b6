// A reader for kelv.ini as the game reads it: "key=value" lines, optionally
// under "[section]" headers.
//
// Lines are trimmed (bytes below 33 at both ends); empty lines and lines
// starting with '#' or ';' are skipped. A "[name]" line sets the section
// (trimmed, lower case; empty before the first header). Any other line
// needs '=' after at least one character: the key is the trimmed, lower-cased
// text before the first '=', the value the trimmed rest. Look-ups ignore case
// and the last of duplicate keys wins.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class TIni {
 public:
  TIni() = default;
  // Reads the file; a missing or unreadable file gives no entries.
  explicit TIni(const std::string& path);
  static TIni FromText(const std::string& content);

  bool Has(const std::string& section, const std::string& key) const;
  std::string ReadText(const std::string& section, const std::string& key,
                       const std::string& def) const;
  // The value as a decimal integer; def when missing or not a number.
  int64_t ReadInteger(const std::string& section, const std::string& key, int64_t def) const;
  // True for "true", "yes", "1", "on" in any case, false for any other
  // value; def when missing.
  bool ReadFlag(const std::string& section, const std::string& key, bool def) const;

 private:
  void Parse(const std::string& content);
  // Index of the last entry with that full key, or -1.
  int Find(const std::string& section, const std::string& key) const;

  std::vector<std::string> sections_;  // lower case, one per entry
  std::vector<std::string> keys_;      // lower case
  std::vector<std::string> values_;  // trimmed
};
