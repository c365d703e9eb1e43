#include "engine/host_gate.h"

#include <algorithm>

namespace sfx {

HostGate::HostGate(int limit) : limit_(std::clamp(limit, kMinLimit, kMaxLimit)) {}

void HostGate::setLimit(int limit) {
  {
    const std::lock_guard lock(mutex_);
    limit_ = std::clamp(limit, kMinLimit, kMaxLimit);
  }
  changed_.notify_all();
}

int HostGate::limit() const {
  const std::lock_guard lock(mutex_);
  return limit_;
}

bool HostGate::enter(const std::string& origin, TransferControl* control) {
  // The waker takes the gate's lock, so it is set before and cleared after
  // the wait, never while this thread holds the lock.
  if (control != nullptr) {
    control->setWaker([this] {
      const std::lock_guard lock(mutex_);
      changed_.notify_all();
    });
  }
  bool entered = false;
  {
    std::unique_lock lock(mutex_);
    const auto stopped = [control] { return control != nullptr && control->stopRequested(); };
    changed_.wait(lock, [&] { return stopped() || inside_[origin] < limit_; });
    if (!stopped()) {
      ++inside_[origin];
      entered = true;
    } else if (inside_[origin] == 0) {
      inside_.erase(origin);
    }
  }
  if (control != nullptr) control->setWaker(nullptr);
  return entered;
}

void HostGate::leave(const std::string& origin) {
  {
    const std::lock_guard lock(mutex_);
    const auto found = inside_.find(origin);
    if (found == inside_.end()) return;
    if (--found->second <= 0) inside_.erase(found);
  }
  changed_.notify_all();
}

}  // namespace sfx
