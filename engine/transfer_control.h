// What the download object and its task's thread share while a transfer
// runs: the stop request, the byte counters and the file's path (a program
// text, as the download object hands it out).
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace sfx {

class TransferControl {
 public:
  // Any thread: ends the transfer as Stopped at its next wake-up, which
  // this causes at once.
  void requestStop();
  [[nodiscard]] bool stopRequested() const { return stop_.load(std::memory_order_acquire); }

  // The transfer's thread: the multi handle that requestStop() wakes.
  void attach(CURLM* multi);
  void detach();

  // The transfer's thread, around a wait of its own (a gate): requestStop()
  // calls `wake` once the stop is visible through stopRequested(). The
  // waker must not call back into this object.
  void setWaker(std::function<void()> wake);
  // The transfer's thread: sleeps for `duration` or until a stop; false
  // when stopped.
  [[nodiscard]] bool sleepFor(std::chrono::milliseconds duration);

  void addBytes(std::int64_t count);
  // The bytes already in the file when an attempt resumes (or 0 when it
  // starts over), without counting them as received now.
  void setDoneLength(std::int64_t bytes) { done_.store(bytes, std::memory_order_relaxed); }
  std::int64_t takeSpeed() { return sinceTake_.exchange(0, std::memory_order_relaxed); }
  [[nodiscard]] std::int64_t doneLength() const { return done_.load(std::memory_order_relaxed); }

  void setFilePath(std::string path);
  [[nodiscard]] std::string filePath() const;

 private:
  std::atomic<bool> stop_{false};
  std::atomic<std::int64_t> done_{0};
  std::atomic<std::int64_t> sinceTake_{0};
  // Guards multi_ against clean-up during a wake-up, waker_ and filePath_.
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  CURLM* multi_ = nullptr;
  std::function<void()> waker_;
  std::string filePath_;
};

}  // namespace sfx
