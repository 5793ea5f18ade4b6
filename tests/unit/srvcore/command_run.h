// Runs one console command line in this process and collects its answer and
// the log lines it wrote (without their time stamps).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "server/srvcore/commands.h"
#include "server/srvutil/log.h"

using TLines = std::vector<std::string>;

struct TRun {
  TLines out;
  TLines log;
};

inline TRun RunCommand(const std::string& line) {
  // A log line is "yyyy-mm-dd hh:nn:ss", two blanks, then the message.
  const size_t kLogStampLen = 21;
  int64_t next = 0;
  LogSince(0, &next);
  TRun run;
  ExecuteCommand(line, run.out);
  int64_t after = 0;
  for (const std::string& l : LogSince(next, &after))
    run.log.push_back(l.size() >= kLogStampLen ? l.substr(kLogStampLen) : l);
  return run;
}

// A console answer fits a window of 80 columns (the last column stays free)
// and, when its first line is a table header, every row has a blank just
// before each column the header starts, so the columns line up.
inline ::testing::AssertionResult FitsEightyAligned(const TLines& lines, bool table) {
  for (const std::string& l : lines)
    if (l.size() > 79)
      return ::testing::AssertionFailure() << l.size() << " characters: \"" << l << "\"";
  if (!table || lines.empty()) return ::testing::AssertionSuccess();
  const std::string& header = lines[0];
  for (size_t row = 1; row < lines.size(); ++row) {
    const std::string& l = lines[row];
    for (size_t p = 1; p < header.size() && p < l.size(); ++p)
      if (header[p] != ' ' && header[p - 1] == ' ' && p >= 2 && header[p - 2] == ' ' &&
          l[p - 1] != ' ')
        return ::testing::AssertionFailure()
               << "column at " << p << " not aligned:\n" << header << "\n" << l;
  }
  return ::testing::AssertionSuccess();
}
