// The game's daily logs: lognow.kld (today) and logold.kld (yesterday).
#pragma once
#include <string>

#include "setup/kelvrec/gamefolder.h"

// Lines shown between "more" prompts.
constexpr int kLogLinesPerPrompt = 20;

// Shows the log `fileName` (found by the game file path rule) without its
// colour codes, stopping after every kLogLinesPerPrompt lines; Q there ends
// the viewer at once.
void ViewLog(TGameFolder& game, const std::string& fileName);
