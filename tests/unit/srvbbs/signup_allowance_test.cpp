// The daily sign-up allowance: 3 screens per address and 20 addresses per
// day, counted when shown, starting afresh each day and at every load.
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

TEST_F(SignupAllowance, TwentyFirstAddressOfTheDayIsRefused) {
  const std::string day = "2024-05-06";
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(SignupAllowedOn(Format("10.0.0.%d", i), day)) << i;
  EXPECT_FALSE(SignupAllowedOn("10.0.0.99", day));
  // An address already counted today keeps the rest of its own allowance.
  EXPECT_TRUE(SignupAllowedOn("10.0.0.0", day));
  EXPECT_TRUE(SignupAllowedOn("10.0.0.0", day));
  EXPECT_FALSE(SignupAllowedOn("10.0.0.0", day));
}

TEST_F(SignupAllowance, AFewAddressesCannotUseUpEveryonesScreens) {
  const std::string day = "2024-05-06";
  // Seven addresses take all they may: 21 screens, more than twenty.
  for (int a = 0; a < 7; ++a)
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(SignupAllowedOn(Format("10.0.1.%d", a), day));
  for (int a = 0; a < 7; ++a) EXPECT_FALSE(SignupAllowedOn(Format("10.0.1.%d", a), day));
  EXPECT_TRUE(SignupAllowedOn("192.0.2.5", day)) << "a real BBS sysop must still get a screen";
}

TEST_F(SignupAllowance, ANewDayStartsBothCountsAgain) {
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(SignupAllowedOn(Format("10.0.0.%d", i), "2024-05-06"));
  ASSERT_FALSE(SignupAllowedOn("10.0.0.77", "2024-05-06"));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(SignupAllowedOn("10.0.0.1", "2024-05-07")) << i;
  EXPECT_FALSE(SignupAllowedOn("10.0.0.1", "2024-05-07"));
  EXPECT_TRUE(SignupAllowedOn("10.0.0.77", "2024-05-07"));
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
