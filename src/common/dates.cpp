/*
 * Builds date and time strings from a plat::TLocalTime by nesting: FormatDateTime appends seconds
 * to FormatDateHourMin, which joins FormatDate and FormatHourMin with a space.
 */
#include "common/dates.h"

#include "common/text.h"

std::string FormatDate(const plat::TLocalTime& t) {
  return Format("%04d-%02d-%02d", t.year, t.month, t.day);
}

std::string FormatDateHourMin(const plat::TLocalTime& t) {
  return FormatDate(t) + " " + FormatHourMin(t);
}

std::string FormatDateTime(const plat::TLocalTime& t) {
  return FormatDateHourMin(t) + Format(":%02d", t.second);
}

std::string FormatHourMin(const plat::TLocalTime& t) {
  return Format("%02d:%02d", t.hour, t.minute);
}
