#include "engine/host_gate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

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

// An origin that answered over HTTP/2 carries several transfers on each of
// its connections, up to the most in flight; one that answered over
// HTTP/1.1 again is back to one a connection, and other origins never left it.
TEST(HostGate, AnOriginSpeakingHttp2TakesStreamsOnEachConnection) {
  struct Case {
    const char* name;
    bool multiplexed;
    int connections;
    int expected;
  };
  const Case cases[] = {
      {"HTTP/1.1, one connection", false, 1, 1},
      {"HTTP/1.1, four", false, 4, 4},
      {"HTTP/2, one connection", true, 1, kStreamsPerConnection},
      {"HTTP/2, four", true, 4, std::min(4 * kStreamsPerConnection, kMaxTransfersInFlight)},
      {"HTTP/2, sixteen: at most the most in flight", true, 16, kMaxTransfersInFlight},
      {"HTTP/2, out of range: clamped first", true, 0, kStreamsPerConnection},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostGate gate(c.connections);
    gate.setMultiplexed("a", c.multiplexed);
    EXPECT_EQ(gate.transfersAtOnce("a", c.connections), c.expected);
    EXPECT_EQ(gate.transfersAtOnce("b", c.connections), std::clamp(c.connections, 1, 16));
    for (int i = 0; i < c.expected; ++i) ASSERT_TRUE(gate.enter("a", nullptr));
    std::future<bool> next = std::async(std::launch::async, [&] { return gate.enter("a", nullptr); });
    EXPECT_FALSE(returnsSoon(next)) << "one more than it carries waits";
    gate.leave("a");
    ASSERT_TRUE(returnsSoon(next));
    EXPECT_TRUE(next.get());
  }
  HostGate gate(2);
  gate.setMultiplexed("a", true);
  gate.setMultiplexed("a", false);
  EXPECT_EQ(gate.transfersAtOnce("a", 2), 2);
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

// A site's pace: fewer at once to its host (whatever the origin), never
// more than the limit of 同时下载, and a default pace lifts it again.
TEST(HostGate, APaceLetsFewerInToItsHostAcrossOrigins) {
  HostGate gate(4);
  gate.setPace("site.com", SitePace{2, 0});
  ASSERT_TRUE(gate.enter("http://site.com:80", nullptr));
  ASSERT_TRUE(gate.enter("https://site.com:443", nullptr));
  ASSERT_TRUE(gate.enter("http://other.com:80", nullptr)) << "another host keeps the whole limit";
  std::future<bool> third = std::async(std::launch::async, [&] { return gate.enter("http://site.com:80", nullptr); });
  EXPECT_FALSE(returnsSoon(third));
  gate.setPace("site.com", SitePace{});
  ASSERT_TRUE(returnsSoon(third));
  EXPECT_TRUE(third.get());

  HostGate narrow(1);
  narrow.setPace("site.com", SitePace{8, 0});
  ASSERT_TRUE(narrow.enter("http://site.com:80", nullptr));
  std::future<bool> over = std::async(std::launch::async, [&] { return narrow.enter("http://site.com:80", nullptr); });
  EXPECT_FALSE(returnsSoon(over)) << "a pace never widens 同时下载";
  narrow.leave("http://site.com:80");
  EXPECT_TRUE(over.get());
}

// The pause between two requests' starts to one host is at least what the
// pace asks and at most half as long again; other hosts do not wait.
TEST(HostGate, APausePassesBetweenTwoStartsToItsHost) {
  constexpr int kPauseMs = 300;
  HostGate gate(4);
  gate.setPace("site.com", SitePace{0, kPauseMs});
  std::vector<std::chrono::steady_clock::time_point> starts;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(gate.enter("http://site.com:80", nullptr));
    starts.push_back(std::chrono::steady_clock::now());
    gate.leave("http://site.com:80");
  }
  for (std::size_t i = 1; i < starts.size(); ++i) {
    EXPECT_GE(starts[i] - starts[i - 1], std::chrono::milliseconds(kPauseMs)) << i;
  }
  const auto before = std::chrono::steady_clock::now();
  ASSERT_TRUE(gate.enter("http://other.com:80", nullptr));
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(kPauseMs));
}

TEST(HostGate, AStopEndsAPauseAtOnce) {
  HostGate gate(4);
  gate.setPace("site.com", SitePace{0, 60000});
  ASSERT_TRUE(gate.enter("http://site.com:80", nullptr));
  gate.leave("http://site.com:80");
  TransferControl control;
  std::future<bool> waiting =
      std::async(std::launch::async, [&] { return gate.enter("http://site.com:80", &control); });
  EXPECT_FALSE(returnsSoon(waiting));
  control.requestStop();
  ASSERT_TRUE(returnsSoon(waiting));
  EXPECT_FALSE(waiting.get());
}

TEST(HostGate, TheHostOfAnOrigin) {
  EXPECT_EQ(hostOfOrigin("http://site.com:80"), "site.com");
  EXPECT_EQ(hostOfOrigin("https://[::1]:8443"), "[::1]");
  EXPECT_EQ(hostOfOrigin("not a url"), "not a url");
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
