/*
 * Arms the watchdog with "Suite.Test" as each test starts and disarms it when the test ends,
 * listening to gtest from construction to destruction.
 */
#include "tests/support/hang_watch.h"

#include <string>

namespace sfx::test {

HangWatch::HangWatch(std::chrono::seconds limit) : watchdog_(limit) {
  ::testing::UnitTest::GetInstance()->listeners().Append(this);
}

// Release takes the listener back from gtest, which would otherwise own and delete it.
HangWatch::~HangWatch() { ::testing::UnitTest::GetInstance()->listeners().Release(this); }

void HangWatch::OnTestStart(const ::testing::TestInfo& test) {
  watchdog_.arm(std::string(test.test_suite_name()) + "." + test.name());
}

void HangWatch::OnTestEnd(const ::testing::TestInfo&) { watchdog_.disarm(); }

}  // namespace sfx::test
