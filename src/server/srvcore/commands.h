// The console command interpreter: one typed command line in, the lines the
// operator should see out. Keeps no state between calls; runs on the console
// thread and on admin-session threads at once.
#pragma once
#include <string>
#include <vector>

void ExecuteCommand(const std::string& commandLine, std::vector<std::string>& out);

// Who runs the commands of this thread, for the log lines of the changes they
// make ("console: set ..."): the server's own console unless a scope says
// otherwise. An admin session (an attached console) holds one of these while
// it runs a command.
class TCommandSourceScope {
 public:
  explicit TCommandSourceScope(const char* source);
  ~TCommandSourceScope();
  TCommandSourceScope(const TCommandSourceScope&) = delete;
  TCommandSourceScope& operator=(const TCommandSourceScope&) = delete;

 private:
  const char* previous_;
};
// "console: " or "attached console: ": the start of a change's log line.
std::string ChangeLogPrefix();
