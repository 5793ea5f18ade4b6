// Time: the monotonic millisecond tick and the local wall clock.
#pragma once
#include <cstdint>

namespace plat {

// Milliseconds since an arbitrary fixed point; never goes backwards.
uint64_t TickCount64();

void SleepMs(int ms);

struct TLocalTime {
  int year, month, day, hour, minute, second;
};
TLocalTime LocalNow();

}  // namespace plat
