// The inside of QueueController, shared by the files that implement it:
// queue_controller.cpp (clicks, batches, starting rows) and
// queue_transfer_events.cpp (the engine's reports and the progress tick).
// Not part of the queue's interface.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "queue/batch.h"
#include "queue/batch_totals.h"
#include "queue/engine_link.h"
#include "queue/queue_controller.h"
#include "queue/queue_texts.h"
#include "queue/time_left.h"

namespace sfx {
namespace queue_detail {

// takeSpeed counts the bytes since its previous call, so reading it once a
// second makes the rate column a rate per second.
inline constexpr int kProgressPeriodMs = 1000;

// Status-bar part of MainWindow where a batch shows its totals.
inline constexpr int kStatusTotals = 2;

// The row a download object is fetching: from its accepted addTask until its
// end has been applied. While there is one, the object takes no other task.
struct RunningRow {
  RowKey row = kNoRow;
  int batch = 0;  // the id of the batch that started it
  // Downloading once begun, Paused after kCodeRangeTaken, Retrying while the
  // engine waits to try again.
  RowState state = RowState::NotStarted;
  std::optional<std::int64_t> total;  // the whole file's length, as kCodeBegun reported it
  // Bytes in its file when last looked at (kCodeBegun, then each progress
  // tick): what its end adds to the batch's bytes received is counted from it.
  std::int64_t seenDone = 0;
  // The file it claimed in the record (ports/download_record.h), let go at its end.
  std::string url, folderKey;
  FailureReason failure;  // the engine's reason, when it gives one
  bool stopping = false;  // asked to stop; its end is on its way
};

struct Slot {
  Download* download = nullptr;
  std::optional<RunningRow> running;
};

}  // namespace queue_detail

struct QueueController::Impl final : TransferEvents {
  Impl(Toolkit& ui, AppState& state) : ui(ui), state(state), link(ui, *this) {
    for (const std::unique_ptr<Download>& download : state.downloaders)
      slots.push_back(queue_detail::Slot{download.get(), {}});
  }

  void onDownloadClick();
  void retryRows(const std::vector<RowKey>& candidates);
  void downloadRows(const std::vector<RowKey>& rows);
  // A batch that has rows to start or running, and has not been stopped.
  [[nodiscard]] bool batchRunning() const { return batch && !batch->finished() && !stopped; }
  void stop();
  void showTotals();
  // What is left of the batch's bytes, as far as it is known now.
  [[nodiscard]] BytesLeft bytesLeft() const;
  [[nodiscard]] bool running(RowKey row) const;
  // A new batch of `rows`, in their order; `nothingMessage` when there are none.
  void startBatch(std::vector<RowKey> rows, const std::string& nothingMessage);
  void onDispatchTick();
  void onProgressTick();
  void startRows();
  // False when the object would not take the task just now (busy); the
  // caller gives the row back.
  bool startRow(int slot, RowKey key, int row);
  // True when this program saved the row's file before and it is still
  // there at its size: the row is done without a request.
  bool skipSaved(RowKey key, int row);
  // True when another window fetches the row's file: the row reads 等待 and
  // waits for that window's end. Otherwise the file is this window's to fetch.
  bool waitForOtherWindow(RowKey key, int row);
  // The waiting rows: each ends 已下载 once the other window has saved its
  // file, or starts here once that window let it go or died.
  void startWaitingRows(int limit, std::vector<bool>& busy);
  void renewClaims();
  // Before a batch starts: part files in its folder that no row of the list
  // will resume go, so none is left for good.
  void removeStaleParts();
  // A row waiting for its retry reads 重试, with the reason in its tooltip,
  // until bytes flow again.
  void showRetryOver(queue_detail::RunningRow& running);
  void endBatchIfDone();
  // The row reads `state` for `reason`; how far its transfer got stays as it was shown.
  void showState(int row, RowState state, const FailureReason& reason = {});
  [[nodiscard]] int runningCount() const;
  [[nodiscard]] std::optional<int> freeSlot(const std::vector<bool>& busy) const;

  void onTransferBegun(int slot, std::int64_t totalLength) override;
  void onRangeTaken(int slot) override;
  void onTransferFailure(int slot, FailureReason reason) override;
  void onTransferRetry(int slot, FailureReason reason) override;
  void onTransferSaved(int slot, std::string path) override;
  void onTransferEnded(int slot, TransferOutcome outcome, std::int64_t bytes) override;

  Toolkit& ui;
  AppState& state;
  const QueueTexts texts;
  EngineLink link;
  std::vector<queue_detail::Slot> slots;
  int batchCount = 0;  // numbers the batches
  std::optional<Batch> batch;
  bool endShown = false;  // the batch's end message has been shown
  bool stopped = false;   // the batch was stopped: no more rows start, and no end message
  BatchTotals totals;
  TimeLeft timeLeft;
  std::vector<RowKey> waiting;  // rows whose files another window fetches, in list order
  std::chrono::steady_clock::time_point claimsRenewed;
  // Received by transfers that ended since the last progress tick, after their last look.
  std::int64_t receivedSinceTick = 0;
  std::optional<std::int64_t> rate;  // of every running row together, at the last progress tick
  bool starting = false;             // startRows is on the stack: a nested call would start rows out of order
  std::string cacheKey;              // the audition's cache as the record names it; empty: none
};

}  // namespace sfx
