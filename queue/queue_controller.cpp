#include "queue/queue_controller.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/encoding.h"
#include "platform/file_system.h"
#include "queue/batch.h"
#include "queue/batch_totals.h"
#include "queue/engine_link.h"
#include "queue/queue_texts.h"
#include "queue/rate_text.h"
#include "queue/target_name.h"
#include "text/text_number.h"

namespace sfx {
namespace {

// takeSpeed counts the bytes since its previous call, so reading it once a
// second makes the rate column a rate per second.
constexpr int kProgressPeriodMs = 1000;

// Status-bar part of MainWindow where a batch shows its totals.
constexpr int kStatusTotals = 2;

// Connect, send and receive time-out of every transfer: long enough for a
// slow server, short enough that a dead one holds the batch up only briefly.
constexpr std::int32_t kTransferTimeoutMs = 20000;

// One connection per file: the files are small and the site is not ours to strain.
constexpr std::int32_t kConnectionsPerTransfer = 1;

// The row a download object is fetching: from its accepted addTask until its
// end has been applied. While there is one, the object takes no other task.
struct RunningRow {
  RowKey row = kNoRow;
  int batch = 0;  // the id of the batch that started it
  bool lengthKnown = false;
  std::string stateText;  // "下载" once begun, "暂停" after kCodeRangeTaken
  std::string failure;    // the engine's reason, when it gives one
  bool stopping = false;  // asked to stop; its end is on its way
};

struct Slot {
  Download* download = nullptr;
  std::optional<RunningRow> running;
};

}  // namespace

struct QueueController::Impl final : TransferEvents {
  Impl(Toolkit& ui, AppState& state) : ui(ui), state(state), link(ui, *this) {
    for (const std::unique_ptr<Download>& download : state.downloaders) slots.push_back(Slot{download.get(), {}});
  }

  void onDownloadClick();
  void onRetryClick();
  // A batch that has rows to start or running, and has not been stopped.
  [[nodiscard]] bool batchRunning() const { return batch && !batch->finished() && !stopped; }
  void stop();
  void showTotals();
  [[nodiscard]] bool running(RowKey row) const;
  // A new batch of `rows`, in their order; `nothingMessage` when there are none.
  void startBatch(std::vector<RowKey> rows, const std::string& nothingMessage);
  void onDispatchTick();
  void onProgressTick();
  void startRows();
  // False when the object would not take the task just now (busy).
  bool startRow(int slot, RowKey key, int row);
  // True when this program saved the row's file before and it is still
  // there at its size: the row is done without a request.
  bool skipSaved(RowKey key, int row);
  void endBatchIfDone();
  void showFailure(int row, std::string_view reason);
  [[nodiscard]] int runningCount() const;
  [[nodiscard]] std::optional<int> freeSlot(const std::vector<bool>& busy) const;

  void onTransferBegun(int slot, std::int64_t totalLength) override;
  void onRangeTaken(int slot) override;
  void onTransferFailure(int slot, std::string reason) override;
  void onTransferEnded(int slot, TransferOutcome outcome) override;

