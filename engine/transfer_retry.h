// A task's attempts on the calling thread: each attempt driven on a
// connection lent by the engine's pool, tried again after a transient
// failure with growing waits, each going on from the part file the one
// before kept open where the server allows; the first goes on from the part
// file the record kept for the task, when there is one. The complete file
// takes its name once its turn has come.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "engine/engine_task.h"
#include "engine/transfer_control.h"
#include "engine/transfer_report.h"

namespace sfx {

struct RetryPolicy {
  int retries = 3;
  std::chrono::milliseconds second{1000};  // how long a second of waiting lasts
};

// The wait before retry number `retry` (0-based): 1, 2, 4... seconds, or
// the server's Retry-After, at most 60 seconds.
[[nodiscard]] std::chrono::milliseconds retryWait(int retry, std::optional<std::chrono::seconds> retryAfter,
                                                  std::chrono::milliseconds second);

// Called on the task's thread once the file is complete, before it takes
// its name: returns when the task's turn to take one has come, true, or when
// it was stopped meanwhile, false. Empty: at once.
using ClaimTurn = std::function<bool()>;

// Called before each wait with the failure that is tried again.
using RetryRoutine = std::function<void(const TransferReport& failure)>;

// Runs the task's attempts; kCodeBegun's routine is called once, at the
// first attempt that begins. A stop ends a wait at once. Each attempt's
// connection is given back to the pool, and its place at the host gate
// left, before the file waits for its turn to take its name.
[[nodiscard]] TransferReport runAttempts(const EngineTask& task, const TransferContext& context,
                                         TransferControl& control, const BegunRoutine& onBegun,
                                         const ClaimTurn& awaitTurn, const RetryPolicy& policy,
                                         const RetryRoutine& onRetry);

}  // namespace sfx
