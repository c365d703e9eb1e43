// A download engine that hands everything to the engine it wraps and notes,
// for the queue benchmark, when each transfer started (its addTask accepted)
// and when the engine reported its end, so the time the queue leaves between
// two transfers is measured from outside it.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "ports/download.h"

namespace sfx::bench {

struct TransferTimes {
  using Clock = std::chrono::steady_clock;
  std::mutex mutex;                             // the ends are reported on the engine's threads
  std::vector<Clock::time_point> starts;        // in the order of the transfers
  std::vector<Clock::time_point> endsReported;  // in the order they were reported
  // addTask calls refused while an object still held its previous task.
  int busyRefusals = 0;
};

class TimedDownload final : public Download {
 public:
  // The times are shared, as the engine may report after this object is gone.
  TimedDownload(std::unique_ptr<Download> inner, std::shared_ptr<TransferTimes> times)
      : inner_(std::move(inner)), times_(std::move(times)) {}

  [[nodiscard]] AddTaskResult addTask(const TaskParam& param) override;
  std::int64_t takeSpeed() override { return inner_->takeSpeed(); }
  std::int64_t doneLength() override { return inner_->doneLength(); }
  std::string localFilePath() override { return inner_->localFilePath(); }
  void stopTask() override { inner_->stopTask(); }

 private:
  std::unique_ptr<Download> inner_;
  std::shared_ptr<TransferTimes> times_;
};

// Makes TimedDownloads over the objects of the engine it wraps.
class TimedEngine final : public DownloadEngine {
 public:
  TimedEngine(DownloadEngine& inner, std::shared_ptr<TransferTimes> times) : inner_(inner), times_(std::move(times)) {}

  [[nodiscard]] std::unique_ptr<Download> makeDownload() override {
    return std::make_unique<TimedDownload>(inner_.makeDownload(), times_);
  }
  void setHostConnectionLimit(int connections) override { inner_.setHostConnectionLimit(connections); }
  void removeStaleParts(std::string_view folderKey, const std::vector<std::string>& keepUrls) override {
    inner_.removeStaleParts(folderKey, keepUrls);
  }

 private:
  DownloadEngine& inner_;
  std::shared_ptr<TransferTimes> times_;
};

}  // namespace sfx::bench
