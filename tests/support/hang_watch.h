// Ends a test that has run far longer than any test takes, and says which
// one and where its threads stood, long before CTest's own limit would end
// the executable with only the test's name.
#pragma once

#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/watchdog.h"

namespace sfx::test {

// Ten times the longest test under a sanitizer or Wine: only a test that
// will never end reaches it.
inline constexpr std::chrono::seconds kHangLimit{300};

// Watches every test of the executable from construction to destruction;
// construct it first in main(), before any thread (watchdog.h).
class HangWatch final : public ::testing::EmptyTestEventListener {
 public:
  explicit HangWatch(std::chrono::seconds limit = kHangLimit);
  ~HangWatch() override;
  HangWatch(const HangWatch&) = delete;
  HangWatch& operator=(const HangWatch&) = delete;

  void OnTestStart(const ::testing::TestInfo& test) override;
  void OnTestEnd(const ::testing::TestInfo& test) override;

 private:
  Watchdog watchdog_;
};

}  // namespace sfx::test
