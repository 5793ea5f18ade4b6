// The SSH port: callers log in with their account's name and password (SSH
// password or keyboard-interactive authentication) and get an ordinary
// telnet session through an in-process socket pair, like web callers; the
// gateway plays the telnet client for them (see sshglue.h). libssh is used
// here and in sshkeys.cpp only.
#pragma once
#include <string>

#include "server/srvnet/linesock.h"

struct TSshTimes {
  int SliceMs = 250;       // the longest one wait of the event loop
  int SendMs = 30000;      // one send to a session that does not read
};
TSshTimes& SshTimes();

// Handshakes in progress that one server holds at most: each costs a thread
// and a key exchange, so a flood of half-open connections is turned away.
constexpr int kSshMaxPending = 32;

// Reads or makes the host keys in `dir`, logs their fingerprints and opens
// the SSH listener on `bind` (blank: every address) and `port`. Logs either
// way; false leaves SSH off and the rest of the server running.
bool OpenSshListener(const std::string& dir, const std::string& bind, int port);
// Stops accepting and ends connections that have not become sessions.
void CloseSshListener();
// SSH connections alive (handshakes, and sessions with their pumps).
int LiveSshConnections();
// The port SSH listens on, 0 when off.
int SshPortInUse();

// What the listener does with one accepted connection: the address checks
// (Deny, bans, MaxPerAddress, a full server) before anything costly, then a
// thread for the handshake. Owns `conn`.
void TakeSshCaller(TSocketHandle conn, const std::string& peer);
