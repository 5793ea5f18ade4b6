// BBS players' places: each key's cap and the share of slots kept for
// callers without a key.
#include <gtest/gtest.h>

#include <string>

#include "server/srvconn/slots.h"

namespace {

class BBSPlaceTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(8); }
  void TearDown() override { Reset(0); }
  static void Reset(int n) {
    for (int i = 0; i < SlotCount(); ++i) ReleaseSlot(i);
    SetSlotCount(n);
  }
  static int Claim() { return ClaimSlot(nullptr, "10.0.0.1", false); }
  static TSlotInfo Copy(int index) { return Slots().SlotCopy(index); }
};

TEST(KeyedSlotLimit, KeepsAQuarterAndAtLeastOneSlot) {
  const struct {
    int slots, keyed;
  } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 3}, {7, 6}, {8, 6}, {32, 24}, {255, 192}};
  for (const auto& c : cases) EXPECT_EQ(KeyedSlotLimit(c.slots), c.keyed) << c.slots;
}

TEST_F(BBSPlaceTest, EachKeyHasItsOwnCapAndKeyedCallersLeaveAShare) {
  // EVIL fills its cap of 3; the fourth of its players is refused and its
  // slot is left as it was.
  int evil[4];
  for (int i = 0; i < 4; ++i) evil[i] = Claim();
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(ClaimBBSPlace(evil[i], "P" + std::to_string(i) + "@EVIL", "evil", 3), TBBSClaim::Ok);
  EXPECT_EQ(ClaimBBSPlace(evil[3], "P3@EVIL", "EVIL", 3), TBBSClaim::BBSFull);
  EXPECT_EQ(Copy(evil[3]).user, "");
  EXPECT_EQ(Copy(evil[0]).user, "P0@EVIL");
  ReleaseSlot(evil[3]);

  // FOO has places of its own, until keyed callers hold 6 of the 8 slots.
  int foo[4];
  for (int i = 0; i < 4; ++i) foo[i] = Claim();
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(ClaimBBSPlace(foo[i], "F@FOO", "FOO", 3), TBBSClaim::Ok) << i;
  EXPECT_EQ(ClaimBBSPlace(foo[3], "G@BAR", "BAR", 3), TBBSClaim::KeyedFull);
  ReleaseSlot(foo[3]);
  // The two slots kept are there for callers without a key.
  EXPECT_GE(Claim(), 0);
  EXPECT_GE(Claim(), 0);
  EXPECT_EQ(Claim(), -1);

  // A player leaving gives the place back; a slot claimed again is no
  // longer counted as a BBS's.
  ReleaseSlot(evil[0]);
  const int again = Claim();
  ASSERT_GE(again, 0);
  EXPECT_EQ(Copy(again).bbsTag, "");
  EXPECT_EQ(ClaimBBSPlace(again, "P9@EVIL", "EVIL", 3), TBBSClaim::Ok);
}

TEST_F(BBSPlaceTest, CapZeroLeavesOnlyTheShare) {
  int slots[7];
  for (int i = 0; i < 7; ++i) slots[i] = Claim();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ClaimBBSPlace(slots[i], "A@ONE", "ONE", 0), TBBSClaim::Ok);
  EXPECT_EQ(ClaimBBSPlace(slots[6], "A@ONE", "ONE", 0), TBBSClaim::KeyedFull);
}

}  // namespace
