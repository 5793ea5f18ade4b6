// Lines the operator sends to every caller at the menu (the console's
// broadcast command). Messages are kept in order with a running number; a
// session remembers the last number it showed and asks for the newer ones.
// Guarded by a lock of its own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Adds a message; answers how many callers are at the menu or logging in.
int PostBroadcast(const std::string& text);
// The number of the newest message (0 before the first): a session that
// starts now has seen everything up to it.
uint64_t BroadcastMark();
// The messages after number *seen, oldest first; *seen moves to the newest.
std::vector<std::string> BroadcastsSince(uint64_t* seen);
