// Taking over the events of scripts written before the event list existed:
// each label line ("1: ...", "2:  @begin" ... "@end") of a quest becomes an
// event of the list, so that the first generation keeps what the game had.
#pragma once
#include <string>
#include <vector>

#include "setup/cfgev/ladyev.h"
#include "setup/cfgkit/result.h"
#include "setup/kelvrec/gamefolder.h"

// Appends the events of quest `quest` of the script's lines to `evs`.
void TakeOverScript(const std::vector<std::string>& lines, const std::string& fileName,
                    const std::string& quest, const std::string& target, TLadyEvs& evs);

// On the first visit (no ladyevnt.dat): keeps a .ORG copy of KELV.LDY,
// INN.LDY and BANK.LDY (once), takes their events over and saves the list,
// also an empty one. False when the list cannot be written.
TCfgResult TakeOverExistingScripts(TGameFolder& game);
