#include "bench/queue_timed_download.h"

#include <utility>

namespace sfx::bench {

AddTaskResult TimedDownload::addTask(const TaskParam& param) {
  TaskParam timed = param;
  timed.stateRoutine = [inner = param.stateRoutine, times = times_](int code, int connection, std::int64_t value1,
                                                                    std::int64_t value2, int task) {
    // Stamped before the queue's routine posts the end to the window's thread:
    // the gap includes that hop.
    if (code == kCodeEnded) {
      const std::lock_guard lock(times->mutex);
      times->endsReported.push_back(TransferTimes::Clock::now());
    }
    if (inner) inner(code, connection, value1, value2, task);
  };
  const AddTaskResult result = inner_->addTask(timed);
  const std::lock_guard lock(times_->mutex);
  if (result == AddTaskResult::Accepted) times_->starts.push_back(TransferTimes::Clock::now());
  if (result == AddTaskResult::Busy) ++times_->busyRefusals;
  return result;
}

}  // namespace sfx::bench
