#include "queue/queue_controller.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/encoding.h"
#include "platform/file_system.h"
#include "queue/batch.h"
#include "queue/engine_link.h"
#include "queue/rate_text.h"
#include "queue/target_name.h"
#include "text/text_number.h"

namespace sfx {
namespace {

// takeSpeed counts the bytes since its previous call, so reading it once a
// second makes the rate column a rate per second.
constexpr int kProgressPeriodMs = 1000;

// Connect, send and receive time-out of every transfer: long enough for a
// slow server, short enough that a dead one holds the batch up only briefly.
constexpr std::int32_t kTransferTimeoutMs = 20000;

// One connection per file: the files are small and the site is not ours to strain.
constexpr std::int32_t kConnectionsPerTransfer = 1;

// The program's texts, converted once.
struct QueueTexts {
  std::string downloading = programText("下载");
  std::string completed = programText("完成");
  std::string alreadySaved = programText("已下载");
  std::string failed = programText("失败");
  std::string retrying = programText("重试");
  std::string paused = programText("暂停");
  std::string full = "100%";
  std::string none = "-";
  std::string notice = programText("提醒");
  std::string nothingToDownload = programText("当前没有选择可下载文件！");
  std::string nothingFailed = programText("当前没有下载失败的文件！");
  std::string batchDone = programText("列表文件下载完成！");
  std::string folderFailed = programText("无法创建保存目录：");
  std::string unusableUrl = programText("下载链接无法使用：链接为空、没有主机或协议不受支持");
};

// The row a download object is fetching: from its accepted addTask until its
// end has been applied. While there is one, the object takes no other task.
struct RunningRow {
  RowKey row = kNoRow;
  bool lengthKnown = false;
  std::string stateText;  // "下载" once begun, "暂停" after kCodeRangeTaken, "重试" while the engine waits to retry
  std::string failure;    // the engine's reason, when it gives one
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
  // Before a batch starts: part files in its folder that no row of the list
  // will resume go, so none is left for good.
  void removeStaleParts();
  // A row waiting for its retry reads 重试, with the reason in its tooltip,
  // until bytes flow again.
  void showRetryOver(RunningRow& running);
  void endBatchIfDone();
  void showFailure(int row, std::string_view reason);
  [[nodiscard]] int runningCount() const;
  [[nodiscard]] std::optional<int> freeSlot(const std::vector<bool>& busy) const;

  void onTransferBegun(int slot, std::int64_t totalLength) override;
  void onRangeTaken(int slot) override;
  void onTransferFailure(int slot, std::string reason) override;
  void onTransferRetry(int slot, std::string reason) override;
  void onTransferSaved(int slot, std::string path) override;
  void onTransferEnded(int slot, TransferOutcome outcome) override;

  Toolkit& ui;
  AppState& state;
  const QueueTexts texts;
  EngineLink link;
  std::vector<Slot> slots;
  int batchCount = 0;  // numbers the batches
  std::optional<Batch> batch;
  bool endShown = false;  // the batch's end message has been shown
  bool starting = false;  // startRows is on the stack: a nested call would start rows out of order
  std::unordered_map<RowKey, std::string> savedPaths;  // the file each completed row became
};

void QueueController::Impl::onDownloadClick() {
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
  batch.emplace(++batchCount, std::move(rows), state.savePath, folderKey(state.savePath));
  endShown = false;
  removeStaleParts();
  // A row still running from the batch before is not fetched twice: its end counts for this one.
  for (const Slot& slot : slots) {
    if (slot.running) batch->adoptRunning(slot.running->row);
  }
  if (empty) {
    ui.messageBox(nothingMessage, kIconWarning, texts.notice);
    return;
  }
  const std::int32_t period = textToInt(ui.editText(EditBox::CheckPeriod));
  ui.setTimerPeriod(TimerId::Dispatch, period);
  // A period that reads 0 or less starts nothing, as the dispatch timer never ticks.
  if (period <= 0) return;
  startRows();
  endBatchIfDone();  // every row may have been done already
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
  if (!batch || starting) return;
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
    const int row = ui.rowOfKey(*key);
    if (row < 0) {
      batch->markEnded(*key);  // deleted since the click: nothing to fetch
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
  return true;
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
  param.folderKey = batch->folderKey();
  param.messageRoutine = link.messageRoutine(slotIndex);
  param.stateRoutine = link.stateRoutine(slotIndex);

  switch (slot.download->addTask(param)) {
    case AddTaskResult::Accepted:
      slot.running = RunningRow{key, false, {}, {}};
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
  ui.messageBox(texts.batchDone, kIconNone, texts.notice);
}

void QueueController::Impl::onProgressTick() {
  for (Slot& slot : slots) {
    if (!slot.running) continue;
    const std::int64_t speed = slot.download->takeSpeed();
    if (slot.running->stateText == texts.retrying && speed > 0) showRetryOver(*slot.running);
    if (slot.running->stateText != texts.downloading) continue;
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
  if (running) savedPaths[running->row] = std::move(path);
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
      break;
  }
  // A transfer of an earlier batch leaves the current one alone.
  if (batch) batch->markEnded(running->row);
  running.reset();
  if (runningCount() == 0) ui.setTimerPeriod(TimerId::Progress, 0);
  startRows();
  endBatchIfDone();
}

QueueController::QueueController(Toolkit& ui, AppState& state) : impl_(std::make_unique<Impl>(ui, state)) {}

QueueController::~QueueController() { shutdown(); }

void QueueController::onDownloadClick() { impl_->onDownloadClick(); }
void QueueController::onRetryClick() { impl_->onRetryClick(); }
void QueueController::onDispatchTick() { impl_->onDispatchTick(); }
void QueueController::onProgressTick() { impl_->onProgressTick(); }
void QueueController::shutdown() { impl_->link.close(); }

std::string QueueController::savedPath(RowKey row) const {
  const auto found = impl_->savedPaths.find(row);
  return found != impl_->savedPaths.end() ? found->second : std::string();
}

}  // namespace sfx
