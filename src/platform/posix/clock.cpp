// Monotonic tick and local wall clock on POSIX.
#include "platform/clock.h"

#include <time.h>

#include <cerrno>

namespace plat {

uint64_t TickCount64() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

void SleepMs(int ms) {
  if (ms <= 0) return;
  struct timespec req;
  req.tv_sec = ms / 1000;
  req.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  // A signal handled by another thread may interrupt us; sleep out the rest.
  while (nanosleep(&req, &req) == -1 && errno == EINTR) {
  }
}

TLocalTime LocalNow() {
  time_t now = time(nullptr);
  struct tm tmv;
  localtime_r(&now, &tmv);
  TLocalTime t;
  t.year = tmv.tm_year + 1900;
  t.month = tmv.tm_mon + 1;
  t.day = tmv.tm_mday;
  t.hour = tmv.tm_hour;
  t.minute = tmv.tm_min;
  t.second = tmv.tm_sec;
  return t;
}

}  // namespace plat
