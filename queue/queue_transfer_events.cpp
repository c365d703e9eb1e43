// The engine's reports and the progress tick of QueueController.
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "queue/queue_controller_impl.h"

namespace sfx {

using namespace queue_detail;

void QueueController::Impl::onProgressTick() {
  std::int64_t overall = 0;
  for (Slot& slot : slots) {
    if (!slot.running || slot.running->stopping) continue;
    const std::int64_t speed = slot.download->takeSpeed();
    if (slot.running->state == RowState::Retrying && speed > 0) showRetryOver(*slot.running);
    if (slot.running->state != RowState::Downloading) continue;
    overall += speed;
    const int row = ui.rowOfKey(slot.running->row);
    if (row < 0) continue;  // the row was deleted; the transfer still runs to its end
    // doneLength counts from the start of the file, resumed bytes included,
    // as the total does.
    slot.running->seenDone = slot.download->doneLength();
    const TransferAmount amount{slot.running->seenDone, slot.running->total};
    ui.setRowProgress(row, RowProgress{RowState::Downloading, amount, speed});
  }
  rate = overall;
  timeLeft.noteReceived(std::chrono::steady_clock::now(), overall + receivedSinceTick);
  receivedSinceTick = 0;
  showTotals();
}

void QueueController::Impl::showState(int row, RowState state, const FailureReason& reason) {
  RowProgress progress = ui.rowProgress(row);
  progress.state = state;
  progress.rate = 0;
  progress.reason = reason;
  ui.setRowProgress(row, progress);
}

void QueueController::Impl::onTransferBegun(int slot, std::int64_t totalLength) {
  std::optional<RunningRow>& running = slots[static_cast<std::size_t>(slot)].running;
  if (!running) return;  // the engine reports only for the task it took
  ui.setTimerPeriod(TimerId::Progress, kProgressPeriodMs);
  if (running->state == RowState::Retrying) showRetryOver(*running);
  running->state = RowState::Downloading;
  running->total = totalLength >= 0 ? std::optional(totalLength) : std::nullopt;
  // A resumed file begins with its part's bytes, which were not received now.
  running->seenDone = slots[static_cast<std::size_t>(slot)].download->doneLength();
}

// Another connection took over part of the file; the row keeps its texts.
void QueueController::Impl::onRangeTaken(int slot) {
  std::optional<RunningRow>& running = slots[static_cast<std::size_t>(slot)].running;
  if (running) running->state = RowState::Paused;
}

void QueueController::Impl::onTransferFailure(int slot, FailureReason reason) {
  std::optional<RunningRow>& running = slots[static_cast<std::size_t>(slot)].running;
  if (running) running->failure = std::move(reason);
}

void QueueController::Impl::onTransferRetry(int slot, FailureReason reason) {
  std::optional<RunningRow>& running = slots[static_cast<std::size_t>(slot)].running;
  if (!running) return;
  running->state = RowState::Retrying;
  if (const int row = ui.rowOfKey(running->row); row >= 0) showState(row, RowState::Retrying, reason);
}

void QueueController::Impl::showRetryOver(RunningRow& running) {
  running.state = RowState::Downloading;
  if (const int row = ui.rowOfKey(running.row); row >= 0) showState(row, RowState::Downloading);
}

void QueueController::Impl::onTransferSaved(int slot, std::string path) {
  const std::optional<RunningRow>& running = slots[static_cast<std::size_t>(slot)].running;
  // The row's file, for 打开文件 and 打开所在文件夹.
  if (running) ui.setRowFilePath(ui.rowOfKey(running->row), path);
}

void QueueController::Impl::onTransferEnded(int slot, TransferOutcome outcome, std::int64_t bytes) {
  std::optional<RunningRow>& running = slots[static_cast<std::size_t>(slot)].running;
  if (!running) return;
  const int row = ui.rowOfKey(running->row);
  const bool ofThisBatch = batch && batch->id() == running->batch;
  // Its file is no longer fetched here: a window waiting for it finds it saved, or takes it over.
  if (state.record != nullptr) state.record->releaseClaim(running->url, running->folderKey);
  switch (outcome) {
    case TransferOutcome::Completed:
      // The bytes since its last tick, which no tick will take now.
      receivedSinceTick += std::max<std::int64_t>(bytes - running->seenDone, 0);
      if (ofThisBatch) timeLeft.noteFetched(bytes);
      showState(row, RowState::Completed);
      ui.setRowToolTip(row, {});  // the reason of an earlier failure of this row no longer holds
      break;
    case TransferOutcome::Failed:
      showState(
          row, RowState::Failed,
          running->failure.code != ReasonCode::None ? running->failure : FailureReason{ReasonCode::NoReasonGiven});
      break;
    case TransferOutcome::Stopped:
      showState(row, RowState::Stopped);
      break;
  }
  // A transfer of an earlier batch (stopped, and its row taken again by this
  // one) leaves the current one alone.
  if (ofThisBatch && batch->markEnded(running->row)) totals.count(outcome);
  running.reset();
  if (runningCount() == 0) ui.setTimerPeriod(TimerId::Progress, 0);
  startRows();
  showTotals();
  endBatchIfDone();
}

}  // namespace sfx
