// Ends a test that has run far longer than any test takes, and says which
// one and where its threads stood, long before CTest's own limit would end
// the executable with only the test's name.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace sfx::test {

// Ten times the longest test under a sanitizer or Wine: only a test that
// will never end reaches it.
inline constexpr std::chrono::seconds kHangLimit{300};

// Watches every test of the executable from construction to destruction. Its
// thread sleeps on a condition variable between a test's start and end, so a
// test forking a child meanwhile (child_process.h) finds no lock held.
class HangWatch final : public ::testing::EmptyTestEventListener {
 public:
  explicit HangWatch(std::chrono::seconds limit = kHangLimit);
  ~HangWatch() override;
  HangWatch(const HangWatch&) = delete;
  HangWatch& operator=(const HangWatch&) = delete;

  void OnTestStart(const ::testing::TestInfo& test) override;
  void OnTestEnd(const ::testing::TestInfo& test) override;

 private:
  void watch();

  const std::chrono::seconds limit_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string testName_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;  // none between tests
  bool ending_ = false;
  std::thread thread_;
};

// Prints the stack of every thread of this process to standard error
// (thread_stacks_posix.cpp, thread_stacks_windows.cpp).
void printThreadStacks();

}  // namespace sfx::test
