// The compiler's check of printf-style calls, against the printf that the
// build really formats with. The Windows build formats with MinGW's own
// printf (it knows %zu and %lld); checking it against Microsoft's would warn
// of faults that are not there and miss ones that are.
#pragma once

#if defined(__MINGW32__)
#include <_mingw.h>
#define KELV_PRINTF(fmt, first) __attribute__((format(__MINGW_PRINTF_FORMAT, fmt, first)))
#else
#define KELV_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))
#endif
