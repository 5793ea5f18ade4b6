// Local dates and times in the forms the files and logs use.
#pragma once
#include <string>
#include "platform/clock.h"

std::string FormatDate(const plat::TLocalTime& t);          // yyyy-mm-dd
std::string FormatDateHourMin(const plat::TLocalTime& t);   // yyyy-mm-dd hh:nn
std::string FormatDateTime(const plat::TLocalTime& t);      // yyyy-mm-dd hh:nn:ss
std::string FormatHourMin(const plat::TLocalTime& t);       // hh:nn
