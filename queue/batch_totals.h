// The batch's totals in the status bar: how many of its rows are done,
// failed or stopped, the overall rate and the time left (queue/time_left.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "ports/task_param.h"

namespace sfx {

struct BatchTotals {
  std::int64_t total = 0;   // rows of the batch
  std::int64_t done = 0;    // completed, or saved by an earlier batch
  std::int64_t failed = 0;  // failed, or refused by the engine
  std::int64_t stopped = 0;

  [[nodiscard]] std::int64_t ended() const { return done + failed + stopped; }
  void count(TransferOutcome outcome);
};

// "共8个：完成3，失败1，1.25MB/S，剩余约2分05秒" while the batch runs;
// without the rate and the time once it is over, "，已停止" after a stop.
// A program text.
[[nodiscard]] std::string totalsText(const BatchTotals& totals, std::optional<std::int64_t> bytesPerSecond,
                                     std::optional<std::chrono::seconds> left, bool stopped);

}  // namespace sfx
