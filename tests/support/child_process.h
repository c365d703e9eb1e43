// Checks that need a process of their own: a file-size limit, another user,
// a second instance of the program, a kill at any moment. The child is
// forked; call these before the test starts any thread, since a child forked
// from one thread of many may find a lock held for ever.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>

namespace sfx::test {

// Runs `body` in a new child process and returns its pid (-1 when none
// could be made, a failure of the test). The child's failed expectations
// are printed as usual and make it exit with 1.
inline pid_t startChild(const std::function<void()>& body) {
  std::fflush(nullptr);  // nothing buffered is printed twice
  const pid_t child = ::fork();
  if (child < 0) ADD_FAILURE() << "fork failed";
  if (child != 0) return child;
  body();
  std::fflush(nullptr);
  ::_exit(::testing::Test::HasFailure() ? 1 : 0);  // no exit handlers of the test process
}

// Waits for the child up to `wait`, killing it after; its wait status, or
// none when it had to be killed.
inline std::optional<int> waitWithin(pid_t child, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status;
}

// Waits for the child up to `wait`, killing it after; true when it ran to
// its end without a failure.
inline bool childPassed(pid_t child, std::chrono::milliseconds wait) {
  if (child < 0) return false;
  const std::optional<int> status = waitWithin(child, wait);
  if (!status) {
    ADD_FAILURE() << "the child did not end within " << wait.count() << " ms";
    return false;
  }
  return WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

// Ends the child at once, wherever it is, as a kill of the program would.
inline void killChild(pid_t child) {
  if (child < 0) return;
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
}

}  // namespace sfx::test
