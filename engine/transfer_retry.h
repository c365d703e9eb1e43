// A task's attempts: the transfer, tried again after a transient failure
// with growing waits, each going on from the part file the one before kept
// where the server allows. The first attempt goes on from the part file the
// record kept for the task's URL, when there is one.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "engine/curl_transfer.h"

namespace sfx {

struct RetryPolicy {
  int retries = 3;
  std::chrono::milliseconds second{1000};  // how long a second of waiting lasts
};

// The wait before retry number `retry` (0-based): 1, 2, 4... seconds, or
// the server's Retry-After, at most 60 seconds.
[[nodiscard]] std::chrono::milliseconds retryWait(int retry, std::optional<std::chrono::seconds> retryAfter,
                                                  std::chrono::milliseconds second);

// Called before each wait with the reason of the failure (UTF-8).
using RetryRoutine = std::function<void(const std::string& reason)>;

// Runs the task's attempts; kCodeBegun's routine is called once, at the
// first attempt that begins. A stop ends a wait at once.
[[nodiscard]] TransferReport runAttempts(const TaskParam& param, const DownloadUrl& url, const TransferContext& context,
                                         TransferControl& control, const BegunRoutine& onBegun,
                                         const ClaimTurn& awaitTurn, const RetryPolicy& policy,
                                         const RetryRoutine& onRetry);

}  // namespace sfx
