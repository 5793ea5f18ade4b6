/*
 * Supplies Winsock's POLLIN as the readable-data flag for portable polling code.
 */
#include "platform/pollflags.h"

#include <winsock2.h>

namespace plat {

short PollReadableFlag() { return POLLIN; }

}  // namespace plat
