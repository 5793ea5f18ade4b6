// The admin port's server side: a listener on 127.0.0.1 and one session
// thread per attached console speaking the AUTH/STATUS/LOG/CMD line protocol.
#pragma once
#include <string>
#include <vector>

// Opens the admin port (when AdminPort > 0), makes the key and writes
// kelvsrv.key. Logs on failure; returns whether the port opened.
bool OpenAdminPort();
// Ends the admin listener and deletes kelvsrv.key.
void CloseAdminPort();
std::string KeyFilePath();

// The status block: the tab-separated status line (name, version, telnet and
// rlogin ports in use, uptime in seconds, connections, maximum, "service" or
// "console"), then the who lines. The admin port's STATUS reply, and what
// the server's own console shows.
void StatusBlock(std::vector<std::string>& lines);

// Admin sessions alive now, and those among them that proved the key. At
// most kMaxAdminSessions consoles are attached at once; one more with the
// right key is told so ("NO" and the reason). A connection has kAdminAuthMs
// to send the key, and at most kMaxAdminPending may wait at once (further
// connections are closed at once), so idle connections can neither hold
// threads without end nor lock the operator's console out.
int LiveAdminSessionCount();
int AuthedAdminSessionCount();
constexpr int kMaxAdminSessions = 16;
constexpr int kMaxAdminPending = 64;
constexpr int kAdminAuthMs = 10 * 1000;
// Tests only: a shorter time to send the key (0: back to kAdminAuthMs).
void SetAdminAuthMs(int ms);

// Tests only: what CMD requests run (nullptr: the command interpreter).
using TAdminCommandRunner = void (*)(const std::string&, std::vector<std::string>&);
void SetAdminCommandRunner(TAdminCommandRunner runner);
