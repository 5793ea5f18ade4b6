// Shared set-up for the screen tests: the door kit on a scripted io, a fresh
// game folder with default settings, and the screen text without its escape
// sequences.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "setup/kelvrec/gamefiles.h"
#include "setup/kelvrec/settings.h"
#include "unit/doorkit/scriptio.h"

// The text as a terminal would show it, ANSI sequences (ESC [ ... final) left out.
inline std::string PlainText(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\033') {
      out.push_back(bytes[i]);
      continue;
    }
    if (i + 1 < bytes.size() && bytes[i + 1] == '[') {
      i += 2;
      while (i < bytes.size() &&
             !((bytes[i] >= 'A' && bytes[i] <= 'Z') || (bytes[i] >= 'a' && bytes[i] <= 'z'))) {
        ++i;
      }
    }
  }
  return out;
}

// What a terminal would show for the bytes: text written over a grid of
// lines, with CR, LF, cursor right/left (ESC [ n C / D), clear (ESC [ 2 J) and
// home (ESC [ H); colours are ignored. Trailing blanks are kept.
inline std::vector<std::string> ScreenLines(const std::string& bytes) {
  std::vector<std::string> lines(1);
  size_t row = 0, col = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == '\033' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      size_t j = i + 2;
      std::string param;
      while (j < bytes.size() &&
             !((bytes[j] >= 'A' && bytes[j] <= 'Z') || (bytes[j] >= 'a' && bytes[j] <= 'z'))) {
        param.push_back(bytes[j++]);
      }
      if (j >= bytes.size()) break;
      int n = param.empty() ? 1 : std::atoi(param.c_str());
      char fin = bytes[j];
      if (fin == 'C') col += static_cast<size_t>(n);
      if (fin == 'D') col = col >= static_cast<size_t>(n) ? col - static_cast<size_t>(n) : 0;
      if (fin == 'J' && n == 2) lines.assign(1, std::string());
      if (fin == 'H') row = col = 0;
      i = j;
    } else if (c == '\r') {
      col = 0;
    } else if (c == '\n') {
      ++row;
      if (lines.size() <= row) lines.resize(row + 1);
    } else {
      std::string& line = lines[row];
      if (line.size() <= col) line.resize(col + 1, ' ');
      line[col++] = c;
    }
  }
  return lines;
}

inline size_t CountOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class TCfgFixture : public TDoorFixture {
 protected:
  void SetUp() override {
    TDoorFixture::SetUp();
    dir_ = plat::MakeTempDir("cfgui");
    game.dir = dir_ + plat::kPathSep;
  }
  void TearDown() override {
    CloseGameFiles(game);
    TDoorFixture::TearDown();
    plat::RemoveTree(dir_);
  }
  // Keys typed one chunk each.
  void Type(const std::vector<std::string>& keys) {
    for (const std::string& k : keys) io.Arrive(k);
  }
  std::string Path(const std::string& name) const { return game.dir + name; }
  void MakeFile(const std::string& name, const std::string& data = "x") {
    ASSERT_TRUE(plat::WriteWholeFile(Path(name), data)) << name;
  }
  // Output so far as plain text, taken away.
  std::string Screen() {
    Flush();
    return PlainText(io.Take());
  }

  // The output so far as shown lines, taken away.
  std::vector<std::string> Shown() {
    Flush();
    return ScreenLines(io.Take());
  }

  std::string dir_;
  TGameFolder game;  // the folder, its settings and its session; fresh per test
};
