// The daily sign-up allowance: 3 screens per address and 20 in all per day,
// counted when shown, starting afresh each day and at every load.
#include <gtest/gtest.h>

#include "bbs_fixture.h"
#include "common/text.h"

namespace {

class SignupAllowance : public TBBSTest {};

TEST_F(SignupAllowance, FourthScreenFromOneAddressIsRefused) {
  const std::string day = "2024-05-06";
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(SignupAllowedOn("10.0.0.1", day)) << i;
  EXPECT_FALSE(SignupAllowedOn("10.0.0.1", day));
  EXPECT_FALSE(SignupAllowedOn("10.0.0.1", day));
  // Addresses are compared exactly: a longer one is someone else.
  EXPECT_TRUE(SignupAllowedOn("10.0.0.10", day));
  EXPECT_TRUE(SignupAllowedOn("10.0.0.2", day));
}

TEST_F(SignupAllowance, TwentyFirstScreenOfTheDayIsRefused) {
  const std::string day = "2024-05-06";
  // Two from each of ten addresses: twenty, none of them at its own limit.
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(SignupAllowedOn(Format("10.0.0.%d", i / 2), day)) << i;
  EXPECT_FALSE(SignupAllowedOn("10.0.0.99", day));
  EXPECT_FALSE(SignupAllowedOn("10.0.0.0", day));
}

TEST_F(SignupAllowance, ANewDayStartsBothCountsAgain) {
  for (int i = 0; i < 20; ++i)
    ASSERT_TRUE(SignupAllowedOn(Format("10.0.0.%d", i / 2), "2024-05-06"));
  ASSERT_FALSE(SignupAllowedOn("10.0.0.7", "2024-05-06"));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(SignupAllowedOn("10.0.0.1", "2024-05-07")) << i;
  EXPECT_FALSE(SignupAllowedOn("10.0.0.1", "2024-05-07"));
  EXPECT_TRUE(SignupAllowedOn("10.0.0.7", "2024-05-07"));
}

TEST_F(SignupAllowance, LoadingTheRegistryForgetsTheDay) {
  for (int i = 0; i < 3; ++i) SignupAllowedOn("10.0.0.1", "2024-05-06");
  ASSERT_FALSE(SignupAllowedOn("10.0.0.1", "2024-05-06"));
  ASSERT_TRUE(LoadBBSes());
  EXPECT_TRUE(SignupAllowedOn("10.0.0.1", "2024-05-06"));
}

TEST_F(SignupAllowance, TodayIsTheLocalDate) {
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(SignupAllowed("10.9.9.9")) << i;
  EXPECT_FALSE(SignupAllowed("10.9.9.9"));
}

}  // namespace
