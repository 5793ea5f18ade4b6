// The same lines stored as a hand-edited file may store them: line ends,
// byte order marks, UTF-16.
#pragma once
#include <string>
#include <vector>

inline std::string JoinLines(const std::vector<std::string>& lines, const std::string& end) {
  std::string out;
  for (const std::string& l : lines) out += l + end;
  return out;
}

// ASCII text as UTF-16 with its byte order mark (withMark false: without).
inline std::string Utf16(const std::string& ascii, bool bigEndian, bool withMark = true) {
  std::string out = withMark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
  for (char c : ascii) {
    if (bigEndian) out.push_back('\0');
    out.push_back(c);
    if (!bigEndian) out.push_back('\0');
  }
  return out;
}

struct TTextVariant {
  const char* what;
  std::string bytes;
};

// Every way the loaders must read the same lines.
inline std::vector<TTextVariant> TextVariants(const std::vector<std::string>& lines) {
  return {
      {"LF", JoinLines(lines, "\n")},
      {"CR LF", JoinLines(lines, "\r\n")},
      {"CR only", JoinLines(lines, "\r")},
      {"UTF-8 BOM", "\xEF\xBB\xBF" + JoinLines(lines, "\r\n")},
      {"UTF-16 LE", Utf16(JoinLines(lines, "\r\n"), false)},
      {"UTF-16 BE", Utf16(JoinLines(lines, "\n"), true)},
  };
}