  Toolkit& ui;
  AppState& state;
  const QueueTexts texts;
  EngineLink link;
  std::vector<Slot> slots;
  int batchCount = 0;  // numbers the batches
  std::optional<Batch> batch;
  bool endShown = false;  // the batch's end message has been shown
  bool stopped = false;   // the batch was stopped: no more rows start, and no end message
  BatchTotals totals;
  std::chrono::steady_clock::time_point batchBegan;
  std::optional<std::int64_t> rate;  // of every running row together, at the last progress tick
  bool starting = false;             // startRows is on the stack: a nested call would start rows out of order
};

void QueueController::Impl::onDownloadClick() {
  if (batchRunning()) {
    stop();  // the button reads 停止 while a batch runs
    return;
  }
  std::vector<RowKey> rows;
  const int count = ui.rowCount();
  rows.reserve(static_cast<std::size_t>(count));
  for (int row = 0; row < count; ++row) rows.push_back(ui.rowKey(row));
  startBatch(std::move(rows), texts.nothingToDownload);
}

void QueueController::Impl::onRetryClick() {
  std::vector<RowKey> rows;
  const int count = ui.rowCount();
  for (int row = 0; row < count; ++row) {
    if (ui.cellText(row, kColumnState) == texts.failed) rows.push_back(ui.rowKey(row));
  }
  startBatch(std::move(rows), texts.nothingFailed);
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
    std::string reason = toString(created.error);
    if (!created.detail.empty()) reason += ": " + created.detail;
    ui.messageBox(texts.folderFailed + state.savePath + "\n" + programText(reason), kIconError);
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
  batchBegan = std::chrono::steady_clock::now();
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
  ui.setButtonText(Button::Download, texts.downloadCaption);
  showTotals();
}

void QueueController::Impl::showTotals() {
  if (!batch) return;
  const bool over = batch->finished() || stopped;
  const std::optional<std::chrono::seconds> left =
      over ? std::nullopt : timeLeft(totals, std::chrono::steady_clock::now() - batchBegan);
  ui.setStatusText(kStatusTotals, totalsText(totals, over ? std::nullopt : rate, left, stopped));
}

bool QueueController::Impl::running(RowKey row) const {
  for (const Slot& slot : slots) {
    if (slot.running && slot.running->row == row) return true;
  }
  return false;
}

void QueueController::Impl::onDispatchTick() {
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

// Fills the free places, up to the 同时下载 setting, with the batch's next
// rows in list order.
void QueueController::Impl::startRows() {
  if (!batch || starting || stopped) return;
  starting = true;
  const int limit = ui.concurrentTransfers();
  if (state.engine != nullptr) state.engine->setHostConnectionLimit(limit);
  // An object whose end has just been applied may still be letting go of its
  // task; the row then goes to another, or waits for the next tick.
  std::vector<bool> busy(slots.size(), false);
  while (runningCount() < limit) {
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
    if (skipSaved(*key, row)) continue;
    busy[static_cast<std::size_t>(*slot)] = !startRow(*slot, *key, row);
  }
  state.currentNumber = static_cast<std::int32_t>(batch->started()) + 1;
  starting = false;
}

bool QueueController::Impl::skipSaved(RowKey key, int row) {
  if (state.record == nullptr) return false;
  const std::optional<SavedFile> saved = state.record->savedFile(ui.cellText(row, kColumnUrl), batch->folderKey());
  if (!saved) return false;
  const std::string path = gb18030ToUtf8(batch->folderKey() + "/" + saved->fileName).text;
  if (fileSize(path) != saved->size) return false;  // gone or changed since: fetched again
  ui.setCell(row, kColumnProgress, texts.full);
  ui.setCell(row, kColumnRate, texts.none);
  ui.setCell(row, kColumnState, texts.alreadySaved);
  ui.setRowToolTip(row, saved->fileName);
  batch->markEnded(key);
  totals.count(TransferOutcome::Completed);
  return true;
}

bool QueueController::Impl::startRow(int slotIndex, RowKey key, int row) {
  Slot& slot = slots[static_cast<std::size_t>(slotIndex)];
  const std::string title = ui.cellText(row, kColumnTitle);
  const std::string url = ui.cellText(row, kColumnUrl);
  TaskParam& param = *state.taskParam;
  param.localFile = targetNameFor(batch->folder(), title, url).targetPath;
  param.taskFlags = kTaskFlagDownload;
  param.url = url;
  param.connectionCount = kConnectionsPerTransfer;
  param.connectTimeout = kTransferTimeoutMs;
  param.sendTimeout = kTransferTimeoutMs;
  param.receiveTimeout = kTransferTimeoutMs;
  param.speedLimit = 0;
  param.messageRoutine = link.messageRoutine(slotIndex);
  param.stateRoutine = link.stateRoutine(slotIndex);

  switch (slot.download->addTask(param)) {
    case AddTaskResult::Accepted:
      slot.running = RunningRow{key, batch->id(), false, {}, {}, false};
      // What an earlier transfer of the row showed no longer holds.
      for (const int column : {kColumnProgress, kColumnRate, kColumnState}) ui.setCell(row, column, {});
      break;
    case AddTaskResult::Busy:
      // The object lets go of a task only after its end has been reported;
      // the row stays first in line.
      batch->giveBack(key);
      return false;
    case AddTaskResult::UnusableUrl:
      // Offering it again would never succeed: mark it and go on.
      showFailure(row, texts.unusableUrl);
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
  if (!stopped) ui.messageBox(texts.batchDone, kIconNone, texts.notice);
}

void QueueController::Impl::onProgressTick() {
  std::int64_t overall = 0;
  for (Slot& slot : slots) {
    if (!slot.running || slot.running->stopping || slot.running->stateText != texts.downloading) continue;
    const std::int64_t speed = slot.download->takeSpeed();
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

QueueController::QueueController(Toolkit& ui, AppState& state) : impl_(std::make_unique<Impl>(ui, state)) {}

QueueController::~QueueController() { shutdown(); }

void QueueController::onDownloadClick() { impl_->onDownloadClick(); }
void QueueController::onRetryClick() { impl_->onRetryClick(); }
void QueueController::onDispatchTick() { impl_->onDispatchTick(); }
void QueueController::onProgressTick() { impl_->onProgressTick(); }
void QueueController::shutdown() { impl_->link.close(); }

}  // namespace sfx
