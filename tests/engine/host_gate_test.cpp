#include "engine/host_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace sfx {
namespace {

using namespace std::chrono_literals;

// Whether a blocked enter() has returned within a short look.
bool returnsSoon(std::future<bool>& entering) { return entering.wait_for(200ms) == std::future_status::ready; }

TEST(HostGate, LetsInUpToTheLimitPerOriginAndTheNextWhenOneLeaves) {
  HostGate gate(2);
  ASSERT_TRUE(gate.enter("a", nullptr));
  ASSERT_TRUE(gate.enter("a", nullptr));
  ASSERT_TRUE(gate.enter("b", nullptr)) << "another origin has places of its own";
  std::future<bool> third = std::async(std::launch::async, [&] { return gate.enter("a", nullptr); });
  EXPECT_FALSE(returnsSoon(third));
  gate.leave("a");
  ASSERT_TRUE(returnsSoon(third));
  EXPECT_TRUE(third.get());
}

TEST(HostGate, ARaisedLimitLetsAWaiterIn) {
  HostGate gate(1);
  ASSERT_TRUE(gate.enter("a", nullptr));
  std::future<bool> second = std::async(std::launch::async, [&] { return gate.enter("a", nullptr); });
  EXPECT_FALSE(returnsSoon(second));
  gate.setLimit(2);
  ASSERT_TRUE(returnsSoon(second));
  EXPECT_TRUE(second.get());
}

TEST(HostGate, LimitsOutsideOneToSixteenAreClamped) {
  HostGate gate(0);
  EXPECT_EQ(gate.limit(), 1);
  gate.setLimit(100);
  EXPECT_EQ(gate.limit(), 16);
}

TEST(HostGate, AStopWakesAWaiterWhichTakesNoPlace) {
  HostGate gate(1);
  ASSERT_TRUE(gate.enter("a", nullptr));
  TransferControl control;
  std::future<bool> waiting = std::async(std::launch::async, [&] { return gate.enter("a", &control); });
  EXPECT_FALSE(returnsSoon(waiting));
  control.requestStop();
  ASSERT_TRUE(returnsSoon(waiting));
  EXPECT_FALSE(waiting.get());
  gate.leave("a");
  EXPECT_TRUE(gate.enter("a", nullptr)) << "the stopped waiter holds no place";
}

TEST(TransferControlSleep, AStopEndsASleepAtOnce) {
  TransferControl control;
  std::future<bool> sleeping = std::async(std::launch::async, [&] { return control.sleepFor(10s); });
  control.requestStop();
  ASSERT_EQ(sleeping.wait_for(2s), std::future_status::ready);
  EXPECT_FALSE(sleeping.get());
  EXPECT_TRUE(TransferControl().sleepFor(1ms));
}

}  // namespace
}  // namespace sfx
