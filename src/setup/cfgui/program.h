// kelvcfg from its command line to its exit code.
#pragma once
#include <string>
#include <vector>

// Parses the arguments, loads (or creates) kelv.ini, then resets the game
// without asking, or starts the door kit and runs the menus. Returns the exit
// code: 0 after Quit and after a reset run, 1 after the usage text or when
// kelv.ini cannot be written.
int RunKelvcfg(const std::vector<std::string>& args, const std::string& programPath);
