// A watcher process of its own, forked while the test process has one
// thread: a thread would make every later fork of a test (child_process.h)
// a fork with threads, which ThreadSanitizer refuses. The test process
// tells it each test's start and end over a socket; it reports and aborts
// the test process once a test outlasts the limit, and ends with it.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>

#include "tests/support/child_process.h"
#include "tests/support/watchdog.h"

extern char** environ;

namespace sfx::test {
namespace {

using Clock = std::chrono::steady_clock;

// gdb reads the symbols of Qt and the test in a few seconds; a debugger
// that hangs too must not hold the report.
constexpr std::chrono::seconds kDebuggerLimit{120};

// The stacks of every thread of `process` on standard error, by gdb
// (scripts/test.sh installs it).
void printStacksOf(pid_t process) {
  const std::string pid = std::to_string(process);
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
  if (!waitWithin(debugger, kDebuggerLimit)) {
    std::fprintf(stderr, "(gdb did not finish within %lld s)\n", static_cast<long long>(kDebuggerLimit.count()));
  }
}

// The watcher's life: a line with a test's name arms it, an empty line
// disarms it, the end of the socket (the test process has gone) ends it.
[[noreturn]] void watch(int commands, pid_t tested, std::chrono::seconds limit) {
  std::string pending;
  std::string testName;
  std::optional<Clock::time_point> deadline;
  for (;;) {
    int waitMs = -1;
    if (deadline) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
      waitMs = static_cast<int>(std::max<long long>(left.count(), 0));
    }
    pollfd readable{commands, POLLIN, 0};
    const int ready = ::poll(&readable, 1, waitMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      std::fprintf(stderr, "\n%s has run for %lld s and is taken to hang; the stacks of its threads:\n",
                   testName.c_str(), static_cast<long long>(limit.count()));
      printStacksOf(tested);
      std::fflush(nullptr);
      ::kill(tested, SIGABRT);
      ::_exit(0);
    }
    char buffer[512];
    const ssize_t got = ::recv(commands, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) ::_exit(0);
    pending.append(buffer, static_cast<std::size_t>(got));
    for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      testName = pending.substr(0, end);
      pending.erase(0, end + 1);
      deadline.reset();
      if (!testName.empty()) deadline = Clock::now() + limit;
    }
  }
}

}  // namespace

struct Watchdog::Keeper {
  int commands = -1;  // the test process's end of the socket; -1: unwatched
  pid_t watcher = -1;

  void send(const std::string& line) const {
    // No SIGPIPE should the watcher have gone: the tests go on unwatched.
    if (commands >= 0) static_cast<void>(::send(commands, line.data(), line.size(), MSG_NOSIGNAL));
  }
};

Watchdog::Watchdog(std::chrono::seconds limit) : keeper_(std::make_unique<Keeper>()) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    std::perror("watchdog: socketpair (the tests run unwatched)");
    return;
  }
  const pid_t tested = ::getpid();
  std::fflush(nullptr);  // nothing buffered is printed twice
  const pid_t watcher = ::fork();
  if (watcher == 0) {
    ::close(ends[0]);
    watch(ends[1], tested, limit);
  }
  ::close(ends[1]);
  if (watcher < 0) {
    std::perror("watchdog: fork (the tests run unwatched)");
    ::close(ends[0]);
    return;
  }
  // Where Yama restricts ptrace to ancestors, the watcher's debugger may attach all the same.
  ::prctl(PR_SET_PTRACER, watcher, 0, 0, 0);
  keeper_->commands = ends[0];
  keeper_->watcher = watcher;
}

// A child a test left running keeps a copy of the socket open, so the
// watcher is ended rather than waited for.
Watchdog::~Watchdog() {
  if (keeper_->watcher < 0) return;
  ::close(keeper_->commands);
  ::kill(keeper_->watcher, SIGKILL);
  ::waitpid(keeper_->watcher, nullptr, 0);
}

void Watchdog::arm(const std::string& testName) { keeper_->send(testName + "\n"); }

void Watchdog::disarm() { keeper_->send("\n"); }

}  // namespace sfx::test
