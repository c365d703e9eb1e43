// One batch of the download queue as the user runs it: rows listed as the
// harvest lists them, the check period typed in, a click on 下载, then the
// window's event loop (bench/queue_event_loop.h) until a message shows.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "bench/queue_event_loop.h"
#include "ports/download.h"
#include "tests/support/fake_toolkit.h"

namespace sfx::bench {

struct QueueRow {
  std::string titleUtf8;
  std::string url;
};

struct BatchRun {
  bool ended = false;  // the end message, and no other, was shown
  double seconds = 0;  // from the click on 下载 to the end message
};

// Runs the rows through the real controller and download objects of
// `engine` into `folder`, at the 同时下载 setting `ui.concurrency` holds.
BatchRun runQueueBatch(test::FakeToolkit& ui, DownloadEngine& engine, const std::vector<QueueRow>& rows,
                       const std::filesystem::path& folder, int periodMs);

}  // namespace sfx::bench
