#include "queue/queue_controller.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/encoding.h"
#include "platform/file_system.h"
#include "queue/queue_controller_impl.h"
#include "queue/row_request.h"
#include "queue/saved_file.h"
#include "queue/target_name.h"
#include "text/text_number.h"
#include "text/url_host.h"

namespace sfx {

using namespace queue_detail;

namespace {

std::vector<RowKey> keysOfAllRows(Toolkit& ui) {
  std::vector<RowKey> keys;
  for (int row = 0; row < ui.rowCount(); ++row) keys.push_back(ui.rowKey(row));
  return keys;
}

}  // namespace

void QueueController::Impl::onDownloadClick() {
  if (batchRunning()) {
    stop();  // the button reads 停止 while a batch runs
    return;
  }
  startBatch(keysOfAllRows(ui), texts.nothingToDownload);
}

void QueueController::Impl::retryRows(const std::vector<RowKey>& candidates) {
  std::vector<RowKey> rows;
  for (const RowKey key : candidates) {
    const int row = ui.rowOfKey(key);
    if (row >= 0 && ui.rowProgress(row).state == RowState::Failed) rows.push_back(key);
  }
  startBatch(std::move(rows), texts.nothingFailed);
}

void QueueController::Impl::downloadRows(const std::vector<RowKey>& rows) {
  std::vector<RowKey> listed;
  for (const RowKey key : rows) {
    if (ui.rowOfKey(key) >= 0) listed.push_back(key);
  }
  startBatch(std::move(listed), texts.nothingToDownload);
}

void QueueController::Impl::startBatch(std::vector<RowKey> rows, const std::string& nothingMessage) {
  // Checked before anything is made on disk: with a period of 0 or less the
  // dispatch timer would never tick, and the batch would silently never start.
  const std::int32_t period = textToInt(ui.editText(EditBox::CheckPeriod));
  if (period <= 0) {
    ui.messageBox(texts.badPeriod, kIconWarning, texts.notice);
    return;
  }
  if (const FsResult created = createDirectories(gb18030ToUtf8(state.savePath).text); created.error != FsError::Ok) {
    // The folder as typed, then why it could not be made.
    ui.messageBox(texts.folderFailed + state.savePath + "\n" + ui.reasonText(failureReason(created)), kIconError);
    return;
  }
  const bool empty = rows.empty();
  state.totalCount = static_cast<std::int32_t>(rows.size());
  state.currentNumber = 1;
  totals = BatchTotals{static_cast<std::int64_t>(rows.size())};
  batch.emplace(++batchCount, std::move(rows), state.savePath, folderKey(state.savePath));
  endShown = false;
  stopped = false;
  rate.reset();
  timeLeft.start(std::chrono::steady_clock::now());
  waiting.clear();
  receivedSinceTick = 0;
  cacheKey = state.cacheFolder.empty() ? std::string() : folderKey(state.cacheFolder);
  if (state.engine != nullptr) {
    // The batch's total, as the profile of the link's host says when it starts.
    const SiteProfile linked = profileOf(state.profiles, hostOfUrl(ui.editText(EditBox::Link)));
    state.engine->setTotalSpeedLimit(totalSpeedLimitOf(linked));
  }
  removeStaleParts();
  if (empty) {
    ui.messageBox(nothingMessage, kIconWarning, texts.notice);
    return;
  }
  ui.setTimerPeriod(TimerId::Dispatch, period);
  ui.setButtonText(Button::Download, texts.stopCaption);
  startRows();
  showTotals();
  endBatchIfDone();  // every row may have been done already
}

// Stops the running transfers (their part files stay for a later batch) and
// starts no more rows; the rows not yet started keep their texts.
void QueueController::Impl::stop() {
  stopped = true;
  ui.setTimerPeriod(TimerId::Dispatch, 0);
  for (Slot& slot : slots) {
    if (!slot.running || slot.running->stopping) continue;
    slot.running->stopping = true;
    slot.download->stopTask();
  }
  // A row that waited for another window has not started here.
  for (const RowKey key : waiting) ui.setRowProgress(ui.rowOfKey(key), RowProgress{});
  waiting.clear();
  ui.setButtonText(Button::Download, texts.downloadCaption);
  showTotals();
}

void QueueController::Impl::showTotals() {
  if (!batch) return;
  const bool over = batch->finished() || stopped;
  const std::optional<std::chrono::seconds> left = over ? std::nullopt : timeLeft.estimate(bytesLeft());
  ui.setStatusText(kStatusTotals, totalsText(totals, over ? std::nullopt : rate, left, stopped));
}

BytesLeft QueueController::Impl::bytesLeft() const {
  BytesLeft left;
  int runningRows = 0;
  for (const Slot& slot : slots) {
    if (!slot.running || slot.running->stopping || !batch || slot.running->batch != batch->id()) continue;
    ++runningRows;
    if (slot.running->total) {
      left.ofKnownRows += std::max<std::int64_t>(*slot.running->total - slot.running->seenDone, 0);
    } else {
      ++left.unknownRows;
      left.inUnknownRows += slot.running->seenDone;
    }
  }
  left.rowsNotStarted = static_cast<int>(std::max<std::int64_t>(totals.total - totals.ended() - runningRows, 0));
  return left;
}

bool QueueController::Impl::running(RowKey row) const {
  for (const Slot& slot : slots) {
    if (slot.running && slot.running->row == row) return true;
  }
  return false;
}

void QueueController::Impl::onDispatchTick() {
  renewClaims();
  startRows();
  endBatchIfDone();
}

int QueueController::Impl::runningCount() const {
  int running = 0;
  for (const Slot& slot : slots) running += slot.running ? 1 : 0;
  return running;
}

// The first free object not yet found busy in this round; the same few
// objects serve a batch, each keeping the connection of its last transfer.
std::optional<int> QueueController::Impl::freeSlot(const std::vector<bool>& busy) const {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i].running && !busy[i]) return static_cast<int>(i);
  }
  return std::nullopt;
}

