/*
 * Hands the console's status, log and command requests straight to this process's server functions
 * and log; a negative log position reads from the start.
 */
#include "server/srvtui/locallink.h"

#include "server/srvutil/log.h"

bool TLocalLink::Status(std::vector<std::string>* lines) {
  lines->clear();
  server_.StatusBlock(*lines);
  return true;
}

std::vector<std::string> TLocalLink::FetchLog(int64_t* next) {
  int64_t since = *next < 0 ? 0 : *next;
  return LogSince(since, next);
}

void TLocalLink::Command(const std::string& commandLine, std::vector<std::string>& out) {
  server_.RunCommand(commandLine, out);
}
