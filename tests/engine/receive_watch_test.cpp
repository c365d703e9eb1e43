// The receive-watch rule stepped through time without a server: each case is
// a sequence of (time, bytes) steps, each followed by a check.
#include "engine/receive_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace sfx {
namespace {

using namespace std::chrono_literals;
using Verdict = ReceiveVerdict;

// The rule of these cases: a round time-out and the engine's minimum.
constexpr ReceiveRule kRule{1000ms, 1024};
// In a step's `bytes`: a request goes out at that time instead.
constexpr std::int64_t kRequest = -1;

struct Step {
  int atMs;
  std::int64_t bytes;  // received at that time (0: nothing), or kRequest
  Verdict expected;    // check() at that time, after the bytes
  int nextCheckMs;     // nextCheck() after the check
};

struct Case {
  const char* name;
  std::vector<Step> steps;
};

TEST(ReceiveWatch, EndsSilentAndTricklingServersOnly) {
  const Case cases[] = {
      {"a silent server ends one time-out after the request",
       {{0, kRequest, Verdict::GoOn, 1000}, {999, 0, Verdict::GoOn, 1000}, {1000, 0, Verdict::Silent, 1000}}},
      {"an answer late within the time-out, then fast, goes on: the stretch starts with its first byte",
       {{0, kRequest, Verdict::GoOn, 1000},
        {900, 200, Verdict::GoOn, 1900},
        {1000, 0, Verdict::GoOn, 1900},
        {1850, 2000, Verdict::GoOn, 1900},
        {1900, 0, Verdict::GoOn, 2850},
        {2849, 0, Verdict::GoOn, 2850},
        {2850, 0, Verdict::Silent, 2850}}},
      {"a trickle ends one time-out after its first byte",
       {{0, kRequest, Verdict::GoOn, 1000},
        {500, 100, Verdict::GoOn, 1500},
        {1000, 100, Verdict::GoOn, 1500},
        {1499, 100, Verdict::GoOn, 1500},
        {1500, 0, Verdict::TooSlow, 1500}}},
      {"exactly the minimum in a stretch goes on",
       {{0, kRequest, Verdict::GoOn, 1000},
        {100, 1000, Verdict::GoOn, 1100},
        {1050, 24, Verdict::GoOn, 1100},
        {1100, 0, Verdict::GoOn, 2050}}},
      {"one byte under the minimum ends",
       {{0, kRequest, Verdict::GoOn, 1000},
        {100, 1000, Verdict::GoOn, 1100},
        {1050, 23, Verdict::GoOn, 1100},
        {1100, 0, Verdict::TooSlow, 1100}}},
      {"a stretch counts only its own bytes",
       {{0, kRequest, Verdict::GoOn, 1000},
        {100, 5000, Verdict::GoOn, 1100},
        {600, 10, Verdict::GoOn, 1100},
        {1100, 0, Verdict::GoOn, 1600},
        {1500, 10, Verdict::GoOn, 2100},
        {2100, 0, Verdict::TooSlow, 2100}}},
      {"a new request (a redirect) starts silence and stretch afresh",
       {{0, kRequest, Verdict::GoOn, 1000},
        {100, 500, Verdict::GoOn, 1100},
        {900, kRequest, Verdict::GoOn, 1900},
        {1100, 0, Verdict::GoOn, 1900},
        {1899, 0, Verdict::GoOn, 1900},
        {1900, 0, Verdict::Silent, 1900}}},
      {"bytes before any request (an FTP greeting) start the watch",
       {{0, 50, Verdict::GoOn, 1000}, {600, 50, Verdict::GoOn, 1000}, {1000, 0, Verdict::TooSlow, 1000}}},
      {"nothing is watched before a request", {{100000, 0, Verdict::GoOn, 0}}},
  };
  const ReceiveWatch::Clock::time_point origin{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReceiveWatch watch(kRule);
    for (const Step& step : c.steps) {
      SCOPED_TRACE("at " + std::to_string(step.atMs) + " ms");
      const auto now = origin + std::chrono::milliseconds(step.atMs);
      if (step.bytes == kRequest) {
        watch.start(now);
      } else if (step.bytes > 0) {
        watch.received(now, step.bytes);
      }
      EXPECT_EQ(watch.check(now), step.expected);
      if (watch.started()) {
        EXPECT_EQ(watch.nextCheck(), origin + std::chrono::milliseconds(step.nextCheckMs));
      }
    }
  }
}

}  // namespace
}  // namespace sfx