// Fills the free places with the batch's next rows in list order: up to the
// 同时下载 setting, or as many more as the engine says the next row's host
// carries on that many connections (HTTP/2).
void QueueController::Impl::startRows() {
  if (!batch || starting || stopped) return;
  starting = true;
  const int limit = ui.concurrentTransfers();
  if (state.engine != nullptr) state.engine->setHostConnectionLimit(limit);
  // An object whose end has just been applied may still be letting go of its
  // task; the row then goes to another, or waits for the next tick.
  std::vector<bool> busy(slots.size(), false);
  startWaitingRows(limit, busy);
  for (;;) {
    const std::optional<int> slot = freeSlot(busy);
    if (!slot) break;
    const std::optional<RowKey> key = batch->takeNext();
    if (!key) break;
    if (running(*key)) {
      batch->giveBack(*key);  // still stopping from a batch before: its end starts it again
      break;
    }
    const int row = ui.rowOfKey(*key);
    if (row < 0) {
      batch->markEnded(*key);  // deleted since the click: nothing to fetch
      --totals.total;
      continue;
    }
    const std::string url = ui.cellText(row, kColumnUrl);
    if (runningCount() >= (state.engine != nullptr ? state.engine->transfersAtOnce(url, limit) : limit)) {
      batch->giveBack(*key);
      break;
    }
    if (skipSaved(*key, row) || waitForOtherWindow(*key, row)) continue;
    if (!startRow(*slot, *key, row)) {
      batch->giveBack(*key);
      busy[static_cast<std::size_t>(*slot)] = true;
    }
  }
  state.currentNumber = static_cast<std::int32_t>(batch->started()) + 1;
  starting = false;
}

bool QueueController::Impl::skipSaved(RowKey key, int row) {
  if (state.record == nullptr) return false;
  const std::optional<SavedFile> saved = stillSaved(*state.record, ui.cellText(row, kColumnUrl), batch->folderKey());
  if (!saved) return false;
  showState(row, RowState::AlreadySaved);
  ui.setRowToolTip(row, saved->fileName);
  ui.setRowFilePath(row, batch->folderKey() + "/" + saved->fileName);
  batch->markEnded(key);
  totals.count(TransferOutcome::Completed);
  return true;
}

bool QueueController::Impl::waitForOtherWindow(RowKey key, int row) {
  if (state.record == nullptr) return false;
  const std::string url = ui.cellText(row, kColumnUrl);
  if (state.record->claim(url, batch->folderKey()) == ClaimAnswer::HeldElsewhere) {
    showState(row, RowState::Waiting, {ReasonCode::ClaimedElsewhere});
    waiting.push_back(key);
    return true;
  }
  // Saved by the other window between the look for a saved file and the claim.
  if (!skipSaved(key, row)) return false;
  state.record->releaseClaim(url, batch->folderKey());
  return true;
}

