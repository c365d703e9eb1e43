/*
 * Holds the state that a stop request and the transfer's thread share. requestStop sets the flag
 * before it takes the mutex, so a sleepFor waiting under that mutex either already sees the stop
 * or is notified of it. The multi handle and the waker cannot change during a wake-up.
 */
#include "engine/transfer_control.h"

#include <utility>

namespace sfx {

void TransferControl::requestStop() {
  stop_.store(true, std::memory_order_release);
  const std::lock_guard lock(mutex_);
  if (multi_ != nullptr) curl_multi_wakeup(multi_);
  if (waker_) waker_();
  stopped_.notify_all();
}

void TransferControl::attach(CURLM* multi) {
  const std::lock_guard lock(mutex_);
  multi_ = multi;
}

void TransferControl::detach() {
  const std::lock_guard lock(mutex_);
  multi_ = nullptr;
}

void TransferControl::setWaker(std::function<void()> wake) {
  const std::lock_guard lock(mutex_);
  waker_ = std::move(wake);
}

bool TransferControl::sleepFor(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  // wait_for returns the predicate's last value, which is true on a stop; negated, the result is
  // false when stopped and true after the full sleep.
  return !stopped_.wait_for(lock, duration, [this] { return stopRequested(); });
}

void TransferControl::addBytes(std::int64_t count) {
  done_.fetch_add(count, std::memory_order_relaxed);
  sinceTake_.fetch_add(count, std::memory_order_relaxed);
}

void TransferControl::setFilePath(std::string path) {
  const std::lock_guard lock(mutex_);
  filePath_ = std::move(path);
}

std::string TransferControl::filePath() const {
  const std::lock_guard lock(mutex_);
  return filePath_;
}

}  // namespace sfx
