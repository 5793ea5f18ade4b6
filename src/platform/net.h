// TCP sockets over IPv4 and IPv6. Every socket made here is non-inheritable
// from birth, so programs the server starts never receive one. Addresses are
// texts in the forms of netaddr.h; a peer's address always comes back in
// its canonical text (an IPv4 caller on an IPv6 socket as dotted IPv4).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/netaddr.h"
#include "platform/wakeevent.h"

namespace plat {

// A socket handle: a descriptor on POSIX, a SOCKET on Windows.
using TSocketHandle = std::intptr_t;
constexpr TSocketHandle kInvalidSocket = -1;

// Prepares the socket library once per process (WSAStartup on Windows).
// Safe to call more than once.
bool NetStartup();

// The backlog to ask for when bursts of callers must queue: the largest the
// system allows (Linux cuts it to net.core.somaxconn, Windows reads it as
// SOMAXCONN).
constexpr int kSystemMaxBacklog = 0x7fffffff;

// Creates a listening socket bound to `bindAddr` (an IPv4 or IPv6 address,
// IPv6 with or without brackets; empty: every IPv4 address) and `port`,
// with the given backlog; a malformed address fails (it never means "every
// address"). An IPv6 socket
// made here takes IPv6 only. The address cannot be shared with another
// listener, yet a restarted server can bind again at once. Port 0 binds an
// ephemeral port (see SockLocalPort).
TSocketHandle TcpListen(const std::string& bindAddr, int port, int backlog);

// Listens on every address of the machine, IPv6 and IPv4: one dual-stack
// socket where the system allows it, else an IPv6 and an IPv4 socket on the
// same port (port 0: the port the first one got), else IPv4 alone on a
// system without IPv6. Empty when nothing could be opened.
std::vector<TSocketHandle> TcpListenEverywhere(int port, int backlog);

// Waits up to timeoutMs (negative: no limit) until one of `socks` is
// readable; its index, or -1 on time-out or error. Used by a loop that
// accepts on several listening sockets.
int WaitAnyReadable(const std::vector<TSocketHandle>& socks, int timeoutMs);

// Waits up to timeoutMs (negative: no limit) for a connection and accepts it.
// Returns kInvalidSocket on time-out or error; `peer` gets the canonical
// address text.
// Accepted sockets send at once (Nagle off): a screen written in a few sends
// must not wait for the caller's delayed acknowledgement.
//
// When the process has no handle left, the connection would stay queued and
// the caller hear nothing. One handle is kept in reserve for that: it is
// released so the connection can be taken, the socket comes back with
// `*outOfHandles` set (tell the caller and close it at once, nothing more),
// and the reserve is taken again on a later accept. `outOfHandles` may be
// null; then such a connection is accepted and closed here.
TSocketHandle TcpAccept(TSocketHandle listener, int timeoutMs, std::string* peer,
                        bool* outOfHandles = nullptr);

// Connects to an IPv4 or IPv6 address; kInvalidSocket on failure.
TSocketHandle TcpConnect(const std::string& addr, int port);
// The same from a chosen local address (another loopback address, say, so
// that a test can be two callers); kInvalidSocket when it cannot be bound.
TSocketHandle TcpConnectFrom(const std::string& localAddr, const std::string& addr, int port);

// 1 when readable (data, peer closed, or a pending connection), 0 on
// time-out, -1 on error. Negative timeoutMs waits without limit. A set
// `wake` event (another thread's call for attention) ends the wait with
// kWoken; the event stays set until its owner resets it.
constexpr int kWoken = 2;
int WaitReadable(TSocketHandle s, int timeoutMs, const TWakeEvent* wake = nullptr);

// One send/receive call. Send returns bytes sent or -1. Recv returns bytes
// received, 0 when the peer closed, -1 on error.
int SockSend(TSocketHandle s, const void* data, size_t len);
int SockRecv(TSocketHandle s, void* buf, size_t len);

// One send that never blocks for longer than timeoutMs (negative: no limit):
// waits until the socket can take bytes, then sends what fits without
// waiting. Returns bytes sent (at least 1), 0 when the time ran out with
// nothing taken, -1 on error or a connection shut down.
int SockSendWithin(TSocketHandle s, const void* data, size_t len, int timeoutMs);

// At least how many bytes one send on the socket takes now without waiting,
// once a wait has said it is writable (0: not known to take any). Lets a
// relay hand a large chunk to a slow caller piece by piece and never block
// in the send.
size_t SockSendRoom(TSocketHandle s);

// Shuts the connection down both ways without releasing the handle. Another
// thread blocked in WaitReadable/SockRecv on it wakes up. Used for kicks, so
// the handle number cannot be reused under the owner's feet.
void SockShutdown(TSocketHandle s);

// Shuts down and releases the handle. Does nothing for kInvalidSocket.
void SockClose(TSocketHandle s);

// The local port a socket is bound to, or 0.
int SockLocalPort(TSocketHandle s);

// A connected pair of stream sockets inside this process (a Unix socket pair;
// on Windows two loopback TCP sockets, the accepted end checked to be the
// one we connected). Each end works with every call above. False when the
// pair cannot be made; then neither handle is set.
bool SocketPair(TSocketHandle* a, TSocketHandle* b);

// Bounds how long one SockSend may block on a peer that does not read: once
// the time passes the send fails (or sends less). False when the system
// refuses the setting.
bool SetSendTimeout(TSocketHandle s, int timeoutMs);

// Sets the size of the socket's receive buffer (a caller with little room,
// in tests). False when the system refuses it.
bool SetRecvBufferBytes(TSocketHandle s, int bytes);

}  // namespace plat
