// The caller ports: telnet and rlogin, each an accept loop (srvconn/
// acceptloop.h) whose accepted sockets become sessions.
#pragma once
#include <string>

// Opens a listener on the Bind value `bind` (blank: every address, IPv6 and
// IPv4; addresses separated by commas; malformed: nothing opens) and the
// port; logs either way.
bool OpenListener(const std::string& bind, int port, bool telnet);
// Asks every listener to end, waits for each, and empties the list. The web
// port is closed in the same stop.
void CloseListeners();
