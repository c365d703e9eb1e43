// The engine's reports and the progress tick of QueueController.
#include <string>
#include <utility>

#include "platform/encoding.h"
#include "platform/file_system.h"
#include "queue/queue_controller_impl.h"
#include "queue/rate_text.h"

namespace sfx {

using namespace queue_detail;

void QueueController::Impl::onProgressTick() {
  std::int64_t overall = 0;
  for (Slot& slot : slots) {
    if (!slot.running || slot.running->stopping) continue;
    const std::int64_t speed = slot.download->takeSpeed();
    if (slot.running->stateText == texts.retrying && speed > 0) showRetryOver(*slot.running);
    if (slot.running->stateText != texts.downloading) continue;
    overall += speed;
    const std::string rate = rateText(speed);
    std::string percent = texts.none;
    if (slot.running->lengthKnown) {
      // The engine gives the file its full length before it reports the
      // start, so the size on disk is the length to come.
      const std::int64_t done = slot.download->doneLength();
      const std::int64_t size = fileSize(gb18030ToUtf8(slot.download->localFilePath()).text);
      percent = percentageText(done, size);
    }
    const int row = ui.rowOfKey(slot.running->row);
    if (row < 0) continue;  // the row was deleted; the transfer still runs to its end
    ui.setCell(row, kColumnProgress, percent);
    ui.setCell(row, kColumnRate, rate);
    ui.setCell(row, kColumnState, slot.running->stateText);
  }
  rate = overall;
  showTotals();
}

// The percentage column keeps what it showed last: how far the transfer got.
void QueueController::Impl::showFailure(int row, std::string_view reason) {
  ui.setCell(row, kColumnRate, texts.none);
  ui.setCell(row, kColumnState, texts.failed);
  ui.setRowToolTip(row, reason);
}

void QueueController::Impl::onTransferBegun(int slot, std::int64_t totalLength) {
  std::optional<RunningRow>& running = slots[static_cast<std::size_t>(slot)].running;
  if (!running) return;  // the engine reports only for the task it took
  ui.setTimerPeriod(TimerId::Progress, kProgressPeriodMs);
  if (running->stateText == texts.retrying) showRetryOver(*running);
  running->stateText = texts.downloading;
  running->lengthKnown = totalLength >= 0;
}

// Another connection took over part of the file; the row keeps its texts.
void QueueController::Impl::onRangeTaken(int slot) {
  std::optional<RunningRow>& running = slots[static_cast<std::size_t>(slot)].running;
  if (running) running->stateText = texts.paused;
}

void QueueController::Impl::onTransferFailure(int slot, std::string reason) {
  std::optional<RunningRow>& running = slots[static_cast<std::size_t>(slot)].running;
  if (running) running->failure = std::move(reason);
}

void QueueController::Impl::onTransferRetry(int slot, std::string reason) {
  std::optional<RunningRow>& running = slots[static_cast<std::size_t>(slot)].running;
  if (!running) return;
  running->stateText = texts.retrying;
  const int row = ui.rowOfKey(running->row);
  if (row < 0) return;
  ui.setCell(row, kColumnRate, texts.none);
  ui.setCell(row, kColumnState, texts.retrying);
  ui.setRowToolTip(row, reason);
}

void QueueController::Impl::showRetryOver(RunningRow& running) {
  running.stateText = texts.downloading;
  if (const int row = ui.rowOfKey(running.row); row >= 0) ui.setRowToolTip(row, {});
}

void QueueController::Impl::onTransferSaved(int slot, std::string path) {
  const std::optional<RunningRow>& running = slots[static_cast<std::size_t>(slot)].running;
  // The row's file, for 打开文件 and 打开所在文件夹.
  if (running) ui.setRowFilePath(ui.rowOfKey(running->row), path);
}

void QueueController::Impl::onTransferEnded(int slot, TransferOutcome outcome) {
  std::optional<RunningRow>& running = slots[static_cast<std::size_t>(slot)].running;
  if (!running) return;
  const int row = ui.rowOfKey(running->row);
  switch (outcome) {
    case TransferOutcome::Completed:
      ui.setCell(row, kColumnProgress, texts.full);
      ui.setCell(row, kColumnRate, texts.none);
      ui.setCell(row, kColumnState, texts.completed);
      ui.setRowToolTip(row, {});  // the reason of an earlier failure of this row no longer holds
      break;
    case TransferOutcome::Failed:
      showFailure(row, running->failure.empty() ? texts.failed : running->failure);
      break;
    case TransferOutcome::Stopped:
      ui.setCell(row, kColumnRate, texts.none);
      ui.setCell(row, kColumnState, texts.stopped);
      break;
  }
  // A transfer of an earlier batch (stopped, and its row taken again by this
  // one) leaves the current one alone.
  if (batch && batch->id() == running->batch && batch->markEnded(running->row)) totals.count(outcome);
  running.reset();
  if (runningCount() == 0) ui.setTimerPeriod(TimerId::Progress, 0);
  startRows();
  showTotals();
  endBatchIfDone();
}

}  // namespace sfx
