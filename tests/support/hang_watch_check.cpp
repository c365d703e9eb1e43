// An executable whose one test never ends, watched with a limit of a
// second: CTest checks that the watch names the test and, on Linux, shows
// where its thread waits (tests/CMakeLists.txt).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "tests/support/hang_watch.h"

namespace {

TEST(HangWatchCheck, WaitsForAnEventThatNeverComes) {
  std::mutex mutex;
  std::condition_variable never;
  std::unique_lock lock(mutex);
  never.wait(lock, [] { return false; });
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const sfx::test::HangWatch hangWatch(std::chrono::seconds(1));
  return RUN_ALL_TESTS();
}
