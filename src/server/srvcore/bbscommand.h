// The console's bbs command: lists the BBS registry and adds, re-keys,
// disables, enables and removes BBSes.
#pragma once
#include <string>
#include <vector>

// `args` is the trimmed text after the command word.
void BBSCommand(const std::string& args, std::vector<std::string>& out);
