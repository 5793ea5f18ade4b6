/*
 * Reports poll()'s POSIX POLLIN flag, which marks a descriptor as readable.
 */
#include "platform/pollflags.h"

#include <poll.h>

namespace plat {

short PollReadableFlag() { return POLLIN; }

}  // namespace plat
