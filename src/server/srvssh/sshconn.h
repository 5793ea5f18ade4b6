// One SSH connection (the gateway's side, behind sshgate.h): its thread runs
// the key exchange, the log-in and the session channel's requests, hands the
// caller to an ordinary session through a socket pair and then pumps bytes
// between the channel and the session, playing the telnet client for the
// caller (sshglue.h).
#pragma once
#include <libssh/server.h>

#include <atomic>
#include <memory>
#include <string>

#include "server/srvnet/linesock.h"

// Starts the thread of a connection whose address is already admitted
// (AdmitAddress). It owns `conn` and the address's count from here on; when
// no thread can be had, both are given back at once and the answer is false.
// `closing`, once set, ends handshakes still under way.
bool StartSshConnection(TSocketHandle conn, const std::string& peer,
                        std::shared_ptr<std::atomic<bool>> closing);

// The bind that new connections take their host keys and algorithms from
// (owned from here on; the one before is freed). Null: none, so connections
// are refused.
void SetSshBind(ssh_bind bind);

// Connections still in their handshake or log-in.
int PendingSshHandshakes();
