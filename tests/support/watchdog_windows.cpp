// A thread of the test process: the Windows tests fork nothing. Under Wine a
// process cannot have winedbg attach to itself and wait for it, so the hung
// test's name is the report; from outside,
//   printf 'attach 0xPID\nbt all\ndetach\nquit\n' | winedbg
// gives the stacks.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include "tests/support/watchdog.h"

namespace sfx::test {

struct Watchdog::Keeper {
  using Clock = std::chrono::steady_clock;

  explicit Keeper(std::chrono::seconds limit) : limit(limit), thread([this] { watch(); }) {}

  void watch() {
    std::unique_lock lock(mutex);
    while (!ending) {
      if (!deadline) {
        changed.wait(lock);
        continue;
      }
      const Clock::time_point due = *deadline;
      changed.wait_until(lock, due);
      if (ending || deadline != due || Clock::now() < due) continue;
      std::fflush(nullptr);
      std::fprintf(stderr, "\n%s has run for %lld s and is taken to hang (no stacks under Windows)\n", testName.c_str(),
                   static_cast<long long>(limit.count()));
      std::fflush(nullptr);
      std::abort();
    }
  }

  void set(std::optional<Clock::time_point> due, const std::string& name) {
    {
      const std::lock_guard lock(mutex);
      deadline = due;
      testName = name;
    }
    changed.notify_one();
  }

  const std::chrono::seconds limit;
  std::mutex mutex;
  std::condition_variable changed;
  std::string testName;
  std::optional<Clock::time_point> deadline;  // none between tests
  bool ending = false;
  std::thread thread;  // last: it starts once the members above are made
};

Watchdog::Watchdog(std::chrono::seconds limit) : keeper_(std::make_unique<Keeper>(limit)) {}

Watchdog::~Watchdog() {
  {
    const std::lock_guard lock(keeper_->mutex);
    keeper_->ending = true;
  }
  keeper_->changed.notify_one();
  keeper_->thread.join();
}

void Watchdog::arm(const std::string& testName) { keeper_->set(Keeper::Clock::now() + keeper_->limit, testName); }

void Watchdog::disarm() { keeper_->set(std::nullopt, {}); }

}  // namespace sfx::test
