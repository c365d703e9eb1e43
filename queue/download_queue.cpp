#include "queue/download_queue.h"

#include "ports/toolkit.h"

namespace sfx {

void initDownloadQueue(AppState& state, DownloadEngine& engine) {
  state.taskParam = std::make_unique<TaskParam>();
  state.engine = &engine;
  state.downloaders.clear();
  for (int i = 0; i < kMaxTransfersInFlight; ++i) state.downloaders.push_back(engine.makeDownload());
}

void releaseDownloadQueue(AppState& state) {
  state.taskParam.reset();
  // Each download object's destructor stops its task and waits for its end.
  std::vector<std::unique_ptr<Download>>().swap(state.downloaders);
  state.engine = nullptr;
}

}  // namespace sfx
