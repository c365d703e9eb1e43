/*
 * Fills an in-memory window with the rows and the check period, sets up the queue over `engine`,
 * clicks 下载 and runs the event loop until a message shows, timing that span. The controller is
 * shut down before it goes out of scope, and the queue is released after that.
 */
#include "bench/queue_batch.h"

#include <chrono>

#include "platform/encoding.h"
#include "queue/download_queue.h"
#include "queue/queue_controller.h"

namespace sfx::bench {
namespace {

// No batch of these benchmarks takes this long unless something hangs.
constexpr auto kBatchLimit = std::chrono::seconds(180);

}  // namespace

BatchRun runQueueBatch(test::FakeToolkit& ui, DownloadEngine& engine, const std::vector<QueueRow>& rows,
                       const std::filesystem::path& folder, int periodMs) {
  AppState state;
  // The save path ends in a slash and is held in GB18030.
  state.savePath = utf8ToGb18030(folder.string() + "/").text;
  ui.edits[EditBox::CheckPeriod] = std::to_string(periodMs);
  for (const QueueRow& queued : rows) {
    const int row = ui.appendRow();
    ui.setCell(row, kColumnId, std::to_string(row + 1));
    ui.setCell(row, kColumnTitle, programText(queued.titleUtf8));
    ui.setCell(row, kColumnUrl, queued.url);
    state.currentRow = row;
  }
  initDownloadQueue(state, engine);
  BatchRun run;
  {
    QueueController controller(ui, state);
    QueueEventLoop loop(ui, controller);
    const auto start = std::chrono::steady_clock::now();
    controller.onDownloadClick();
    // Any first message stops the loop; otherwise it gives up after 180 s.
    const bool ended = loop.runUntil([&] { return !ui.messages.empty(); }, kBatchLimit);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A timeout, more than one message or any other text leaves `ended` false, though `seconds` is
    // still filled in.
    run.ended = ended && ui.messages.size() == 1 && ui.messages[0].text == programText("列表文件下载完成！");
    controller.shutdown();
  }
  releaseDownloadQueue(state);
  return run;
}

}  // namespace sfx::bench
