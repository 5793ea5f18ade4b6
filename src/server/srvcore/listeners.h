// The caller ports: one TListenThread per open port hands each accepted
// socket to a new session.
#pragma once
#include <string>

// Opens a listener on the address `bind` (blank: every address) and the
// port; logs either way.
bool OpenListener(const std::string& bind, int port, bool telnet);
// Asks every listener to end, waits for each, and empties the list.
void CloseListeners();
