// The caller ports: one TListenThread per open port hands each accepted
// socket to a new session.
#pragma once

// Opens a listener on the Bind setting and the port; logs either way.
bool OpenListener(int port, bool telnet);
// Asks every listener to end, waits for each, and empties the list.
void CloseListeners();
