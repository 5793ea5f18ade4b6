// Monotonic tick and local wall clock on Windows. The tick comes from the
// performance counter: GetTickCount64 only advances every 10-16 ms, too
// coarse for the short waits and time-outs measured with it.
#include "platform/clock.h"

#include <windows.h>

namespace plat {

namespace {

int64_t CounterFrequency() {
  static const int64_t freq = []() {
    LARGE_INTEGER f;
    return QueryPerformanceFrequency(&f) && f.QuadPart > 0 ? f.QuadPart : 0;
  }();
  return freq;
}

}  // namespace

uint64_t TickCount64() {
  const int64_t freq = CounterFrequency();
  LARGE_INTEGER c;
  if (freq == 0 || !QueryPerformanceCounter(&c)) return GetTickCount64();
  // Split so the multiplication cannot overflow however long we run.
  const uint64_t ticks = static_cast<uint64_t>(c.QuadPart);
  const uint64_t f = static_cast<uint64_t>(freq);
  return ticks / f * 1000u + ticks % f * 1000u / f;
}

void SleepMs(int ms) {
  if (ms <= 0) return;
  // Sleep rounds to the system timer and may return a little early; the
  // rest is slept out so callers can rely on the full wait.
  const uint64_t end = TickCount64() + static_cast<uint64_t>(ms);
  for (uint64_t now = TickCount64(); now < end; now = TickCount64())
    Sleep(static_cast<DWORD>(end - now));
}

TLocalTime LocalNow() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  TLocalTime t;
  t.year = st.wYear;
  t.month = st.wMonth;
  t.day = st.wDay;
  t.hour = st.wHour;
  t.minute = st.wMinute;
  t.second = st.wSecond;
  return t;
}

}  // namespace plat
