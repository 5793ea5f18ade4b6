/*
 * Checks the zero-padded, fixed-width date and time formatters on a fixed time, a year-end time,
 * and the current time, whose full form is always 19 characters.
 */
#include <gtest/gtest.h>

#include "common/dates.h"

namespace {

TEST(Dates, FixedWidthLocalForms) {
  plat::TLocalTime t{2024, 3, 7, 5, 4, 9};
  EXPECT_EQ(FormatDate(t), "2024-03-07");
  EXPECT_EQ(FormatDateHourMin(t), "2024-03-07 05:04");
  EXPECT_EQ(FormatDateTime(t), "2024-03-07 05:04:09");
  EXPECT_EQ(FormatHourMin(t), "05:04");
  plat::TLocalTime late{1999, 12, 31, 23, 59, 59};
  EXPECT_EQ(FormatDateTime(late), "1999-12-31 23:59:59");
  plat::TLocalTime now = plat::LocalNow();
  EXPECT_EQ(FormatDateTime(now).size(), 19u);
}

}  // namespace
