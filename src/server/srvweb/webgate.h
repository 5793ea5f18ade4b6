// The web port: a listener that serves the terminal page and turns each
// WebSocket at /ws into a telnet caller. The session reads and writes the
// WebSocket itself (its terminal's wire unwraps the frames into telnet bytes),
// so everything above the transport treats a web caller as a telnet one.
#pragma once
#include <cstddef>
#include <string>

struct TWebTimes {
  int HeadMs = 10000;   // for the whole request head
  int SendMs = 30000;   // one send to a client that does not read
  int CloseMs = 2000;   // for the client's answer to our close
  int PingMs = 30000;   // a ping after this long without sending (keeps proxies open)
};
TWebTimes& WebTimes();

// Bounds on what a web client can make us hold.
constexpr size_t kWebMaxFrame = 64 * 1024;
constexpr size_t kWebMaxMessage = 256 * 1024;
constexpr int kWebMaxPending = 32;  // connections still sending their request
// Of them from one address (not a trusted proxy). A browser opens up to six
// connections to a host at once, some of them on speculation with nothing
// sent yet, and then the WebSocket: fewer than that would turn away a
// genuine player's page.
constexpr int kWebMaxPendingPerAddress = 8;

// Opens the web listener on `bind` (the Bind setting: blank is every address)
// and `port`; logs either way. An address refused by Deny or a running ban
// is closed at accept, before a byte is read; slow or malformed requests
// count toward a ban of their address. Takes the settings it needs from each connection's snapshot.
bool OpenWebListener(const std::string& bind, int port);
// Stops accepting and ends connections that have not become sessions. A web
// session ends with its session (a stop kicks every session).
void CloseWebListener();
// Web connections alive that are not sessions (page requests).
int LiveWebConnections();
