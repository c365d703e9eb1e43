#include "engine/transfer_retry.h"

#include <unistd.h>

#include <algorithm>

#include "platform/encoding.h"

namespace sfx {
namespace {

// A server that asks for more is not waited for: the row fails instead and
// can be tried again by hand.
constexpr std::chrono::seconds kMaxRetryWait{60};

// Removes a part file kept for a retry that will not come, when no record
// knows it. Paths are UTF-8.
void removeKeptPart(const std::string& target, const PartialFile& part) {
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string{} : target.substr(0, slash + 1);
  ::unlink((folder + part.partName).c_str());
}

}  // namespace

std::chrono::milliseconds retryWait(int retry, std::optional<std::chrono::seconds> retryAfter,
                                    std::chrono::milliseconds second) {
  const std::chrono::seconds seconds = retryAfter ? *retryAfter : std::chrono::seconds(1LL << std::min(retry, 6));
  return second * std::min(seconds, kMaxRetryWait).count();
}

TransferReport runAttempts(const TaskParam& param, const DownloadUrl& url, const TransferContext& context,
                           TransferControl& control, const BegunRoutine& onBegun, const ClaimTurn& awaitTurn,
                           const RetryPolicy& policy, const RetryRoutine& onRetry) {
  const bool recorded = context.record != nullptr && !param.folderKey.empty();
  bool begun = false;
  const BegunRoutine begunOnce = [&](std::int64_t totalLength) {
    if (std::exchange(begun, true)) return;
    if (onBegun) onBegun(totalLength);
  };
  Attempt attempt;
  if (recorded) attempt.resume = context.record->partialFile(param.url, param.folderKey);
  for (int retry = 0;; ++retry) {
    attempt.mayRetry = retry < policy.retries;
    TransferReport report = runTransfer(param, url, context, control, begunOnce, awaitTurn, attempt);
    if (report.error == TransferError::Ok || !report.transient || !attempt.mayRetry) return report;
    attempt.resume = report.partial;
    if (onRetry) onRetry(failureText(report));
    if (!control.sleepFor(retryWait(retry, report.retryAfter, policy.second))) {
      if (report.partial && !recorded) removeKeptPart(gb18030ToUtf8(param.localFile).text, *report.partial);
      report.error = TransferError::Stopped;
      report.reason = "a stop was requested";
      return report;
    }
  }
}

}  // namespace sfx
