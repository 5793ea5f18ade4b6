// Private to the Win32 platform layer: whether SockShutdown has been called
// on a socket that is still open. Winsock does not promise that a shutdown
// wakes another thread's wait on the socket, so every wait on a caller's
// socket looks at this between short slices.
#pragma once
#include "platform/net.h"

namespace plat {
namespace win {

bool SocketShutDown(TSocketHandle s);

// The slice such waits are cut into.
constexpr int kSocketWaitSliceMs = 50;

}  // namespace win
}  // namespace plat
