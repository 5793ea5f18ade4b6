// The console command interpreter: one typed command line in, the lines the
// operator should see out. Keeps no state between calls; runs on the console
// thread and on admin-session threads at once.
#pragma once
#include <string>
#include <vector>

void ExecuteCommand(const std::string& commandLine, std::vector<std::string>& out);
