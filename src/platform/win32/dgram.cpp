// Windows services report to the Service Control Manager, not over a
// notification socket, and Windows has no local datagram sockets: binding
// always fails here.
#include "platform/dgram.h"

namespace plat {

TDatagramInbox::~TDatagramInbox() = default;

bool TDatagramInbox::Bind(const std::string&) { return false; }

bool TDatagramInbox::Receive(std::string*, int) { return false; }

}  // namespace plat
