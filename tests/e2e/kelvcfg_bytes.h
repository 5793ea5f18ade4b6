// Helpers for the kelvcfg table, node and information screen tests: the
// screen now on show as text lines, and table records built byte by byte
// from their layout (so the tests do not share the program's record code).
#pragma once
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

// How each kind of screen ends, up to its prompt: the last row's text (the
// colour stays the same from there on), then "  Choice: ".
constexpr const char* kMainMenuEnd = "Quit\r\n\r\n  Choice: ";
constexpr const char* kTablesMenuEnd = "Back\r\n  Choice: ";
constexpr const char* kListEnd = "Back\r\n\r\n  Choice: ";
// The field editor and the node list.
constexpr const char* kFieldsEnd = "Done\r\n\r\n  Choice: ";

// The lines of the last screen drawn (after the last clear), escape
// sequences left out.
inline std::vector<std::string> LastScreen(const std::string& out) {
  size_t clear = out.rfind("\033[2J");
  std::string text;
  for (size_t i = clear == std::string::npos ? 0 : clear; i < out.size(); ++i) {
    if (out[i] == '\033' && i + 1 < out.size() && out[i + 1] == '[') {
      i += 2;
      while (i < out.size() &&
             !((out[i] >= 'A' && out[i] <= 'Z') || (out[i] >= 'a' && out[i] <= 'z')))
        ++i;
      continue;
    }
    text.push_back(out[i]);
  }
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", from)) {
    lines.push_back(text.substr(from, at - from));
    from = at + 2;
  }
  lines.push_back(text.substr(from));
  return lines;
}

// The first line of `lines` that starts with `prefix`; empty when none does.
inline std::string LineStarting(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& l : lines) {
    if (l.compare(0, prefix.size(), prefix) == 0) return l;
  }
  return std::string();
}

// Blank-separated words of a line.
inline std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// A little-endian integer of `width` bytes (two's complement for negatives).
inline std::string LeInt(int64_t v, int width) {
  std::string b;
  for (int i = 0; i < width; ++i)
    b.push_back(static_cast<char>(static_cast<uint64_t>(v) >> (8 * i)));
  return b;
}

// A text field: the text, NUL bytes up to `width`.
inline std::string TextField(const std::string& s, size_t width) {
  std::string b = s.substr(0, width);
  b.append(width - b.size(), '\0');
  return b;
}

// A text field's text: its bytes without the NULs.
inline std::string TextAt(const std::string& bytes, size_t at, size_t width) {
  std::string s;
  for (size_t i = at; i < at + width && i < bytes.size(); ++i) {
    if (bytes[i] != '\0') s.push_back(bytes[i]);
  }
  return s;
}

inline int64_t LeIntAt(const std::string& bytes, size_t at, int width, bool isSigned) {
  uint64_t u = 0;
  for (int i = 0; i < width; ++i) {
    u |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]))
         << (8 * i);
  }
  if (isSigned && width < 8 && (u >> (8 * width - 1)) != 0) {
    return static_cast<int64_t>(u) - (int64_t(1) << (8 * width));
  }
  return static_cast<int64_t>(u);
}

}  // namespace e2e
