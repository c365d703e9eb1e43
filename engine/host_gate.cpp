/*
 * Caps how many transfers run at once per origin and per host, and spaces their starts by a host's
 * pace. enter blocks on one condition variable until there is room and any pause has passed, or
 * until a stop arrives; leave, called once per successful enter with the same origin, frees the
 * place and wakes waiters. All counts, paces and multiplexed origins are guarded by mutex_.
 */
#include "engine/host_gate.h"

#include <algorithm>

namespace sfx {

std::string hostOfOrigin(const std::string& origin) {
  const std::size_t scheme = origin.find("://");
  const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  const std::size_t port = origin.rfind(':');
  const std::size_t end = port == std::string::npos || port < start || origin.back() == ']' ? origin.size() : port;
  return origin.substr(start, end - start);
}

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

void HostGate::setPace(const std::string& host, SitePace pace) {
  {
    const std::lock_guard lock(mutex_);
    HostState& state = hosts_[host];
    state.pace = pace;
    // Without a pause, a pending start time is dropped so waiters may go at once.
    if (pace.pauseMs <= 0) state.next.reset();
  }
  changed_.notify_all();
}

void HostGate::setMultiplexed(const std::string& origin, bool multiplexed) {
  {
    const std::lock_guard lock(mutex_);
    if (multiplexed) {
      multiplexed_.insert(origin);
    } else {
      multiplexed_.erase(origin);
    }
  }
  changed_.notify_all();
}

int HostGate::transfersAtOnce(const std::string& origin, int connections) const {
  const std::lock_guard lock(mutex_);
  return transfersAtOnceLocked(origin, connections);
}

int HostGate::transfersAtOnceLocked(const std::string& origin, int connections) const {
  const int clamped = std::clamp(connections, kMinLimit, kMaxLimit);
  // A multiplexed origin carries kStreamsPerConnection transfers per connection, up to
  // kMaxTransfersInFlight.
  return multiplexed_.count(origin) != 0 ? std::min(clamped * kStreamsPerConnection, kMaxTransfersInFlight) : clamped;
}

// A site's pace counts transfers, whatever carries them: it asks for fewer at once.
bool HostGate::hasPlace(const std::string& origin, const HostState& host) {
  if (inside_[origin] >= transfersAtOnceLocked(origin, limit_)) return false;
  return host.pace.maxAtOnce <= 0 || host.inside < std::min(host.pace.maxAtOnce, limit_);
}

HostGate::Clock::duration HostGate::pauseOf(int ms) {
  // Adds a random extra of up to half the pause, so 1000 ms gives 1000 to 1500 ms.
  std::uniform_int_distribution<int> extra(0, ms / 2);
  return std::chrono::milliseconds(ms + extra(jitter_));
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
    const std::string hostName = hostOfOrigin(origin);
    const auto stopped = [control] { return control != nullptr && control->stopRequested(); };
    for (;;) {
      if (stopped()) break;
      // Looked up afresh each round, because while this thread waited, forgetIdle may have erased
      // the host's entry.
      HostState& host = hosts_[hostName];
      if (!hasPlace(origin, host)) {
        changed_.wait(lock);
        continue;
      }
      const Clock::time_point now = Clock::now();
      if (host.next && now < *host.next) {
        changed_.wait_until(lock, *host.next);
        continue;
      }
      ++inside_[origin];
      ++host.inside;
      if (host.pace.pauseMs > 0) host.next = now + pauseOf(host.pace.pauseMs);
      entered = true;
      break;
    }
    // The map lookups may have made empty entries; a stopped wait drops them here.
    if (!entered) forgetIdle(origin, hostName);
  }
  if (control != nullptr) control->setWaker(nullptr);
  return entered;
}

void HostGate::leave(const std::string& origin) {
  {
    const std::lock_guard lock(mutex_);
    const auto found = inside_.find(origin);
    // A leave without a matching enter changes nothing.
    if (found == inside_.end()) return;
    --found->second;
    const std::string hostName = hostOfOrigin(origin);
    if (const auto host = hosts_.find(hostName); host != hosts_.end() && host->second.inside > 0) --host->second.inside;
    forgetIdle(origin, hostName);
  }
  changed_.notify_all();
}

void HostGate::forgetIdle(const std::string& origin, const std::string& hostName) {
  if (const auto found = inside_.find(origin); found != inside_.end() && found->second <= 0) inside_.erase(found);
  // A host of no pace of its own is forgotten: a list of many hosts keeps no entry for each.
  const auto host = hosts_.find(hostName);
  // SitePace{} is the default pace; a host with a pace set keeps its entry and its next start
  // time.
  if (host != hosts_.end() && host->second.inside == 0 && host->second.pace == SitePace{}) hosts_.erase(host);
}

}  // namespace sfx
