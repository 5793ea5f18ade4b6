// The console's reset command: closes a game, sees its players out, fills its
// folder from the template and runs the set-up program's reset in it.
#pragma once
#include <string>
#include <vector>

// `args` is the trimmed text after the command word. Blocks while the game's
// players leave (up to LeaveMs) and while the set-up program runs.
void ResetGameCommand(const std::string& args, std::vector<std::string>& out);

// The waits of a reset; tests shorten them.
struct TResetTimes {
  int StepMs = 200;     // how often the game is looked at while its players leave
  int LeaveMs = 30000;  // how long they may take
};
TResetTimes& ResetTimes();
