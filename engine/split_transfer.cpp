#include "engine/split_transfer.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine/connection_pool.h"
#include "engine/range_attempt.h"
#include "engine/split_plan.h"
#include "engine/transfer_loop.h"

namespace sfx {
namespace {

// How often the task's thread notes the pieces while they grow, as the
// write path notes a whole file's part (engine/part_writer.cpp).
constexpr std::chrono::seconds kNoteEvery{1};

// What the pieces' threads and the task's thread share.
class SplitRun {
 public:
  SplitRun(const EngineTask& task, const TransferContext& context, PartWriter& writer, const RetryPolicy& policy)
      : task_(task), context_(context), writer_(writer), policy_(policy), pieces_(writer.pieces()) {
    for (std::size_t i = 0; i < pieces_.size(); ++i) stops_.push_back(std::make_unique<TransferControl>());
  }

  [[nodiscard]] std::size_t count() const { return pieces_.size(); }
  [[nodiscard]] bool pieceComplete(std::size_t index) {
    const std::lock_guard lock(mutex_);
    return pieces_[index].complete();
  }

  // A piece's thread: its attempts until it is complete, fails for good,
  // the file changed or the run is stopped.
  void runPiece(std::size_t index) {
    TransferControl& stop = *stops_[index];
    const int ranges = static_cast<int>(pieces_.size());
    for (int retry = 0;; ++retry) {
      RangeAttempt attempt(task_, context_, writer_, piece(index), ranges,
                           [this, index](std::int64_t bytes) { grow(index, bytes); });
      TransferReport report = attempt.setUp();
      if (report.error == TransferError::Ok) {
        const LoopResult loop = runOnPool(*context_.pool, task_.download.url, attempt.easy(), &stop, attempt.watch(),
                                          {[&attempt] {
                                             attempt.afterRound();
                                             return false;
                                           },
                                           {}},
                                          [&attempt] { attempt.joinSpeedShare(); });
        report = attempt.finish(loop);
      }
      if (attempt.fileChanged()) return end(Ending::Changed, {});
      if (report.error == TransferError::Ok || report.error == TransferError::Stopped) return end(Ending::Done, {});
      if (!report.transient || retry >= policy_.retries) return end(Ending::Failed, std::move(report));
      const std::chrono::milliseconds wait = retryWait(retry, report.retryAfter, policy_.second);
      said(std::move(report));
      if (!stop.sleepFor(wait)) return end(Ending::Done, {});
    }
  }

  // The task's thread, until every piece's thread has ended: the retries
  // said, the pieces noted, a stop passed on.
  void watch(TransferControl& control, const RetryRoutine& onRetry, std::size_t running) {
    std::unique_lock lock(mutex_);
    bool stopped = false;
    while (ended_ < running) {
      changed_.wait_for(lock, kNoteEvery, [&] {
        return ended_ == running || !retries_.empty() || (control.stopRequested() && !stopped);
      });
      std::vector<TransferReport> retries = std::exchange(retries_, {});
      std::vector<PartPiece> pieces = pieces_;
      lock.unlock();
      for (const TransferReport& retry : retries) {
        if (onRetry) onRetry(retry);
      }
      if (control.stopRequested() && !std::exchange(stopped, true)) stopAll();
      writer_.setPieces(std::move(pieces));
      writer_.noteIfDue(PartWriter::Clock::now());
      lock.lock();
    }
    writer_.setPieces(pieces_);
  }

  // Any thread: ends every piece's transfer and wait.
  void stopAll() {
    for (const std::unique_ptr<TransferControl>& stop : stops_) stop->requestStop();
  }
  void wake() {
    const std::lock_guard lock(mutex_);
    changed_.notify_all();
  }
  // A piece that could not start: the run ends as if it had failed so.
  void notStarted(TransferReport report) { end(Ending::Failed, std::move(report)); }

  [[nodiscard]] bool fileChanged() const { return changedFile_; }
  [[nodiscard]] const std::optional<TransferReport>& failure() const { return failure_; }

 private:
  enum class Ending { Done, Failed, Changed };

  PartPiece piece(std::size_t index) {
    const std::lock_guard lock(mutex_);
    return pieces_[index];
  }
  void grow(std::size_t index, std::int64_t bytes) {
    const std::lock_guard lock(mutex_);
    pieces_[index].done += bytes;
  }
  void said(TransferReport report) {
    const std::lock_guard lock(mutex_);
    retries_.push_back(std::move(report));
    changed_.notify_all();
  }
  // A piece that failed for good, or a changed file, ends the others too:
  // their bytes stay in the part, noted, for a later run.
  void end(Ending ending, std::optional<TransferReport> failure) {
    bool stopOthers = false;
    {
      const std::lock_guard lock(mutex_);
      ++ended_;
      if (ending == Ending::Changed) changedFile_ = stopOthers = true;
      if (ending == Ending::Failed && !failure_) {
        failure_ = std::move(failure);
        stopOthers = true;
      }
      changed_.notify_all();
    }
    if (stopOthers) stopAll();
  }

  const EngineTask& task_;
  const TransferContext& context_;
  PartWriter& writer_;
  const RetryPolicy& policy_;
  std::vector<std::unique_ptr<TransferControl>> stops_;  // one per piece: its own stop and wake-up

  std::mutex mutex_;  // guards what follows
  std::condition_variable changed_;
  std::vector<PartPiece> pieces_;
  std::vector<TransferReport> retries_;  // to be said on the task's thread
  std::size_t ended_ = 0;
  bool changedFile_ = false;
  std::optional<TransferReport> failure_;
};

}  // namespace

SplitEnd runSplit(const EngineTask& task, const TransferContext& context, PartWriter& writer, TransferControl& control,
                  const RetryPolicy& policy, const RetryRoutine& onRetry) {
  SplitRun run(task, context, writer, policy);
  control.setWaker([&run] { run.wake(); });
  std::vector<std::thread> threads;
  std::size_t running = 0;
  for (std::size_t i = 0; i < run.count(); ++i) {
    if (run.pieceComplete(i)) continue;
    ++running;
    try {
      threads.emplace_back([&run, i] { run.runPiece(i); });
    } catch (const std::system_error& error) {
      run.notStarted(failed(TransferError::Setup, std::string("no thread for a range: ") + error.what()));
    }
  }
  run.watch(control, onRetry, running);
  for (std::thread& thread : threads) thread.join();
  control.setWaker(nullptr);

  SplitEnd out;
  if (run.fileChanged()) {
    out.startOver = true;
    out.report = failed(TransferError::Network, "the file changed on the server while its ranges were fetched");
    if (const FileResult emptied = writer.restartWhole(); emptied.error != FileError::Ok) {
      out.startOver = false;
      out.report = failedFile(emptied);
    }
  } else if (run.failure()) {
    out.report = *run.failure();
    out.report.transient = false;  // its retries are spent
  } else if (control.stopRequested()) {
    out.report = failed(TransferError::Stopped, "a stop was requested");
  } else if (piecesDone(writer.pieces()) != writer.totalLength()) {
    out.report = failed(TransferError::Network, "the ranges do not add up to the file's length");
  }
  out.report.bytes = writer.written();
  return out;
}

}  // namespace sfx
