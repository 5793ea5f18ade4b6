// The console's ban, unban and bans commands: the address guard's bans as
// the operator sees and changes them.
#pragma once
#include <string>
#include <vector>

// `word` is the lower-cased command word, `args` the trimmed rest.
void BanCommand(const std::string& word, const std::string& args, std::vector<std::string>& out);
