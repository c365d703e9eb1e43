#include "engine/transfer_retry.h"

#include <algorithm>
#include <utility>

#include "engine/file_attempt.h"
#include "engine/part_writer.h"
#include "engine/split_plan.h"
#include "engine/split_transfer.h"
#include "engine/transfer_loop.h"

namespace sfx {
namespace {

// A server that asks for more is not waited for: the row fails instead and
// can be tried again by hand.
constexpr std::chrono::seconds kMaxRetryWait{60};

TransferReport stopped(std::int64_t bytes) {
  TransferReport report = failed(TransferError::Stopped, "a stop was requested");
  report.bytes = bytes;
  return report;
}

// One attempt, driven on this thread on a connection lent by the pool. The
// first goes on from `recorded`, the record's part of the task. A file the
// server offers for splitting, or a split part kept before, is fetched in
// its ranges at once (engine/split_transfer.h).
SplitEnd runAttempt(const EngineTask& task, const TransferContext& context, PartWriter& writer,
                    TransferControl& control, const BegunRoutine& onBegun, const std::optional<PartialFile>& recorded,
                    const RetryPolicy& policy, const RetryRoutine& onRetry) {
  SplitEnd out;
  if (const FileResult opened = writer.open(recorded); opened.error != FileError::Ok) {
    out.report = failedFile(opened);
    out.report.bytes = writer.written();
    return out;
  }
  if (writer.holdsWholeFile()) {
    // The earlier bytes are the whole file: it is saved without a request.
    onBegun(writer.totalLength());
    out.report.bytes = writer.written();
    return out;
  }
  if (!writer.split()) {
    FileAttempt attempt(task, context, writer, onBegun);
    if (TransferReport refused = attempt.setUp(); refused.error != TransferError::Ok) return {refused};
    const RoundHooks hooks{[&attempt] { return attempt.afterRound(); }, [&attempt] { attempt.deliverBegun(); }};
    const LoopResult loop = runOnPool(*context.pool, task.download.url, attempt.easy(), &control, attempt.watch(),
                                      hooks, [&attempt] { attempt.joinSpeedShare(); });
    out.report = attempt.finish(loop);
    if (out.report.error != TransferError::Ok || !attempt.splitStart()) return out;
    const SplitStart& start = *attempt.splitStart();
    if (const FileResult sized = writer.beginSplit(start, splitPieces(start.total, task.connectionCount));
        sized.error != FileError::Ok) {
      return {failedFile(sized)};
    }
  }
  onBegun(writer.totalLength());
  return runSplit(task, context, writer, control, policy, onRetry);
}

// The whole body is in the part file: it takes its name once its turn has come.
TransferReport save(PartWriter& writer, const ClaimTurn& awaitTurn, TransferReport complete) {
  TransferReport report = std::move(complete);
  if (awaitTurn && !awaitTurn()) {
    report = stopped(report.bytes);
  } else if (const FileResult saved = writer.save(); saved.error != FileError::Ok) {
    TransferReport failure = failedFile(saved);
    failure.bytes = report.bytes;
    report = std::move(failure);
  } else {
    report.savedPath = writer.savedPath();
  }
  return report;
}

}  // namespace

std::chrono::milliseconds retryWait(int retry, std::optional<std::chrono::seconds> retryAfter,
                                    std::chrono::milliseconds second) {
  const std::chrono::seconds seconds = retryAfter ? *retryAfter : std::chrono::seconds(1LL << std::min(retry, 6));
  return second * std::min(seconds, kMaxRetryWait).count();
}

TransferReport runAttempts(const EngineTask& task, const TransferContext& context, TransferControl& control,
                           const BegunRoutine& onBegun, const ClaimTurn& awaitTurn, const RetryPolicy& policy,
                           const RetryRoutine& onRetry) {
  bool begun = false;
  const BegunRoutine begunOnce = [&](std::int64_t totalLength) {
    if (std::exchange(begun, true)) return;
    if (onBegun) onBegun(totalLength);
  };
  PartWriter writer(task, context, control);
  std::optional<PartialFile> recorded;
  if (context.records(task)) recorded = context.record->partialFile(task.url, task.folderKey);
  for (int retry = 0;; ++retry) {
    SplitEnd end = runAttempt(task, context, writer, control, begunOnce, std::exchange(recorded, {}), policy, onRetry);
    // A range of a split file answered whole: the file is fetched afresh at
    // once on one connection, as a resumed one is when its server sends it
    // whole. Counted as a retry, as any further attempt is.
    if (end.startOver && retry < policy.retries) continue;
    TransferReport report = std::move(end.report);
    if (report.error == TransferError::Ok) report = save(writer, awaitTurn, std::move(report));
    if (report.error == TransferError::Ok) return report;
    const bool again = report.transient && retry < policy.retries;
    writer.afterFailure(report, again);
    if (!again) return report;
    if (onRetry) onRetry(report);
    if (!control.sleepFor(retryWait(retry, report.retryAfter, policy.second))) {
      writer.close();
      return stopped(report.bytes);
    }
  }
}

}  // namespace sfx
