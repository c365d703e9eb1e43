// A disk that fills up, without root and without touching the test process:
// the check runs in a forked child whose files may not grow past a limit
// (RLIMIT_FSIZE), so a write past it fails with EFBIG as one on a full disk
// fails with ENOSPC.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <functional>

#include "tests/support/child_process.h"

namespace sfx::test {

// Runs `check` in a child process with the file-size limit `limitBytes`
// (see child_process.h for when it may be called); true when it ran `check`
// without a failure within `wait`.
inline bool passesWithFileSizeLimit(rlim_t limitBytes, const std::function<void()>& check,
                                    std::chrono::milliseconds wait) {
  const pid_t child = startChild([&] {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = limitBytes;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ADD_FAILURE() << "the file-size limit could not be set";
    // Past the limit a write fails with EFBIG instead of ending the child.
    ::signal(SIGXFSZ, SIG_IGN);
    if (!::testing::Test::HasFailure()) check();
  });
  return childPassed(child, wait);
}

}  // namespace sfx::test
