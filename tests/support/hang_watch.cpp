#include "tests/support/hang_watch.h"

#include <cstdio>
#include <cstdlib>

namespace sfx::test {

HangWatch::HangWatch(std::chrono::seconds limit) : limit_(limit), thread_([this] { watch(); }) {
  ::testing::UnitTest::GetInstance()->listeners().Append(this);
}

HangWatch::~HangWatch() {
  ::testing::UnitTest::GetInstance()->listeners().Release(this);
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_one();
  thread_.join();
}

void HangWatch::OnTestStart(const ::testing::TestInfo& test) {
  {
    const std::lock_guard lock(mutex_);
    testName_ = std::string(test.test_suite_name()) + "." + test.name();
    deadline_ = std::chrono::steady_clock::now() + limit_;
  }
  changed_.notify_one();
}

void HangWatch::OnTestEnd(const ::testing::TestInfo&) {
  {
    const std::lock_guard lock(mutex_);
    deadline_.reset();
  }
  changed_.notify_one();
}

void HangWatch::watch() {
  std::unique_lock lock(mutex_);
  while (!ending_) {
    if (!deadline_) {
      changed_.wait(lock);
      continue;
    }
    const auto deadline = *deadline_;
    changed_.wait_until(lock, deadline);
    if (ending_ || deadline_ != deadline || std::chrono::steady_clock::now() < deadline) continue;
    std::fflush(nullptr);  // what the test printed comes first
    std::fprintf(stderr, "\n%s has run for %lld s and is taken to hang; the stacks of its threads:\n",
                 testName_.c_str(), static_cast<long long>(limit_.count()));
    printThreadStacks();
    std::fflush(nullptr);
    std::abort();
  }
}

}  // namespace sfx::test
