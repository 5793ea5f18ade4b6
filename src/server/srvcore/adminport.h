// The admin port's server side: a listener on 127.0.0.1 and one session
// thread per attached console speaking the AUTH/STATUS/LOG/CMD line protocol.
#pragma once
#include <string>

// Opens the admin port (when AdminPort > 0), makes the key and writes
// kelvsrv.key. Logs on failure; returns whether the port opened.
bool OpenAdminPort();
// Ends the admin listener and deletes kelvsrv.key.
void CloseAdminPort();
std::string KeyFilePath();