void QueueController::Impl::startWaitingRows(int limit, std::vector<bool>& busy) {
  for (auto next = waiting.begin(); next != waiting.end();) {
    const RowKey key = *next;
    const int row = ui.rowOfKey(key);
    if (row < 0) {
      batch->markEnded(key);  // deleted since: nothing to fetch
      --totals.total;
      next = waiting.erase(next);
      continue;
    }
    if (skipSaved(key, row)) {
      next = waiting.erase(next);
      continue;
    }
    const std::optional<int> slot = runningCount() < limit ? freeSlot(busy) : std::nullopt;
    if (!slot || state.record->claim(ui.cellText(row, kColumnUrl), batch->folderKey()) == ClaimAnswer::HeldElsewhere) {
      ++next;
      continue;
    }
    if (skipSaved(key, row)) {  // saved by the other window between the two looks
      state.record->releaseClaim(ui.cellText(row, kColumnUrl), batch->folderKey());
      next = waiting.erase(next);
      continue;
    }
    if (!startRow(*slot, key, row)) {
      busy[static_cast<std::size_t>(*slot)] = true;
      ++next;
      continue;
    }
    next = waiting.erase(next);
  }
}

void QueueController::Impl::renewClaims() {
  if (state.record == nullptr) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - claimsRenewed < kClaimRenewal) return;
  claimsRenewed = now;
  state.record->renewClaims();
}

void QueueController::Impl::removeStaleParts() {
  if (state.engine == nullptr) return;
  std::vector<std::string> urls;
  const int count = ui.rowCount();
  urls.reserve(static_cast<std::size_t>(count));
  for (int row = 0; row < count; ++row) urls.push_back(ui.cellText(row, kColumnUrl));
  state.engine->removeStaleParts(batch->folderKey(), urls);
}

bool QueueController::Impl::startRow(int slotIndex, RowKey key, int row) {
  Slot& slot = slots[static_cast<std::size_t>(slotIndex)];
  const std::string url = ui.cellText(row, kColumnUrl);
  TaskParam& param = *state.taskParam;
  setRowTask(param, ui, state.profiles, row,
             targetNameFor(batch->folder(), ui.cellText(row, kColumnTitle), url).targetPath, batch->folderKey());
  // A sound heard before (试听) is taken from the audition's cache.
  param.earlierFolderKey = cacheKey;
  param.messageRoutine = link.messageRoutine(slotIndex);
  param.stateRoutine = link.stateRoutine(slotIndex);
  param.reasonRoutine = link.reasonRoutine(slotIndex);

  switch (slot.download->addTask(param)) {
    case AddTaskResult::Accepted:
      slot.running =
          RunningRow{key, batch->id(), RowState::NotStarted, std::nullopt, 0, url, batch->folderKey(), {}, false};
      // What an earlier transfer of the row showed no longer holds.
      ui.setRowProgress(row, RowProgress{});
      break;
    case AddTaskResult::Busy:
      // The object lets go of a task only after its end has been reported;
      // the row stays first in line.
      return false;
    case AddTaskResult::UnusableUrl:
      // Offering it again would never succeed: mark it and go on.
      if (state.record != nullptr) state.record->releaseClaim(url, batch->folderKey());
      showState(row, RowState::Failed, {ReasonCode::UnusableUrl});
      batch->markEnded(key);
      totals.count(TransferOutcome::Failed);
      break;
  }
  ui.focusList();
  ui.selectRow(row);
  ui.scrollRowIntoView(row);
  return true;
}

void QueueController::Impl::endBatchIfDone() {
  if (!batch || !batch->finished() || endShown) return;
  endShown = true;
  // Stopped before the box opens, so that the box opens once.
  ui.setTimerPeriod(TimerId::Dispatch, 0);
  ui.setButtonText(Button::Download, texts.downloadCaption);
  showTotals();
  if (stopped) return;
  // Failed rows are said, with the way to fetch them again.
  const std::string failedLine =
      totals.failed > 0 ? "\n" + texts.failedBefore + intToText(totals.failed) + texts.failedAfter : std::string();
  ui.messageBox(texts.batchDone + failedLine, kIconNone, texts.notice);
}

QueueController::QueueController(Toolkit& ui, AppState& state) : impl_(std::make_unique<Impl>(ui, state)) {}

QueueController::~QueueController() { shutdown(); }

void QueueController::onDownloadClick() { impl_->onDownloadClick(); }
void QueueController::onRetryClick() { impl_->retryRows(keysOfAllRows(impl_->ui)); }
void QueueController::retryRows(const std::vector<RowKey>& rows) { impl_->retryRows(rows); }
void QueueController::downloadRows(const std::vector<RowKey>& rows) { impl_->downloadRows(rows); }
void QueueController::onDispatchTick() { impl_->onDispatchTick(); }
void QueueController::onProgressTick() { impl_->onProgressTick(); }
void QueueController::shutdown() { impl_->link.close(); }

}  // namespace sfx
