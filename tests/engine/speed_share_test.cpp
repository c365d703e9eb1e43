#include "engine/speed_share.h"

#include <gtest/gtest.h>

#include <optional>

namespace sfx {
namespace {

// The total is split evenly among the transfers under way, and split again
// as they start and end; no total is no limit.
TEST(SpeedShare, TheTotalIsSharedAmongTheTransfersUnderWay) {
  SpeedShare share;
  EXPECT_EQ(share.nextShare(), 0);
  share.setTotal(1000);
  EXPECT_EQ(share.nextShare(), 1000);
  std::optional<SpeedShare::Member> first(std::in_place, share);
  EXPECT_EQ(first->limit(), 1000);
  EXPECT_EQ(share.nextShare(), 500) << "what a second would get";
  {
    SpeedShare::Member second(share);
    EXPECT_EQ(first->limit(), 500);
    EXPECT_EQ(second.limit(), 500);
    SpeedShare::Member third(share);
    EXPECT_EQ(third.limit(), 333);
  }
  EXPECT_EQ(first->limit(), 1000) << "the others ended: the whole total again";
  share.setTotal(0);
  EXPECT_EQ(first->limit(), 0);
  share.setTotal(-5);
  EXPECT_EQ(share.total(), 0);
}

TEST(SpeedShare, AShareNeverFallsToNoLimit) {
  SpeedShare share;
  share.setTotal(2);
  SpeedShare::Member a(share), b(share), c(share);
  EXPECT_EQ(a.limit(), 1);
}

}  // namespace
}  // namespace sfx
