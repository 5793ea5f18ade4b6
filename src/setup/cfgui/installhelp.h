// Hints for running the game as a door of other BBS software.
#pragma once

void ShowInstallHelp();
