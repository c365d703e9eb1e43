// The download queue: runs the transfers of the listed rows, several at once
// (调节框_同时下载), started strictly in list order, and shows each running
// row's progress. Driven by the Download click, the two timers and the
// engine's reports, which arrive on the engine's threads and are applied on
// the user-interface thread through Toolkit::postToUiThread.
//
// The list is the queue: a click takes every row of the list, in order, as
// one batch (queue/batch.h); a transfer's end starts the next row at once.
// While a batch runs the Download button reads 停止, and a click stops it.
// Each download object (AppState::downloaders) holds at most one transfer.
// Every text of a transfer goes to the row it was started for, found again
// by its RowKey, whatever rows are appended or deleted meanwhile.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ports/app_state.h"
#include "ports/toolkit.h"

namespace sfx {

class QueueController {
 public:
  // `state` must hold the task record and the download objects (initDownloadQueue).
  QueueController(Toolkit& ui, AppState& state);
  ~QueueController();  // shuts down first
  QueueController(const QueueController&) = delete;
  QueueController& operator=(const QueueController&) = delete;

  void onDownloadClick();  // 按钮_下载
  // 按钮_重试: a batch of the rows whose state is 失败, in list order.
  void onRetryClick();
  // 重试 of the list's context menu: a batch of those of `rows` whose state
  // is 失败, in the order given.
  void retryRows(const std::vector<RowKey>& rows);
  // 下载选中: a batch of `rows` (the selection), in the order given, with
  // the rules of 下载: saved files skipped, parts resumed, failures retried.
  void downloadRows(const std::vector<RowKey>& rows);
  void onDispatchTick();  // 时钟_下载
  void onProgressTick();  // 时钟_下载进度

  // From here on, reports of the engine that are still on their way have no
  // effect, and the engine's threads no longer reach the toolkit.
  void shutdown();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sfx
