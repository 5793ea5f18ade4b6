// The day's BBS sign-ups, counted when they are completed.
#include <gtest/gtest.h>

#include <string>

#include "common/text.h"
#include "server/srvconn/signup.h"

namespace {

class SignupCountTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSignupsForTests(); }
  void TearDown() override { ResetSignupsForTests(); }
};

const char kDay[] = "2026-05-06";

TEST_F(SignupCountTest, LookingUsesNothingAndTakingCountsPerAddress) {
  // Twenty addresses that only look at the screen leave every sign-up.
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(SignupRoomFor(Format("10.0.0.%d", i), kDay));
  EXPECT_TRUE(SignupRoomFor("192.0.2.5", kDay));
  for (int i = 0; i < kSignupsPerAddress; ++i) EXPECT_TRUE(TakeSignup("10.0.0.1", kDay)) << i;
  EXPECT_FALSE(SignupRoomFor("10.0.0.1", kDay));
  EXPECT_FALSE(TakeSignup("10.0.0.1", kDay));
  // A failed add gives its sign-up back.
  GiveBackSignup("10.0.0.1", kDay);
  EXPECT_TRUE(TakeSignup("10.0.0.1", kDay));
  EXPECT_TRUE(SignupRoomFor("10.0.0.2", kDay));
}

TEST_F(SignupCountTest, TheDayHasACapInAllAndMidnightStartsAgain) {
  for (int i = 0; i < kSignupsPerDay; ++i)
    ASSERT_TRUE(TakeSignup(Format("10.1.0.%d", i), kDay)) << i;
  EXPECT_FALSE(SignupRoomFor("192.0.2.5", kDay));
  EXPECT_FALSE(TakeSignup("192.0.2.5", kDay));
  EXPECT_TRUE(SignupRoomFor("192.0.2.5", "2026-05-07"));
  for (int i = 0; i < kSignupsPerAddress; ++i) EXPECT_TRUE(TakeSignup("10.1.0.1", "2026-05-07"));
  // A give-back for the day before does not touch the new day's count.
  GiveBackSignup("10.1.0.1", kDay);
  EXPECT_FALSE(TakeSignup("10.1.0.1", "2026-05-07"));
  // Nor does one for an address that took nothing.
  GiveBackSignup("10.9.9.9", "2026-05-07");
  for (int i = 0; i < kSignupsPerDay - kSignupsPerAddress; ++i)
    EXPECT_TRUE(TakeSignup(Format("10.2.0.%d", i), "2026-05-07")) << i;
  EXPECT_FALSE(TakeSignup("10.3.0.1", "2026-05-07"));
}

}  // namespace
