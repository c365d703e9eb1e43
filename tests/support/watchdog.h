// Ends this test process with a report when it stays armed past its limit:
// the test's name and, where a debugger can be had, the stacks of its threads.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace sfx::test {

class Watchdog {
 public:
  // On POSIX it forks its watcher: construct it before any thread starts.
  explicit Watchdog(std::chrono::seconds limit);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  void arm(const std::string& testName);
  void disarm();

 private:
  // The system's (watchdog_posix.cpp, watchdog_windows.cpp).
  struct Keeper;
  std::unique_ptr<Keeper> keeper_;
};

}  // namespace sfx::test
