#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/support/hang_watch.h"

extern char** environ;

namespace sfx::test {
namespace {

// gdb reads the symbols of Qt and the test in a few seconds; a debugger
// that hangs too must not hold the report.
constexpr std::chrono::seconds kDebuggerLimit{120};

}  // namespace

// By gdb attached to this process, its output on this process's standard
// error (scripts/test.sh installs it).
void printThreadStacks() {
  const std::string pid = std::to_string(::getpid());
  const char* const argv[] = {"gdb", "-p", pid.c_str(), "-batch", "-nx", "-ex", "thread apply all bt", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  pid_t debugger = 0;
  const int failed = posix_spawnp(&debugger, "gdb", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    std::fprintf(stderr, "(gdb could not be started: no stacks)\n");
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + kDebuggerLimit;
  int status = 0;
  while (::waitpid(debugger, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(debugger, SIGKILL);
      ::waitpid(debugger, &status, 0);
      std::fprintf(stderr, "(gdb did not finish within %lld s)\n", static_cast<long long>(kDebuggerLimit.count()));
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace sfx::test
