// Runs one console command line in this process and collects its answer and
// the log lines it wrote (without their time stamps).
#pragma once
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
